// Damaged archives: cut short anywhere, bytes flipped anywhere, and lengths out
// of range. Each ends in false with an error code or in a raised ArchiveError,
// never in a crash, a hang or a file outside the destination.

#include "archive/ArchiveError.h"
#include "archive/ArchiveVerifier.h"
#include "tests/archive/ArchiveFixture.h"

#include <QBuffer>
#include <QDirIterator>
#include <zlib.h>

#include <limits>

using namespace archive_test;
using namespace zel::archive;

namespace {

// Restored means Restore returned true, Failed that it returned false, Raised that it threw
// ArchiveError.
enum class Outcome { Restored, Failed, Raised };

class Damage : public ::testing::Test {
protected:
    // Builds one archive at maximum compression with the file-ID list, a text file, an empty file
    // and a file one byte over ChunkSize, so it holds several-chunk, one-chunk and empty entries;
    // good_ keeps its bytes for every test to damage.
    void SetUp() override
    {
        writeFile(path("src/small.dat"), textBytes(300, 1), someTime());
        writeFile(path("src/empty.dat"), QByteArray(), someTime());
        writeFile(path("src/two.dat"), randomBytes(ChunkSize + 1, 2), someTime());
        TBackupFile engine;
        engine.setSaveFileID(true);
        engine.setCompressionLevel(clMax);
        ASSERT_TRUE(engine.Backup({path("src/*")}, path("good.bck")));
        good_ = readAll(path("good.bck"));
    }
    QString path(const char* name) const { return tmp_.filePath(QLatin1String(name)); }

    // Restores bytes into a fresh out/dest; every file written must lie inside it.
    Outcome restore(const QByteArray& archive, int* code = nullptr)
    {
        // Clearing out first means any file found under it afterwards was written by this restore.
        QDir(path("out")).removeRecursively();
        QBuffer buffer;
        buffer.setData(archive);
        buffer.open(QIODevice::ReadOnly);
        TBackupFile engine;
        engine.setSourceStream(&buffer);
        // With a handler of its own the engine reports failures here and not through the dialog
        // hook; the code is read from ErrorCode below.
        engine.setOnError([](QObject*, int, const QString&) {});
        Outcome outcome = Outcome::Failed;
        try {
            outcome = engine.Restore(QStringLiteral(":STREAM"), path("out/dest")) ? Outcome::Restored : Outcome::Failed;
            // A plain false must always come with a nonzero error code.
            if (outcome == Outcome::Failed) {
                EXPECT_NE(engine.ErrorCode(), 0);
            }
        } catch (const ArchiveError&) {
            outcome = Outcome::Raised;
        }
        if (code)
            *code = engine.ErrorCode();
        // Hidden files and sub-folders are walked too, so a file that escaped dest through '..' or
        // a leading dot is still found.
        QDirIterator it(path("out"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            EXPECT_TRUE(file.startsWith(path("out/dest/"))) << file.toStdString();
        }
        // Reading the header and the verifier's walk survive the same bytes.
        buffer.seek(0);
        QByteArray title;
        QStringList ids;
        // The header reader and the verifier are run on the same bytes to show they return; only
        // the verifier's verdict is checked.
        engine.GetArchiveInfo(QStringLiteral(":STREAM"), &ids, title);
        buffer.seek(0);
        ArchiveVerifier verifier(&buffer);
        verifier.setInflate(true);
        const ArchiveReport report = verifier.run();
        // Any damage the engine rejects must also make the verifier call the archive unsound.
        if (outcome != Outcome::Restored) {
            EXPECT_FALSE(report.sound());
        }
        return outcome;
    }

    ScratchDir tmp_;
    QByteArray good_;
};

TEST_F(Damage, TheUndamagedArchiveRestores)
{
    EXPECT_EQ(restore(good_), Outcome::Restored);
    EXPECT_EQ(readAll(path("out/dest/two.dat")), readAll(path("src/two.dat")));
}

TEST_F(Damage, CutShortAnywhere)
{
    // Every length up to 700 bytes, then every 37th, so the header, the first entries and the
    // early chunks are cut at each byte without trying each size of the whole archive.
    for (qsizetype size = 0; size < good_.size(); size += size < 700 ? 1 : 37) {
        SCOPED_TRACE(size);
        EXPECT_NE(restore(good_.left(size)), Outcome::Restored);
    }
}

TEST_F(Damage, BytesFlippedAnywhere)
{
    int restored = 0;
    for (qsizetype at = 0; at < good_.size(); at += at < 700 ? 1 : 53) {
        // The mask cycles over the literal's three bytes with the offset, so neighbouring offsets
        // get different flips.
        const char mask = "\x01\x80\xff"[at % 3];
        SCOPED_TRACE(testing::Message() << at << " ^ " << int(uchar(mask)));
        QByteArray damaged = good_;
        damaged[at] = char(damaged[at] ^ mask);
        // A flip need not fail; the loop asks only that none crashes or writes outside dest.
        restored += restore(damaged) == Outcome::Restored;
    }
    // Titles, times and stored bytes carry no check; everything else does.
    EXPECT_GT(restored, 0);
}

TEST_F(Damage, LengthsOutOfRange)
{
    // One file entry, a name followed by a time, as the header's file count of 1 expects.
    const QByteArray entry = text32("c:\\bd.dat") + int32(0x48ED5000);
    const QByteArray ec2("EC2", 4);
    struct Case {
        const char* label;
        QByteArray archive;
        Outcome outcome;
    };
    // Damage inside the header raises ArchiveError; damage after it ends in false, and each such
    // false must carry error code 1.
    const Case cases[] = {
        {"chunk length above 16384", header({}, 1, 1) + entry + ec2 + int32(ChunkSize + 1) + QByteArray(ChunkSize + 1, 'x'),
         Outcome::Failed},
        {"negative chunk length above 16384", header({}, 1, 1) + entry + ec2 + int32(-ChunkSize - 1), Outcome::Failed},
        {"smallest int32 as chunk length", header({}, 1, 1) + entry + ec2 + int32(std::numeric_limits<qint32>::min()),
         Outcome::Failed},
        {"chunk longer than the archive", header({}, 1, 1) + entry + ec2 + int32(-100) + "abc", Outcome::Failed},
        {"negative title length", int32(-1) + int32(0) + int32(0) + int32(0), Outcome::Raised},
        {"title longer than the archive", int32(0x7fffffff) + "abc", Outcome::Raised},
        {"negative name length", header({}, 0, 0) + int32(-4) + int32(0), Outcome::Failed},
        {"name length beyond any path", header({}, 0, 0) + int32(40000) + QByteArray(40000, 'a'), Outcome::Failed},
        {"name longer than the archive", header({}, 0, 0) + int32(1000) + "abc", Outcome::Failed},
        {"no end mark", header({}, 1, 1) + entry + storedSection({"a"}), Outcome::Failed},
        {"older block beyond its section", header({}, 1, 1) + entry + QByteArray("ECS", 4) + int32(8) + int32(100),
         Outcome::Failed},
        {"older block damaged", header({}, 1, 1) + entry + QByteArray("ECS", 4) + int32(6) + int32(2) + "\x00\x80",
         Outcome::Failed},
        {"continuation record with letters", header({}, 1, 1) + entry + storedSection({"a"}) + text32("NEXT:DISKxyz"),
         Outcome::Failed},
        {"continuation in a stream", header({}, 1, 1) + entry + storedSection({"a"}) + text32("NEXT:DISK002"),
         Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int code = 0;
        EXPECT_EQ(restore(c.archive, &code), c.outcome);
        if (c.outcome == Outcome::Failed) {
            EXPECT_EQ(code, 1);
        }
    }
}

TEST_F(Damage, VerifierTellsVolumeAndOffset)
{
    ArchiveVerifier good(path("good.bck"));
    good.setInflate(true);
    good.setChecksums(true);
    const ArchiveReport report = good.run();
    EXPECT_TRUE(report.sound());
    // A single-volume archive has one volume sum: its full size and the zlib CRC-32 of all its
    // bytes.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(good_.constData()), uInt(good_.size())));
    EXPECT_EQ(report.volumeSums, (std::vector<VolumeSum>{{good_.size(), crc}}));
    EXPECT_EQ(report.fileIds.size(), 3);
    EXPECT_EQ(report.entries.size(), 4u);
    EXPECT_EQ(report.entries[3].size, ChunkSize + 1);

    // A short piece that is not a file's last, and a damaged compressed chunk.
    const QByteArray entry = text32("c:\\bd.dat") + int32(0x48ED5000);
    QByteArray archive = header({}, 4, 1) + entry;
    // shortAt skips the 4-byte section tag, so it is the offset of the first one-byte chunk's
    // length; the second chunk starts 4 length bytes and 1 data byte later, hence shortAt + 5.
    const qint64 shortAt = archive.size() + 4;
    archive += QByteArray("EC2", 4) + int32(-1) + "a" + int32(-1) + "b";
    // badAt is the offset of the length word of the three-byte chunk that does not inflate.
    const qint64 badAt = archive.size();
    archive += int32(3) + "xyz" + int32(0) + int32(0);
    writeFile(path("bad.bck"), archive);
    ArchiveVerifier bad(path("bad.bck"));
    bad.setInflate(true);
    const ArchiveReport badReport = bad.run();
    // Both one-byte pieces are followed by another chunk.
    ASSERT_EQ(badReport.defects.size(), 3u);
    EXPECT_EQ(badReport.defects[0].offset, shortAt);
    EXPECT_EQ(badReport.defects[1].offset, shortAt + 5);
    EXPECT_EQ(badReport.defects[2].offset, badAt);
    EXPECT_EQ(badReport.defects[2].volume, 1);
    EXPECT_EQ(badReport.defects[2].text, QStringLiteral("The chunk does not inflate"));
    // The verifier goes on past every defect, and the two zero words after the bad chunk still
    // give it the end mark.
    EXPECT_TRUE(badReport.endMark);
}

} // namespace
