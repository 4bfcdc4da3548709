#pragma once
// The server's log file: one time-stamped line per event, appended. When the
// file passes its size limit it becomes <name>.old (replacing the previous
// one) and a new file is begun, so a flood of events cannot fill the disk.

#include <QString>

#include <mutex>

namespace zel::server {

class ServerLog {
public:
    static constexpr qint64 kDefaultLimit = 8 << 20;

    explicit ServerLog(const QString& path, qint64 limitBytes = kDefaultLimit);
    void write(const QString& line);

private:
    std::mutex mutex_;
    QString path_;
    qint64 limit_;
};

} // namespace zel::server
