#pragma once
// Replaces a file in one step: the new contents go to a temporary file in the
// same folder, which is flushed to disk and renamed over the file only when
// every byte was written. On any failure the old file is left as it was and the
// temporary file is removed. A symbolic link is followed: its target is replaced.
//
// (Qt 6.4's QSaveFile is not used: after a short write, as on a full disk, it
// renames the truncated file over the old one.)

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zel {

class AtomicFile {
public:
    // Creates the temporary file. Throws FileError.
    explicit AtomicFile(const QString& path);
    // Discards the temporary file unless commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes to the new contents. Throws FileError.
    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    // Readable and writable by the owner only (for files that hold secrets).
    void restrictToOwner();
    // Gives the new file this modification time. Throws FileError.
    void setModificationTime(const QDateTime& time);
    // Asks the system to start writing the contents so far to disk, without
    // waiting for it; close() and commit() then have less left to wait for.
    void startWriteback();
    // Flushes the new contents to disk and closes them; the temporary file stays
    // until commit() puts it in place or the object is destroyed. Throws FileError.
    void close();
    // The file that holds the new contents until commit().
    QString temporaryPath() const;
    // Flushes the new contents to disk and puts them in place. Throws FileError.
    void commit();

private:
    [[noreturn]] void fail(int error);
    void discard();

    QString path_;      // the file being replaced (a link's target)
    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
};

// Writes bytes as the whole new contents of path through an AtomicFile.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Flushes a file's contents to disk; a file that cannot be opened is left alone.
void syncFile(const QString& path);
// Makes the names made, renamed or removed in folder durable.
void syncFolder(const QString& folder);

} // namespace zel
