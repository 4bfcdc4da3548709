#pragma once
// Shared helpers of the archive tests: files with chosen contents and times,
// hand-made archive bytes, and an engine whose events are recorded.

#include "archive/ArchiveFormat.h"
#include "archive/BackupFile.h"
#include "archive/EngineHooks.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>
#include <utility>

namespace archive_test {

// A scratch folder on a memory file system when there is one: the engine
// flushes every file it completes to disk, which is slow on a real disk.
class ScratchDir : public QTemporaryDir {
public:
    ScratchDir() : QTemporaryDir(root() + QStringLiteral("/zel-archive-XXXXXX")) {}

private:
    static QString root()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    }
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& time = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    if (time.isValid()) {
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
}

inline QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& b : bytes)
        b = char(random());
    return bytes;
}

// Text-like bytes that deflate well.
inline QByteArray textBytes(qsizetype size, unsigned seed)
{
    static const char* words[] = {"empleado ", "contrato ", "nomina ", "curso ", "ausencia ", "familia\r\n", "1234 "};
    std::mt19937 random(seed);
    QByteArray bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size)
        bytes += words[random() % 7];
    bytes.truncate(size);
    return bytes;
}

inline QByteArray int32(qint32 v)
{
    QByteArray b;
    zel::archive::appendInt32(b, v);
    return b;
}

inline QByteArray text32(const QByteArray& text)
{
    return int32(qint32(text.size())) + text;
}

// A header of a hand-made archive.
inline QByteArray header(const QByteArray& title, qint32 total, qint32 count)
{
    return text32(title) + int32(total) + int32(count);
}

// A current-kind section of stored chunks.
inline QByteArray storedSection(const QList<QByteArray>& pieces)
{
    QByteArray s = QByteArray("EC2", 4);
    for (const QByteArray& p : pieces)
        s += int32(-qint32(p.size())) + p;
    return s + int32(0);
}

inline QDateTime someTime(int day = 13)
{
    return QDateTime(QDate(2016, 7, day), QTime(10, 15, 42), Qt::LocalTime);
}

// Records what the engine raises; answers the disk prompt from a script.
struct Recorder {
    struct Progress {
        QString file;
        int percent;
        bool operator==(const Progress&) const = default;
    };
    std::vector<Progress> progress;
    std::vector<int> disks;
    std::vector<std::pair<int, QString>> errors;
    std::vector<QString> restoreEvents;
    std::function<bool(int disk)> answerDisk = [](int) { return true; };
    std::function<bool(const Progress&)> keepGoing = [](const Progress&) { return true; };

    void attach(TBackupFile& engine)
    {
        engine.setOnProgress([this](QObject*, const QString& file, TPercentage percent, bool& go) {
            progress.push_back({file, percent});
            if (!keepGoing(progress.back()))
                go = false;
        });
        engine.setOnNeedDisk([this](QObject*, quint16 disk, bool& go) {
            disks.push_back(disk);
            go = answerDisk(disk);
        });
        engine.setOnError([this](QObject*, int code, const QString& text) { errors.emplace_back(code, text); });
    }
};

// Installs hooks that fail the test if the engine falls back to a dialog.
class NoDialogs {
public:
    NoDialogs()
    {
        previous_ = zel::archive::installEngineHooks(
            {[](const QString& text) {
                 ADD_FAILURE() << "disk prompt: " << text.toStdString();
                 return false;
             },
             [](const QString& text) { ADD_FAILURE() << "error dialog: " << text.toStdString(); }, {}});
    }
    ~NoDialogs() { zel::archive::installEngineHooks(std::move(previous_)); }

private:
    zel::archive::EngineHooks previous_;
};

} // namespace archive_test
