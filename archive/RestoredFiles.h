#pragma once
// The files a restore writes. Each goes to a temporary file beside its target
// (through a buffer) and takes the target's place, with its stored time, only
// once its data is complete. Putting files in place waits for the disk, so it
// runs on a thread of its own while the restore reads on.

#include "archive/SectionReader.h"
#include "core/AtomicFile.h"
#include "core/Mutex.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>
#include <thread>
#include <utility>

namespace zel::archive {

class RestoredFile : public SectionTarget {
public:
    // Creates the temporary file. Throws FileError.
    explicit RestoredFile(const QString& path);
    bool write(const char* data, qint64 size) override;
    bool isFile() const override { return true; }
    // Writes what is buffered and gives the buffer back. Throws FileError.
    void finishData();
    // Puts the file in place with its time. Throws FileError.
    void commit(qint32 fileTime);

private:
    void flush();
    AtomicFile file_;
    QByteArray buffer_;
    qint64 unsynced_ = 0;
};

class FileCommitter {
public:
    FileCommitter();
    // Waits until every file handed over is in place.
    ~FileCommitter();
    FileCommitter(const FileCommitter&) = delete;
    FileCommitter& operator=(const FileCommitter&) = delete;

    // Hands a complete file over; waits while several are still waiting.
    void add(std::unique_ptr<RestoredFile> file, qint32 fileTime) EXCLUDES(mutex_);
    // True when a file could not be put in place.
    bool failed() EXCLUDES(mutex_);
    // Waits for every file handed over; true when all are in place.
    bool finish() EXCLUDES(mutex_);

private:
    void run() EXCLUDES(mutex_);

    Mutex mutex_;
    CondVar changed_;
    std::deque<std::pair<std::unique_ptr<RestoredFile>, qint32>> queue_ GUARDED_BY(mutex_);
    bool busy_ GUARDED_BY(mutex_) = false;
    bool failed_ GUARDED_BY(mutex_) = false;
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

} // namespace zel::archive
