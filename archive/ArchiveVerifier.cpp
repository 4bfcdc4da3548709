/*
 * Checks an archive against the format rules, either from a file with its further volumes or from
 * one stream, and gathers every finding into an ArchiveReport instead of stopping at the first.
 * ArchiveVerifier only holds settings; each run() builds a Walk that owns the input, the report
 * and all walk state. The walk reads the header, then name records in order. An entry reads its
 * file time and one data section. A continuation record closes the volume, opens the next one and
 * reads another section for the same entry. A zero length is the end mark. A section holds either
 * length-prefixed chunks, optionally deciphered and inflated, or older LZRW1-KH blocks. While the
 * first entry is the file-ID list, its bytes are collected and then checked line by line once the
 * walk ends. Methods return false only when a defect leaves the rest unreadable.
 */
#include "archive/ArchiveVerifier.h"

#include "archive/ArchiveFormat.h"
#include "archive/ArchiveInput.h"
#include "archive/ChunkCodec.h"
#include "archive/FileTime.h"
#include "archive/Lzrw1kh.h"
#include "core/Cp1252.h"
#include "core/CryptoTwofish.h"

#include <array>
#include <limits>

namespace zel::archive {

namespace {

// Caps the collected file-ID bytes: a list that would grow past it is reported once, collecting
// stops, and what was already gathered is kept.
constexpr qint64 MaxFileListSize = 64 * 1024 * 1024;
// Largest stored length accepted for one older block; a larger one is reported as not fitting its
// section and ends the walk.
constexpr qint32 MaxOlderBlock = 2 * OlderBlockOutput;

// Lowercase hex pairs joined by spaces, used to show an unknown section marker; e.g. bytes 0x41
// 0x0A give "41 0a".
QString hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' '));
}

// True for one or more ASCII digits, which may follow one leading '-' when allowSign is set; "-"
// and an empty text give false, and "-12" gives true only with allowSign.
bool isDecimal(QByteArrayView text, bool allowSign)
{
    qsizetype i = allowSign && text.startsWith('-') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

} // namespace

// State of one pass over the archive; settings are read through owner_, so a Walk must not outlive
// the verifier that built it.
class ArchiveVerifier::Walk {
public:
    explicit Walk(const ArchiveVerifier& owner) : owner_(owner) {}
    ArchiveReport run();

private:
    void endOfVolume()
    {
        // Records the position reached in this volume and the running checksum; called at the end
        // mark and before switching to the next volume, so only volumes read to their end get a
        // sum.
        if (owner_.checksums_)
            report_.volumeSums.push_back({in_.position(), in_.checksum()});
    }
    // Returns false so a caller can write return defect(...) to end the walk, or call it alone to
    // record the defect and go on.
    bool defect(qint64 offset, const QString& text)
    {
        report_.defects.push_back({volume_, offset, text});
        return false;
    }
    bool header();
    bool entries();
    bool entry(const QByteArray& name, qint64 offset);
    bool continuation(const QByteArray& record, qint64 offset);
    bool section();
    bool currentSection();
    bool olderSection();
    void anotherChunk();
    void piece(qint64 size, qint64 offset);
    void collect(const char* data, qint64 size, qint64 offset);
    void checkFileIds();

    const ArchiveVerifier& owner_;
    ArchiveReport report_;
    ArchiveInput in_;
    int volume_ = 1;
    QString volumePath_;
    Inflater inflater_;
    std::array<unsigned char, ChunkSize> output_{};
    QByteArray chunk_;

    ArchiveEntry* entry_ = nullptr;   // the entry whose data is being read
    // Cleared when any piece of the current entry has an unknown size; the entry's size then
    // becomes -1.
    bool sizeKnown_ = true;
    bool shortPiece_ = false;         // a piece of fewer than 16384 bytes was seen
    // Volume and offset of the pending short piece, so its defect points at that piece even when
    // it is reported from a later chunk or volume.
    int shortVolume_ = 0;
    qint64 shortOffset_ = 0;
    bool collecting_ = false;         // reading the file-ID list
    // Raw bytes of the file-ID list, gathered across its chunks and volumes and split into lines
    // by checkFileIds.
    QByteArray fileIds_;
    // Offset of the list's name record; every malformed line is reported there, on volume 1.
    qint64 fileIdsOffset_ = 0;
};

ArchiveVerifier::ArchiveVerifier(const QString& path, VolumeLocator locator)
    : path_(path), locator_(std::move(locator))
{
}

ArchiveVerifier::ArchiveVerifier(QIODevice* stream, qint64 length) : stream_(stream), length_(length) {}

// Each call starts a fresh Walk, so repeated runs share no state.
ArchiveReport ArchiveVerifier::run()
{
    return Walk(*this).run();
}

// A failed open gives a report with one defect and zero volumes. checkFileIds runs even after the
// walk stopped early, so lines gathered so far are still checked. The count note is made only when
// the end mark was reached.
ArchiveReport ArchiveVerifier::Walk::run()
{
    if (owner_.stream_) {
        in_.openStream(owner_.stream_, owner_.length_);
    } else if (!in_.openFile(owner_.path_)) {
        defect(0, QStringLiteral("The archive %1 cannot be opened").arg(owner_.path_));
        return report_;
    }
    in_.setChecksumming(owner_.checksums_);
    volumePath_ = owner_.path_;
    report_.volumes = 1;
    if (header())
        entries();
    checkFileIds();
    // The file-ID list is left out of the count when it is the first entry; e.g. a header count of
    // 3 with entries list, a, b gives 2 stored and a note.
    const qsizetype stored = qsizetype(report_.entries.size())
                             - ((!report_.entries.empty() && report_.entries.front().name == FileListName) ? 1 : 0);
    if (report_.endMark && stored != report_.fileCount)
        report_.notes << QStringLiteral("The header lists %1 files; %2 are stored").arg(report_.fileCount).arg(stored);
    return report_;
}

// Reads the title length, title, total and file count in that order; the total and the count are
// stored unchecked.
bool ArchiveVerifier::Walk::header()
{
    qint32 length = 0;
    if (!in_.readInt32(length))
        return defect(0, QStringLiteral("The header is cut short"));
    if (length < 0)
        return defect(0, QStringLiteral("The title length %1 is negative").arg(length));
    // A negative remaining() skips the comparison, so for input of unknown size only
    // MaxTitleLength bounds the title.
    if (length > MaxTitleLength || (in_.remaining() >= 0 && length > in_.remaining()))
        return defect(0, QStringLiteral("The title length %1 goes beyond the archive").arg(length));
    if (!in_.read(report_.title, length) || !in_.readInt32(report_.total) || !in_.readInt32(report_.fileCount))
        return defect(in_.position(), QStringLiteral("The header is cut short"));
    return true;
}

// Loops over name records until the end mark or a stopping defect; each name goes to
// continuation() or entry(), which reads its data section before the next record.
bool ArchiveVerifier::Walk::entries()
{
    for (;;) {
        const qint64 offset = in_.position();
        qint32 length = 0;
        if (!in_.readInt32(length))
            return defect(offset, QStringLiteral("The archive ends without its end mark"));
        if (length == 0) {
            report_.endMark = true;
            // Trailing bytes are reported, but the end mark still counts; with unknown size
            // (negative remaining) nothing is checked.
            if (in_.remaining() > 0)
                defect(in_.position(), QStringLiteral("%1 bytes follow the end mark").arg(in_.remaining()));
            endOfVolume();
            return true;
        }
        if (length < 0)
            return defect(offset, QStringLiteral("The name length %1 is negative").arg(length));
        if (length > MaxNameLength || (in_.remaining() >= 0 && length > in_.remaining()))
            return defect(offset, QStringLiteral("The name length %1 goes beyond the archive").arg(length));
        QByteArray text;
        if (!in_.read(text, length))
            return defect(offset, QStringLiteral("The archive ends inside a name"));
        const bool goOn = isContinuation(text) ? continuation(text, offset) : entry(text, offset);
        if (!goOn)
            return false;
    }
}

bool ArchiveVerifier::Walk::entry(const QByteArray& name, qint64 offset)
{
    // A later file-ID list is reported, but it is still read as an ordinary entry and not
    // collected.
    if (name == FileListName && !report_.entries.empty())
        defect(offset, QStringLiteral("The file-ID list is not the first entry"));
    // Reset on every entry, so only the first entry's data is collected; a continuation keeps the
    // flag, which lets the list span volumes.
    collecting_ = name == FileListName && report_.entries.empty();
    if (collecting_)
        fileIdsOffset_ = offset;
    ArchiveEntry entry;
    entry.name = name;
    entry.volume = volume_;
    entry.offset = offset;
    const qint64 timeOffset = in_.position();
    if (!in_.readInt32(entry.fileTime))
        return defect(timeOffset, QStringLiteral("The archive ends inside an entry"));
    // An impossible date is reported, but the entry is still read.
    if (!unpackFileTime(entry.fileTime).isValid())
        defect(timeOffset, QStringLiteral("The file time %1 is no date").arg(entry.fileTime));
    // The size starts at zero and grows with each piece, while storedBytes grows with each chunk
    // or block.
    entry.size = 0;
    report_.entries.push_back(entry);
    // Taken right after push_back, since adding an entry may move the vector's elements.
    entry_ = &report_.entries.back();
    sizeKnown_ = true;
    // A short piece still pending from the previous entry was that file's last, so it is dropped
    // unreported.
    shortPiece_ = false;
    const bool ok = section();
    if (!sizeKnown_)
        entry_->size = -1;
    return ok;
}

// Only a damaged record, a stream or a volume that cannot be opened stops the walk; a wrong
// number, a missing entry or trailing bytes are reported and the walk goes on. sizeKnown_ and the
// pending short piece carry over, so one file's pieces are judged across volumes.
bool ArchiveVerifier::Walk::continuation(const QByteArray& record, qint64 offset)
{
    const int number = continuationNumber(record);
    if (number < 0)
        return defect(offset, QStringLiteral("The continuation record \"%1\" is damaged").arg(fromCp1252(record)));
    if (entry_ == nullptr)
        defect(offset, QStringLiteral("A continuation record stands before any entry"));
    const QString digits = QString::fromLatin1(record.right(3));
    // The record's last three characters must equal the digits of the next volume; a mismatch is
    // only reported.
    if (digits != volumeDigits(volume_ + 1))
        defect(offset, QStringLiteral("The record names volume %1 where %2 was expected").arg(digits, volumeDigits(volume_ + 1)));
    if (in_.remaining() > 0)
        defect(in_.position(), QStringLiteral("%1 bytes follow the continuation record").arg(in_.remaining()));
    if (owner_.stream_)
        return defect(offset, QStringLiteral("A stream holds no further volumes"));
    endOfVolume();
    ++volume_;
    // The path uses the digits as written in the record, even when they differ from the expected
    // ones.
    volumePath_ = owner_.locator_ ? owner_.locator_(volume_, digits) : volumePath(volumePath_, digits);
    if (!in_.openFile(volumePath_))
        return defect(0, QStringLiteral("Volume %1 (%2) cannot be opened").arg(volume_).arg(volumePath_));
    in_.setChecksumming(owner_.checksums_);
    report_.volumes = volume_;
    // A record before any entry has nothing to continue: its section is read on its own.
    ArchiveEntry scratch;
    // The scratch entry absorbs the section's sizes, and entry_ is reset afterwards so it never
    // points at the finished local.
    const bool orphan = entry_ == nullptr;
    if (orphan)
        entry_ = &scratch;
    const bool ok = section();
    if (orphan)
        entry_ = nullptr;
    else if (!sizeKnown_)
        entry_->size = -1;
    return ok;
}

bool ArchiveVerifier::Walk::section()
{
    // The four-byte marker decides the layout of the rest of the section.
    const qint64 offset = in_.position();
    char marker[4];
    if (!in_.read(marker, 4))
        return defect(offset, QStringLiteral("The archive ends inside a data section"));
    switch (sectionKind(marker)) {
    case SectionKind::Current:
        return currentSection();
    case SectionKind::Older:
        return olderSection();
    case SectionKind::Invalid:
        break;
    }
    return defect(offset, QStringLiteral("Invalid archive type: section marker %1").arg(hex(QByteArrayView(marker, 4))));
}

// Runs before every chunk of a current section. It reports progress, then, because a chunk
// follows, reports any pending short piece as not the file's last, at that piece's own volume and
// offset.
void ArchiveVerifier::Walk::anotherChunk()
{
    if (owner_.onChunk_)
        owner_.onChunk_(volume_, in_.position());
    if (shortPiece_) {
        report_.defects.push_back(
            {shortVolume_, shortOffset_, QStringLiteral("A piece of fewer than %1 bytes is not the file's last").arg(ChunkSize)});
        shortPiece_ = false;
    }
}

// A negative size marks the piece as unknown. E.g. pieces of 16384 then 1000 give a size of 17384
// and leave the short piece pending, so nothing is reported if the entry ends there; pieces of
// 1000 then 16384 report the first piece when the second chunk begins.
void ArchiveVerifier::Walk::piece(qint64 size, qint64 offset)
{
    if (size < 0) {
        sizeKnown_ = false;
        return;
    }
    entry_->size += size;
    if (size < ChunkSize) {
        shortPiece_ = true;
        shortOffset_ = offset;
        shortVolume_ = volume_;
    }
}

void ArchiveVerifier::Walk::collect(const char* data, qint64 size, qint64 offset)
{
    if (!collecting_)
        return;
    // Past the cap, one defect is recorded and collecting stops for the rest of the list; bytes
    // already gathered are kept.
    if (fileIds_.size() + size > MaxFileListSize) {
        defect(offset, QStringLiteral("The file-ID list is larger than %1 bytes").arg(MaxFileListSize));
        collecting_ = false;
        return;
    }
    fileIds_.append(data, qsizetype(size));
}

// Reads length-prefixed chunks until a zero length. A negative length is a chunk of |length| bytes
// used as they are; a positive one is a deflated chunk. Chunks are read and decoded only with
// inflating on or while collecting the list. Skipped raw chunks still have a known size, skipped
// deflated ones do not. A chunk that does not inflate is reported, its size is marked unknown, and
// the walk goes on.
bool ArchiveVerifier::Walk::currentSection()
{
    const bool decode = owner_.inflate_ || collecting_;
    for (;;) {
        const qint64 offset = in_.position();
        qint32 length = 0;
        if (!in_.readInt32(length))
            return defect(offset, QStringLiteral("The archive ends inside a data section"));
        if (length == 0)
            return true;
        // The minimum qint32 is tested first because std::abs of it overflows; e.g. -16384 passes
        // and 16385 stops the walk.
        if (length == std::numeric_limits<qint32>::min() || std::abs(length) > ChunkSize)
            return defect(offset, QStringLiteral("The chunk length %1 is beyond %2").arg(length).arg(ChunkSize));
        const int stored = std::abs(length);
        // Counted before reading, so a chunk cut short by the archive's end is still included.
        entry_->storedBytes += stored;
        anotherChunk();
        if (!decode) {
            if (!in_.skip(stored))
                return defect(offset, QStringLiteral("The archive ends inside a chunk"));
            piece(length < 0 ? stored : -1, offset);
            continue;
        }
        if (!in_.read(chunk_, stored))
            return defect(offset, QStringLiteral("The archive ends inside a chunk"));
        const char* data = chunk_.constData();
        std::string deciphered;
        // With a key, every chunk, raw or deflated, is deciphered before use; data then points
        // into deciphered, which lives until the next chunk.
        if (!owner_.key_.empty()) {
            deciphered = DesencriptaBuffer(data, std::size_t(stored), owner_.key_);
            data = deciphered.data();
        }
        if (length < 0) {
            piece(stored, offset);
            collect(data, stored, offset);
            continue;
        }
        int size = 0, trailing = 0;
        // output_ holds ChunkSize bytes; size receives the inflated count, and trailing receives
        // the input bytes left after the compressed stream.
        if (inflater_.inflate(reinterpret_cast<const unsigned char*>(data), stored, output_.data(), size, &trailing)
            != Inflater::Result::Ok) {
            // The text names the key only when one is set, since the chunk was then deciphered
            // with it first.
            defect(offset, owner_.key_.empty() ? QStringLiteral("The chunk does not inflate")
                                               : QStringLiteral("The chunk does not inflate with this key"));
            piece(-1, offset);
            continue;
        }
        if (trailing > 0)
            defect(offset, QStringLiteral("%1 bytes follow the chunk's compressed stream").arg(trailing));
        piece(size, offset);
        collect(reinterpret_cast<const char*>(output_.data()), size, offset);
    }
}

// An older section starts with a total of the bytes that follow, where each block counts its size
// plus its four-byte length. E.g. a total of 108 with a block of 100 leaves 4, so a next block may
// only be empty. A negative total is reported and read as an empty section. Skipped blocks make
// the entry's size unknown; a damaged block still adds what it decoded.
bool ArchiveVerifier::Walk::olderSection()
{
    const bool decode = owner_.inflate_ || collecting_;
    const qint64 totalOffset = in_.position();
    qint32 total = 0;
    if (!in_.readInt32(total))
        return defect(totalOffset, QStringLiteral("The archive ends inside a data section"));
    if (total < 0)
        defect(totalOffset, QStringLiteral("The older section's total %1 is negative").arg(total));
    QByteArray decoded;
    while (total > 0) {
        const qint64 offset = in_.position();
        qint32 size = 0;
        if (!in_.readInt32(size))
            return defect(offset, QStringLiteral("The archive ends inside a data section"));
        // The 64-bit sum keeps size + 4 from overflowing before it is compared with total.
        if (size < 0 || size > MaxOlderBlock || qint64(size) + 4 > total)
            return defect(offset, QStringLiteral("The block length %1 does not fit its section").arg(size));
        entry_->storedBytes += size;
        if (!decode) {
            if (!in_.skip(size))
                return defect(offset, QStringLiteral("The archive ends inside a block"));
            sizeKnown_ = false;
        } else {
            if (!in_.read(chunk_, size))
                return defect(offset, QStringLiteral("The archive ends inside a block"));
            // decoded is reused across blocks and emptied before each one, so collect() gets this
            // block's output alone.
            decoded.clear();
            if (!decodeLzrw1kh(chunk_, decoded))
                defect(offset, QStringLiteral("The LZRW1-KH block is damaged"));
            entry_->size += decoded.size();
            collect(decoded.constData(), decoded.size(), offset);
        }
        total -= size + 4;
    }
    return true;
}

// Splits the list on '\n' and skips the empty piece after a final newline. A line must end in '\r'
// and hold a tab after at least one character, followed later by a last '='. The text between the
// tab and '=' must be a signed number, and the text between '=' and '\r' an unsigned one. E.g.
// "name\t-5=12\r" is kept as "name\t-5=12", while "name\t5=\r" is malformed. Line numbers in
// defects count from 1.
void ArchiveVerifier::Walk::checkFileIds()
{
    if (fileIds_.isEmpty())
        return;
    const QList<QByteArray> lines = fileIds_.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        const qsizetype tab = line.indexOf('\t');
        const qsizetype equals = line.lastIndexOf('=');
        // The second slice stops before the '\r', so it runs from equals + 1 for size - equals - 2
        // bytes; an empty slice fails isDecimal.
        const bool wellFormed = line.endsWith('\r') && tab > 0 && equals > tab
                                && isDecimal(QByteArrayView(line).sliced(tab + 1, equals - tab - 1), true)
                                && isDecimal(QByteArrayView(line).sliced(equals + 1, line.size() - equals - 2), false);
        if (!wellFormed) {
            report_.defects.push_back({1, fileIdsOffset_, QStringLiteral("Line %1 of the file-ID list is malformed").arg(i + 1)});
            continue;
        }
        report_.fileIds << fromCp1252(line.chopped(1));
    }
}

} // namespace zel::archive
