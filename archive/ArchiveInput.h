#pragma once
// Where an archive's bytes come from: one volume file at a time, or a caller's
// stream. Reads are exact: a read that cannot be completed (the archive ends
// first) returns false.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace zel::archive {

class ArchiveInput {
public:
    ArchiveInput() = default;
    ArchiveInput(const ArchiveInput&) = delete;
    ArchiveInput& operator=(const ArchiveInput&) = delete;

    // Opens a volume file for reading from its start; false when it cannot be opened.
    bool openFile(const QString& path);
    // Reads from the stream's current position on; length: how many bytes
    // belong to the archive, when the caller knows.
    void openStream(QIODevice* stream, qint64 length = -1);
    void close();
    bool isOpen() const { return device_ != nullptr; }

    bool read(char* data, qint64 size);
    bool read(QByteArray& bytes, qint64 size);
    bool readInt32(qint32& value);
    bool skip(qint64 size);

    // The read position within the current volume.
    qint64 position() const { return position_; }
    // Bytes left in the current volume, or -1 when the source cannot tell.
    qint64 remaining() const;

private:
    bool readDirect(char* data, qint64 size);

    QFile file_;
    QByteArray buffer_;   // files are read through it; streams are read directly
    qint64 bufferPos_ = 0;
    qint64 bufferEnd_ = 0;
    QIODevice* device_ = nullptr;
    qint64 position_ = 0;
    qint64 size_ = -1;
};

} // namespace zel::archive
