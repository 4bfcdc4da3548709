/*
 * Writes restored files through a 256 KiB buffer into an AtomicFile and puts them in place on a
 * thread of their own. A RestoredFile is filled by the section reader and closed with finishData.
 * It is then given to FileCommitter::add, whose thread commits queued files in order with their
 * stored times. queue_, busy_, failed_ and stopping_ are shared under mutex_. add blocks while
 * eight files wait, which bounds how many open files are held.
 */
#include "archive/RestoredFiles.h"

#include "archive/FileTime.h"
#include "core/FileError.h"

namespace zel::archive {

namespace {
constexpr qsizetype kWriteBufferSize = 256 * 1024;
constexpr qint64 WritebackStep = 16 * 1024 * 1024;
// Files waiting to be put in place; each holds an open file.
constexpr std::size_t MaxWaiting = 8;
}

RestoredFile::RestoredFile(const QString& path) : file_(path)
{
    buffer_.reserve(kWriteBufferSize);
}

bool RestoredFile::write(const char* data, qint64 size)
{
    try {
        // The buffer is flushed before a write that would overflow it. A write larger than the
        // buffer is still appended whole after the flush.
        if (buffer_.size() + size > kWriteBufferSize)
            flush();
        buffer_.append(data, qsizetype(size));
        return true;
    } catch (const FileError&) {
        return false;
    }
}

void RestoredFile::flush()
{
    file_.write(buffer_.constData(), buffer_.size());
    // Let the disk work while the file grows: putting it in place waits less.
    unsynced_ += buffer_.size();
    // Every 16 MiB written, writeback is started and the count restarts.
    if (unsynced_ >= WritebackStep) {
        file_.startWriteback();
        unsynced_ = 0;
    }
    buffer_.resize(0);   // keeps the allocation
}

void RestoredFile::finishData()
{
    flush();
    // Assigning an empty array frees the reserved buffer while the file waits in the queue, so
    // commit's flush writes nothing.
    buffer_ = QByteArray();
}

void RestoredFile::commit(qint32 fileTime)
{
    flush();
    const QDateTime time = unpackFileTime(fileTime);
    if (time.isValid())
        file_.setModificationTime(time);
    file_.commit();
}

FileCommitter::FileCommitter() : thread_([this] { run(); }) {}

FileCommitter::~FileCommitter()
{
    // finish runs first, so queued files are committed before the thread is told to stop.
    finish();
    {
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    changed_.notifyAll();
    thread_.join();
}

void FileCommitter::add(std::unique_ptr<RestoredFile> file, qint32 fileTime)
{
    MutexLock lock(mutex_);
    while (queue_.size() >= MaxWaiting)
        changed_.wait(lock);
    queue_.emplace_back(std::move(file), fileTime);
    changed_.notifyAll();
}

bool FileCommitter::failed()
{
    MutexLock lock(mutex_);
    return failed_;
}

bool FileCommitter::finish()
{
    MutexLock lock(mutex_);
    while (!queue_.empty() || busy_)
        changed_.wait(lock);
    return !failed_;
}

void FileCommitter::run()
{
    MutexLock lock(mutex_);
    for (;;) {
        while (!stopping_ && queue_.empty())
            changed_.wait(lock);
        // The thread returns only when stopping_ is set and the queue is empty, so no queued file
        // is dropped.
        if (queue_.empty())
            return;
        auto [file, fileTime] = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // The commit runs unlocked so add can queue more files meanwhile. busy_ keeps finish
        // waiting until the commit ends.
        lock.unlock();
        bool ok = true;
        try {
            file->commit(fileTime);
        } catch (const FileError&) {
            ok = false;
        }
        file.reset();
        lock.lock();
        busy_ = false;
        failed_ = failed_ || !ok;
        changed_.notifyAll();
    }
}

} // namespace zel::archive
