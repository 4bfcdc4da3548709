#pragma once
// Where a backup's bytes go: the volume files of an archive, or a caller's
// stream. Volume files are written to temporary files beside their names and
// take their names together in commit(), so an earlier archive of the same
// name stays whole until the new one is complete. Every volume is written
// through a buffer and keeps a CRC-32 of its bytes for readBack().
//
// Write failures throw zel::FileError.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace zel {
class AtomicFile;
}

namespace zel::archive {

class ArchiveOutput {
public:
    // An archive in files; the first volume goes to path.
    explicit ArchiveOutput(const QString& path);
    // An archive in a stream, written from its current position.
    explicit ArchiveOutput(QIODevice* stream);
    // Discards the volumes that were not committed.
    ~ArchiveOutput();
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;

    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    void writeInt32(qint32 value);

    // The write position in the current volume.
    qint64 position() const;
    int volumeCount() const { return int(volumes_.size()); }
    // Where the archive starts in a stream.
    qint64 streamStart() const { return streamStart_; }

    // Flushes and closes the current volume.
    void endVolume();
    // Starts the next volume at path. A path that an earlier volume of this
    // archive already uses fails: it would overwrite that volume.
    void startVolume(const QString& path);
    // Writes out what is buffered; the last volume reaches the disk in commit().
    void finish();

    // The length and CRC-32 of every volume as written.
    std::vector<std::pair<qint64, quint32>> sums() const;
    // The file that holds volume `number` (1 = the first) until commit().
    QString pendingPath(int number) const;
    // Flushes the volumes to disk and puts them in place, the first one last.
    void commit();

private:
    struct Volume;
    void flush();
    void writeOut(const char* data, qint64 size);
    Volume& current() { return *volumes_.back(); }
    const Volume& current() const { return *volumes_.back(); }

    QIODevice* stream_ = nullptr;
    qint64 streamStart_ = 0;
    std::vector<std::unique_ptr<Volume>> volumes_;
    QByteArray buffer_;
    qint64 unsynced_ = 0;   // bytes written since writeback was last started
};

} // namespace zel::archive
