#pragma once
// Who has a table file open: a shared or exclusive lock on the file itself (flock,
// released by the kernel when the holder ends), and record locks as
// open-file-description byte locks far beyond the bytes SQLite locks, so they
// hold between table objects of one process as well as between processes.

#include <QString>

namespace zel {

class FileLock
{
public:
    enum class Mode { Shared, Exclusive };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock, retrying as told; throws EngineError(DatabaseInUse) naming tableName.
    static FileLock acquire(const QString& path, Mode mode, const QString& tableName, int retries = 0,
                            int waitMs = 0);

    bool held() const { return fd_ >= 0; }
    void release();

    // Record locks; false when another holder has the record.
    bool lockRecord(qint64 recordId);
    void unlockRecord(qint64 recordId);

private:
    int fd_ = -1;
};

} // namespace zel
