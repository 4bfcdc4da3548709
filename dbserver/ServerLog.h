#pragma once
// The server's log file, also its audit trail: one time-stamped line per
// event, appended. When the file passes its size limit it becomes <name>.1,
// the older ones move up to <name>.2 ... <name>.N (the oldest is dropped) and
// a new file is begun, so a flood of events cannot fill the disk and a
// history of several files survives. Every file is the owner's alone.

#include "core/Mutex.h"

#include <QString>
#include <QStringList>


namespace zel::server {

class ServerLog {
public:
    static constexpr qint64 kDefaultLimit = 8 << 20;
    static constexpr int kDefaultKept = 5;
    static constexpr qsizetype kLongestLine = 64 << 10; // bytes of one line tail() gives, the rest cut

    explicit ServerLog(const QString& path, qint64 limitBytes = kDefaultLimit, int keptFiles = kDefaultKept);
    // Appends the line with its time; its control characters (and backslashes)
    // are written as escapes, so no text can end it or begin another.
    void write(const QString& line) EXCLUDES(mutex_);
    // The last lines written, oldest first: at most maxLines, read from at most
    // maxBytes at the end of the file and, when it holds fewer, of the rotated ones.
    QStringList tail(int maxLines, qint64 maxBytes) EXCLUDES(mutex_);

private:
    void rotate() REQUIRES(mutex_);

    Mutex mutex_; // one writer or reader of the files at a time
    QString path_;
    qint64 limit_;
    int kept_;
};

} // namespace zel::server
