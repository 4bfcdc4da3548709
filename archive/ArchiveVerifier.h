#pragma once
// Walks a whole archive, every volume, without asking for disks and without
// writing anything, and checks the rules of the format: header, entries,
// continuation records and their numbering, section markers, chunk lengths,
// end mark and nothing after it; with inflating on, also that every chunk
// deciphers and inflates to at most 16384 bytes and that only a file's last
// piece is short. Every defect is told with its volume and offset. A defect
// that leaves the rest unreadable ends the walk.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace zel::archive {

class ArchiveInput;

struct ArchiveDefect {
    int volume = 1;
    qint64 offset = 0;
    QString text;
};

struct ArchiveEntry {
    QByteArray name;        // as stored
    qint32 fileTime = 0;
    qint64 size = -1;       // bytes of the file; -1 when not inflated
    qint64 storedBytes = 0; // bytes of its chunks in the archive
    int volume = 1;         // where the entry starts
    qint64 offset = 0;
};

// The bytes of one volume as read: their number and CRC-32.
struct VolumeSum {
    qint64 size = 0;
    quint32 crc = 0;
    bool operator==(const VolumeSum&) const = default;
};

struct ArchiveReport {
    QByteArray title;
    qint32 total = 0;
    qint32 fileCount = 0;
    std::vector<ArchiveEntry> entries;   // the file-ID entry included
    QStringList fileIds;                 // lines of the file-ID list
    std::vector<ArchiveDefect> defects;
    QStringList notes;                   // observations that break no rule
    int volumes = 0;
    bool endMark = false;
    std::vector<VolumeSum> volumeSums;   // with checksums on: every volume read to its end

    bool sound() const { return endMark && defects.empty(); }
};

class ArchiveVerifier {
public:
    // Where volume `number` is, given its digits; by default the previous
    // volume's path with the digits as extension.
    using VolumeLocator = std::function<QString(int number, const QString& digits)>;

    explicit ArchiveVerifier(const QString& path, VolumeLocator locator = {});
    // An archive in a stream, from its current position; length: its size
    // when known (bytes after it are not the archive's).
    explicit ArchiveVerifier(QIODevice* stream, qint64 length = -1);

    // The archive key (bytes), for deciphering chunks.
    void setKey(const std::string& key) { key_ = key; }
    void setInflate(bool on) { inflate_ = on; }
    // Reads every byte (instead of skipping chunks) and sums each volume.
    void setChecksums(bool on) { checksums_ = on; }
    // Called on the caller's thread before every chunk with the volume being
    // read and the position in it, so a window can show progress and keep
    // itself painted.
    void setOnChunk(std::function<void(int volume, qint64 position)> handler) { onChunk_ = std::move(handler); }

    ArchiveReport run();

private:
    class Walk;

    QString path_;
    VolumeLocator locator_;
    QIODevice* stream_ = nullptr;
    qint64 length_ = -1;
    std::string key_;
    bool inflate_ = false;
    bool checksums_ = false;
    std::function<void(int, qint64)> onChunk_;
};

} // namespace zel::archive
