// Exact bytes of written archives, and the reading of hand-made ones: the
// older section kind, its LZRW1-KH blocks, markers, records and file times.

#include "archive/ArchiveError.h"
#include "archive/FileTime.h"
#include "archive/Lzrw1kh.h"
#include "core/CryptoTwofish.h"
#include "tests/archive/ArchiveFixture.h"

#include <QBuffer>
#include <libdeflate.h>
#include <zlib.h>

using namespace archive_test;
using namespace zel::archive;

namespace {

// A piece as the archive's chunk codec deflates it: libdeflate's one-call zlib
// compressor, zlib's default level being its 6.
QByteArray zlibStream(const QByteArray& piece, int level)
{
    // libdeflate's levels run from 0 to 12 and it has no negative default, so
    // Z_DEFAULT_COMPRESSION (-1) is mapped here to 6, the level zlib uses for it.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level < 0 ? 6 : level);
    // The bound is the largest stream libdeflate can produce for this input, so one compress call
    // always has room and no retry loop is needed.
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(compressor, std::size_t(piece.size()))), Qt::Uninitialized);
    const std::size_t size =
        libdeflate_zlib_compress(compressor, piece.constData(), std::size_t(piece.size()), out.data(), std::size_t(out.size()));
    libdeflate_free_compressor(compressor);
    // libdeflate_zlib_compress returns 0 when the output does not fit. With a bound-sized buffer
    // that should not happen, so a zero size means the compressor failed.
    EXPECT_GT(size, 0u);
    out.truncate(qsizetype(size));
    return out;
}

// The same piece as zlib itself deflates it.
QByteArray zlibOwnStream(const QByteArray& piece, int level)
{
    // size goes into compress2 as the buffer capacity and comes back as the length actually
    // written, which the truncate below relies on.
    uLongf size = compressBound(uLong(piece.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(piece.constData()),
                        uLong(piece.size()), level),
              Z_OK);
    out.truncate(qsizetype(size));
    return out;
}

// The data section of a file as the format lays it out, built with the
// codec's one-call compressor (or another).
QByteArray expectedSection(const QByteArray& bytes, int level, const std::string& key = {},
                           QByteArray (*deflate)(const QByteArray&, int) = zlibStream)
{
    // The length of 4 takes the string literal's terminating NUL, so the marker is the four bytes
    // "EC2\0", which sectionKind treats as the current kind.
    QByteArray section("EC2", 4);
    // The input is cut into ChunkSize pieces, and the last piece may be shorter; 16385 bytes give
    // pieces of 16384 and 1. Empty input gives no chunks at all, only the marker and the
    // terminator.
    for (qsizetype at = 0; at < bytes.size(); at += ChunkSize) {
        const QByteArray piece = bytes.mid(at, ChunkSize);
        const QByteArray stream = deflate(piece, level);
        // The stream is compared with ChunkSize, not with the piece's own size, so a short piece
        // whose stream is longer than the piece still stays compressed. For example "abc" becomes
        // a 14-byte stream with length 14. Only a stream longer than ChunkSize makes the piece be
        // stored raw, with its size negated, e.g. -16384.
        QByteArray payload = stream.size() <= ChunkSize ? stream : piece;
        const qint32 length = stream.size() <= ChunkSize ? qint32(stream.size()) : -qint32(piece.size());
        // The length is taken before encipherment, so it records the plain payload's size. Only
        // the payload bytes are replaced by the ciphered ones.
        if (!key.empty()) {
            const std::string enciphered = EncriptaBuffer(payload.constData(), std::size_t(payload.size()), key);
            payload = QByteArray(enciphered.data(), qsizetype(enciphered.size()));
        }
        section += int32(length) + payload;
    }
    // A zero length ends the section; no chunk can have length 0, because every piece holds at
    // least one byte.
    return section + int32(0);
}

QByteArray entryBytes(const QString& path, const QByteArray& section)
{
    // An entry is the stored name as a length-prefixed text, then the packed modification time,
    // then the data section.
    return text32(storedName(path)) + int32(fileTimeOf(path)) + section;
}

class Format : public ::testing::Test {
protected:
    // Every test file sits under the scratch directory, so runs do not touch each other's files.
    QString path(const char* name) const { return tmp_.filePath(QLatin1String(name)); }
    ScratchDir tmp_;
    NoDialogs noDialogs_;
};

TEST_F(Format, ArchiveOfNoFilesIsHeaderAndEndMark)
{
    TBackupFile engine;
    // The title holds a NUL, 0x01, 0xff and a non-ASCII byte, so the expected header checks that
    // it is written byte for byte and not cut at the NUL.
    const QByteArray title("\x01\x00\xffT\xedtulo", 9);
    engine.setBackupTitle(title);
    // Neither the pattern nor the plain name matches a file, yet Backup still succeeds and writes
    // an archive with a count of 0 and a size of 0.
    ASSERT_TRUE(engine.Backup({path("nothing/*.dat"), path("none.dat")}, path("empty.bck")));
    EXPECT_EQ(readAll(path("empty.bck")), header(title, 0, 0) + int32(0));
}

TEST_F(Format, OneFileAtEachLevel)
{
    struct Case {
        const char* label;
        QByteArray bytes;
        TCompressionLevel level;
        int zlibLevel;
        std::vector<qint32> lengths;   // expected sign and, when negative, size
    };
    // 16385 bytes is one byte past a full chunk, which forces a second chunk of one byte.
    const QByteArray random = randomBytes(16385, 1);
    const QByteArray text = textBytes(40000, 2);
    const std::vector<Case> cases = {
        {"empty file: marker and terminator only", QByteArray(), clMax, 9, {}},
        {"three bytes at clNone become a zlib stream", "abc", clNone, 0, {14}},
        {"full piece at clNone is stored", text.left(16384), clNone, 0, {-16384}},
        {"incompressible 16384 bytes are stored", random.left(16384), clMax, 9, {-16384}},
        {"16385 bytes give two chunks, the second of one byte", random, clMax, 9, {-16384, 12}},
        {"compressible text at clFastest", text, clFastest, 1, {1, 1, 1}},
        {"compressible text at clDefault", text, clDefault, Z_DEFAULT_COMPRESSION, {1, 1, 1}},
        {"compressible text at clMax", text, clMax, 9, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = path("data/BdFile.DAT");
        // The same file path and archive name are reused in every case, so each Backup overwrites
        // the previous archive.
        writeFile(file, c.bytes, someTime());
        TBackupFile engine;
        engine.setCompressionLevel(c.level);
        ASSERT_TRUE(engine.Backup({file}, path("one.bck")));
        // The zlib levels in the cases pair each engine level with its counterpart: clNone with 0,
        // clFastest with 1, clDefault with zlib's default and clMax with 9.
        const QByteArray section = expectedSection(c.bytes, c.zlibLevel);
        EXPECT_EQ(readAll(path("one.bck")),
                  header({}, qint32(c.bytes.size()), 1) + entryBytes(file, section) + int32(0));
        // The chunk lengths: stored ones exactly, compressed ones (1) by their sign.
        std::vector<qint32> lengths;
        // Scanning starts at offset 4 to skip the marker and stops at the zero terminator. Each
        // step moves past the 4-byte length and the absolute payload size, so stored chunks, whose
        // lengths are negative, are skipped correctly too.
        for (qsizetype at = 4; int32At(section.constData() + at) != 0;) {
            const qint32 length = int32At(section.constData() + at);
            const std::size_t i = lengths.size();
            // A positive length becomes 1 only where the case expects 1; all other lengths are
            // compared exactly, such as 14 for "abc" and 12 for the trailing single byte.
            lengths.push_back(length > 0 && i < c.lengths.size() && c.lengths[i] == 1 ? 1 : length);
            at += 4 + std::abs(length);
        }
        EXPECT_EQ(lengths, c.lengths);
    }
}

TEST_F(Format, ChunksAreStandardZlibStreams)
{
    const QByteArray text = textBytes(40000, 4);
    const QString file = path("data/BdText.DAT");
    writeFile(file, text, someTime());
    struct Case {
        TCompressionLevel level;
        int zlibLevel;
    };
    for (const Case c : {Case{clFastest, 1}, Case{clDefault, Z_DEFAULT_COMPRESSION}, Case{clMax, 9}}) {
        SCOPED_TRACE(c.zlibLevel);
        // zlib's own inflate gives back every chunk the engine deflated.
        TBackupFile engine;
        engine.setCompressionLevel(c.level);
        ASSERT_TRUE(engine.Backup({file}, path("new.bck")));
        const QByteArray archive = readAll(path("new.bck"));
        // This offset skips the header, the name and time of the entry (built here with an empty
        // section), and the 4 marker bytes, landing on the first chunk's length.
        qsizetype at = header({}, qint32(text.size()), 1).size() + entryBytes(file, {}).size() + 4;
        QByteArray inflated;
        // The loop stops at the first length that is not positive, either the terminator or a
        // stored chunk. Comparing the result with the whole text therefore also shows that every
        // chunk of this compressible text was deflated.
        for (qint32 length; (length = int32At(archive.constData() + at)) > 0; at += 4 + length) {
            // A chunk never inflates to more than ChunkSize bytes, so that buffer size is enough,
            // and uncompress reports the real size in size.
            QByteArray piece(ChunkSize, Qt::Uninitialized);
            uLongf size = ChunkSize;
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(piece.data()), &size,
                                 reinterpret_cast<const Bytef*>(archive.constData() + at + 4), uLong(length)),
                      Z_OK);
            inflated += piece.left(qsizetype(size));
        }
        EXPECT_EQ(inflated, text);

        // And archives whose chunks zlib deflated, as earlier versions wrote them, restore.
        writeFile(path("old.bck"), header({}, qint32(text.size()), 1)
                                       + entryBytes(file, expectedSection(text, c.zlibLevel, {}, zlibOwnStream)) + int32(0));
        ASSERT_TRUE(engine.Restore(path("old.bck"), path("restored")));
        // The file comes back under the target directory with its lower-case stored base name.
        EXPECT_EQ(readAll(path("restored/bdtext.dat")), text);
        // The directory is cleared so that the next level's restore starts from an empty target.
        QDir(path("restored")).removeRecursively();
    }
}

TEST_F(Format, StoredNameIsTheLowerCaseFullPath)
{
    const QString file = path("Datos/BdUsuarios.DAT");
    writeFile(file, "x");
    // The stored name is the full path, lower-cased and encoded in Latin-1.
    EXPECT_EQ(storedName(file), file.toLower().toLatin1());
    EXPECT_EQ(storedName(QStringLiteral("C:\\Data\\BdUsers.dat")), QByteArray("c:\\data\\bdusers.dat"));
    // Only A-Z change; other characters keep their Windows-1252 byte.
    EXPECT_EQ(storedName(QStringLiteral("/Año/ÑANDÚ.DAT")), QByteArray("/a\xf1o/\xd1" "and\xda.dat"));
}

TEST_F(Format, FileIdListIsTheFirstEntryAndNotCounted)
{
    const QString a = path("d/BdA.dat"), b = path("d/bdb.DAT");
    writeFile(a, textBytes(1000, 3), someTime(1));
    writeFile(b, QByteArray(), someTime(2));
    TBackupFile engine;
    engine.setSaveFileID(true);
    engine.setCompressionLevel(clNone);
    ASSERT_TRUE(engine.Backup({path("d/*.dat")}, path("ids.bck")));

    // Each list line is the stored name, a tab, the packed time in decimal, '=', the size and
    // CRLF; the empty file b contributes "=0".
    const QByteArray lines = storedName(a) + '\t' + QByteArray::number(fileTimeOf(a)) + "=1000\r\n" + storedName(b)
                             + '\t' + QByteArray::number(fileTimeOf(b)) + "=0\r\n";
    const QByteArray archive = readAll(path("ids.bck"));
    // The header's count is 2, only the real files, while its total size adds the list's bytes to
    // the 1000 data bytes.
    const QByteArray head = header({}, qint32(1000 + lines.size()), 2) + text32("FILE:LIST");
    ASSERT_TRUE(archive.startsWith(head));
    // File time of the list, then its one zlib chunk.
    const QByteArray listSection = expectedSection(lines, 0);
    // The 4 bytes after the name are the list's own file time, and they are skipped rather than
    // compared.
    EXPECT_EQ(archive.mid(head.size() + 4, listSection.size()), listSection);
    EXPECT_EQ(archive.mid(head.size() + 4 + listSection.size()),
              entryBytes(a, expectedSection(textBytes(1000, 3), 0)) + entryBytes(b, expectedSection({}, 0)) + int32(0));

    // The list and the title start with other values, so the checks below show that GetArchiveInfo
    // replaces them rather than appending or leaving them as they were.
    QStringList fileIds{QStringLiteral("stale")};
    QByteArray title("x");
    engine.GetArchiveInfo(path("ids.bck"), &fileIds, title);
    EXPECT_EQ(title, QByteArray());
    EXPECT_EQ(engine.FileCount(), 2);
    EXPECT_EQ(engine.TotalSize(), 1000 + lines.size());
    // Splitting on CRLF with empty parts skipped drops the empty tail after the final line ending.
    EXPECT_EQ(fileIds, QString::fromLatin1(lines).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
}

TEST_F(Format, KeyEnciphersEveryPayloadButNotTheLengths)
{
    const QString file = path("k/bd.dat");
    const QByteArray bytes = textBytes(20000, 4) + randomBytes(20000, 4);
    writeFile(file, bytes, someTime());
    TBackupFile engine;
    engine.setCompressionLevel(clMax);
    engine.setArchiveKey(QStringLiteral("clave"));
    ASSERT_TRUE(engine.Backup({file}, path("k.bck")));
    // The expected bytes come from EncriptaBuffer with the same key, applied to each payload only,
    // so enciphering any length field or the marker would break the match.
    EXPECT_EQ(readAll(path("k.bck")),
              header({}, qint32(bytes.size()), 1) + entryBytes(file, expectedSection(bytes, 9, "clave")) + int32(0));
}

TEST_F(Format, VolumeSplitBetweenChunksAndAfterMarker)
{
    const QString file = path("v/bd.dat");
    // Three full chunks of random data are each stored raw with length -ChunkSize, which makes
    // every chunk size, and so every split point, exact.
    const QByteArray bytes = randomBytes(3 * ChunkSize, 5);
    writeFile(file, bytes, someTime());
    const QByteArray entry = text32(storedName(file)) + int32(fileTimeOf(file));
    // header({}, 0, 0) has the same size as the real header, because the title is empty and the
    // numbers are fixed-width fields. This sum is therefore the offset of the first chunk's
    // length.
    const qint64 beforeChunks = header({}, 0, 0).size() + entry.size() + 4;
    const QByteArray chunk[3] = {int32(-ChunkSize) + bytes.left(ChunkSize), int32(-ChunkSize) + bytes.mid(ChunkSize, ChunkSize),
                                 int32(-ChunkSize) + bytes.mid(2 * ChunkSize)};
    const QByteArray marker("EC2", 4);
    struct Case {
        const char* label;
        qint64 threshold;
        QByteArray first;
    };
    const Case cases[] = {
        {"split between the first and second chunk", beforeChunks + chunk[0].size(),
         header({}, qint32(bytes.size()), 1) + entry + marker + chunk[0] + int32(0) + continuationRecord(2)},
        {"split just after the marker", beforeChunks,
         header({}, qint32(bytes.size()), 1) + entry + marker + int32(0) + continuationRecord(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(path("out")).removeRecursively();
        QDir().mkpath(path("out"));
        TBackupFile engine;
        Recorder recorder;
        recorder.attach(engine);
        engine.setCompressionLevel(clMax);
        // VolumeReserve is added so that the threshold, rather than the limit itself, is where the
        // data in the first volume stops.
        engine.setMaxSize(int(c.threshold + VolumeReserve));
        ASSERT_TRUE(engine.Backup({file}, path("out/vol.bck"))) << engine.ErrorCode();
        EXPECT_EQ(readAll(path("out/vol.bck")), c.first);
        EXPECT_TRUE(readAll(path("out/vol.002")).startsWith(marker));
        ASSERT_TRUE(engine.Restore(path("out/vol.bck"), path("restored")));
        EXPECT_EQ(readAll(path("restored/bd.dat")), bytes);
    }
}

TEST_F(Format, ContinuationRecordsAndVolumeNames)
{
    EXPECT_EQ(continuationRecord(2), int32(12) + "NEXT:DISK002");
    EXPECT_EQ(continuationRecord(999), int32(12) + "NEXT:DISK999");
    // Volume numbers are kept as three digits, so 1000 wraps to 000 and 1001 to 001. Each record
    // has a length of 12 and 12 characters.
    EXPECT_EQ(continuationRecord(1000), int32(12) + "NEXT:DISK000");
    EXPECT_EQ(continuationRecord(1001), int32(12) + "NEXT:DISK001");
    EXPECT_EQ(volumePath(QStringLiteral("/x/backup.bck"), QStringLiteral("002")), QStringLiteral("/x/backup.002"));
    // The dot in a directory name is not taken as an extension: the number is appended to the file
    // name.
    EXPECT_EQ(volumePath(QStringLiteral("/x.d/backup"), QStringLiteral("003")), QStringLiteral("/x.d/backup.003"));
    EXPECT_EQ(continuationNumber("NEXT:DISK017"), 17);
    // Anything other than exactly three decimal digits after the prefix gives -1.
    EXPECT_EQ(continuationNumber("NEXT:DISK01"), -1);
    EXPECT_EQ(continuationNumber("NEXT:DISK0x1"), -1);
}

TEST_F(Format, SectionMarkers)
{
    struct Case {
        QByteArray marker;
        SectionKind kind;
    };
    const Case cases[] = {
        {QByteArray("EC2\0", 4), SectionKind::Current}, {QByteArray("ECS\0", 4), SectionKind::Older},
        {QByteArray("EC2x", 4), SectionKind::Invalid},  {QByteArray("EC\0\0", 4), SectionKind::Invalid},
        {QByteArray("XYZ\0", 4), SectionKind::Invalid}, {QByteArray("ec2\0", 4), SectionKind::Invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sectionKind(c.marker.constData()), c.kind) << c.marker.toHex().toStdString();
}

TEST(Lzrw1kh, DecodesItsItems)
{
    struct Case {
        const char* label;
        QByteArray block;
        QByteArray expected;
        bool ok;
    };
    const Case cases[] = {
        {"stored block", QByteArray("\x80" "hello", 6), "hello", true},
        {"literals only", QByteArray("\x00\x00\x00" "abc", 6), "abc", true},
        {"run of 16 copies when b1 = b2 = 0", QByteArray("\x00\x80\x00\x00\x00\x00Z", 7), QByteArray(16, 'Z'), true},
        {"run with a longer count", QByteArray("\x00\x80\x00\x00\x01\x02q", 7), QByteArray(256 + 2 + 16, 'q'), true},
        {"copy at offset 1 repeats the last byte 3 times", QByteArray("\x00\x40\x00" "a\x00\x10", 6), "aaaa", true},
        {"copy at offset 1 repeats it 18 times", QByteArray("\x00\x40\x00" "a\x00\x1f", 6), QByteArray(19, 'a'), true},
        {"overlapping copy of two bytes", QByteArray("\x00\x20\x00" "ab\x00\x22", 7), "abababa", true},
        {"copy before the start", QByteArray("\x00\x80\x00\x00\x20", 5), "", false},
        {"item cut short", QByteArray("\x00\x80\x00\x00", 4), "", false},
        {"run cut short", QByteArray("\x00\x80\x00\x00\x00\x00", 6), "", false},
        {"run beyond 32768 bytes", QByteArray("\x00\x80\x00\x00\xff\xffq", 7), "", false},
        {"empty block", QByteArray(), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray out;
        // On failure only the return value is checked; whatever out holds then is not compared.
        EXPECT_EQ(decodeLzrw1kh(c.block, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.expected);
        }
    }
    // 17 literals: a second control word after the sixteenth item.
    QByteArray block("\x00\x00\x00", 3);
    block += "0123456789abcdef";
    block += QByteArray("\x00\x00", 2) + "g";
    QByteArray out;
    EXPECT_TRUE(decodeLzrw1kh(block, out));
    EXPECT_EQ(out, "0123456789abcdefg");
}

TEST_F(Format, OlderSectionsAreRestored)
{
    const QByteArray stored = QByteArray("\x80", 1) + "older ";
    const QByteArray packed("\x00\x20\x00" "ab\x00\x25", 7);  // "ab" then a copy of 8 at offset 2
    // Each older block carries its own length in front of it, and the whole run of blocks is
    // preceded by its total length just after the "ECS\0" marker.
    const QByteArray blocks = int32(qint32(stored.size())) + stored + int32(qint32(packed.size())) + packed;
    // The header's total is 22, while the two files restore to only 19 bytes. The percentages
    // checked below are of 22 and are truncated, for example 1600 / 22 = 72.7 gives 72.
    const QByteArray archive = header("T", 22, 2) + text32("c:\\datos\\bdold.dat") + int32(0x48ED5000)
                               + QByteArray("ECS", 4) + int32(qint32(blocks.size())) + blocks
                               + text32("c:\\datos\\bdnew.dat") + int32(0x48ED5000) + storedSection({"new"}) + int32(0);
    writeFile(path("old.bck"), archive);
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    ASSERT_TRUE(engine.Restore(path("old.bck"), path("r")));
    EXPECT_EQ(readAll(path("r/bdold.dat")), "older ababababab");
    EXPECT_EQ(readAll(path("r/bdnew.dat")), "new");
    // The entry's packed time is applied to the restored file, and packing the restored time again
    // gives the same value.
    EXPECT_EQ(packFileTime(QFileInfo(path("r/bdold.dat")).lastModified()), 0x48ED5000);
    // One progress event per older block, then one per current chunk.
    ASSERT_EQ(recorder.progress.size(), 4u);
    EXPECT_EQ(recorder.progress[0].percent, 27);   // 6 of 22 bytes
    EXPECT_EQ(recorder.progress[1].percent, 72);   // 16 of 22
    EXPECT_EQ(recorder.progress[2].percent, 86);   // 19 of 22
}

TEST(FileTimes, PackedLocalDateTimes)
{
    struct Case {
        QDateTime local;
        quint32 packed;
    };
    const Case cases[] = {
        {QDateTime(QDate(2016, 7, 13), QTime(10, 15, 42), Qt::LocalTime),
         (36u << 25) | (7u << 21) | (13u << 16) | (10u << 11) | (15u << 5) | 21u},
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0), Qt::LocalTime), (1u << 21) | (1u << 16)},
        {QDateTime(QDate(2050, 12, 31), QTime(23, 59, 59), Qt::LocalTime),
         (70u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
        // Before 1980: the first moment the format holds.
        {QDateTime(QDate(1975, 6, 1), QTime(12, 0, 0), Qt::LocalTime), (1u << 21) | (1u << 16)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quint32(packFileTime(c.local)), c.packed) << c.local.toString().toStdString();
        // Earlier years are clamped, so they cannot come back unchanged and are not checked.
        if (c.local.date().year() >= 1980) {
            // Only even seconds survive, so 59 seconds come back as 58, while 42 seconds stay 42.
            EXPECT_EQ(unpackFileTime(qint32(c.packed)), c.local.addSecs(-(c.local.time().second() % 2)));
        }
    }
    EXPECT_FALSE(unpackFileTime(0).isValid());   // month 0
    // Month 13 is out of range and unpacks to an invalid time.
    EXPECT_FALSE(unpackFileTime(qint32((36u << 25) | (13u << 21) | (1u << 16))).isValid());
    // Times from 2044 on have the top bit set and still count as later.
    EXPECT_TRUE(isEarlier(packFileTime(QDateTime(QDate(2043, 1, 1), QTime(), Qt::LocalTime)),
                          packFileTime(QDateTime(QDate(2044, 1, 1), QTime(), Qt::LocalTime))));
}

} // namespace
