// Random file sets backed up and restored under every combination that changes
// the archive's bytes: level, volumes, key, file IDs and thread count.

#include "archive/FileTime.h"
#include "tests/archive/ArchiveFixture.h"

using namespace archive_test;
using zel::archive::fileTimeOf;

namespace {

// One source file of a round trip: the name it is written under, its bytes, and the modification
// time the restored copy must carry again.
struct FileSpec {
    QString name;
    QByteArray bytes;
    QDateTime time;
};

// Builds 3 to 6 files from an mt19937 seeded with seed, so one seed always yields the same set;
// count is 3 + random() % 4, so a draw of 9 gives 3 + 1 = 4 files.
std::vector<FileSpec> randomFileSet(unsigned seed)
{
    // Sizes take in an empty file, a one-byte file, values at and just around 16384, one a little
    // over three times it, and 70000.
    static const qsizetype sizes[] = {0, 1, 16383, 16384, 16385, 3 * 16384 + 7, 70000};
    std::mt19937 random(seed);
    std::vector<FileSpec> files;
    const int count = 3 + int(random() % 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype size = sizes[random() % std::size(sizes)];
        // About half the files come from textBytes and the rest from randomBytes, each seeded with
        // seed + i.
        const bool compressible = random() % 2 == 0;
        FileSpec file;
        // Names are mixed case and carry the seed and the index, so they are unique within a set
        // and the lower-casing on restore is exercised.
        file.name = QStringLiteral("Bd%1_%2.dat").arg(seed).arg(i);
        file.bytes = compressible ? textBytes(size, seed + i) : randomBytes(size, seed + i);
        // A day argument of 1 to 28 plus an even number of seconds from 0 to 79998; a draw of
        // 12345 adds 24690 seconds.
        file.time = someTime(1 + int(random() % 28)).addSecs(qint64(random() % 40000) * 2);
        files.push_back(file);
    }
    return files;
}

// One parameter set. maxSize 0 gives a single volume, and label becomes the test's name through
// the generator passed to INSTANTIATE_TEST_SUITE_P.
struct Config {
    const char* label;
    TCompressionLevel level;
    int maxSize;
    const char* key;
    bool fileIds;
    int threads;
};

class RoundTrip : public ::testing::TestWithParam<Config> {
protected:
    ScratchDir tmp_;
    NoDialogs noDialogs_;
};

TEST_P(RoundTrip, RestoresEveryFileWithItsTime)
{
    const Config config = GetParam();
    qsizetype furtherVolumes = 0;
    // Three seeds per configuration; furtherVolumes sums over all three, so the check after the
    // loop sees whether any run split its archive.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const QString source = tmp_.filePath(QStringLiteral("src%1").arg(seed));
        const QString target = tmp_.filePath(QStringLiteral("dst%1").arg(seed));
        const QString archive = tmp_.filePath(QStringLiteral("copy%1.bck").arg(seed));
        // The seed mixes in maxSize and level so configurations get different file sets; for seed
        // 2 and maxSize 40000 it is 14 + 40000 + the level's value.
        const auto files = randomFileSet(seed * 7 + unsigned(config.maxSize) + unsigned(config.level));
        for (const FileSpec& file : files)
            writeFile(source + u'/' + file.name, file.bytes, file.time);

        TBackupFile engine;
        Recorder recorder;
        recorder.attach(engine);
        engine.setCompressionLevel(config.level);
        engine.setMaxSize(config.maxSize);
        engine.setArchiveKey(QString::fromLatin1(config.key));
        engine.setSaveFileID(config.fileIds);
        engine.setThreadCount(config.threads);
        engine.setBackupTitle("Title");
        ASSERT_TRUE(engine.Backup({source + QStringLiteral("/*.dat")}, archive));
        EXPECT_EQ(engine.FilesDone(), int(files.size()));
        EXPECT_TRUE(recorder.errors.empty());
        // One prompt per further volume, numbered from 2.
        const qsizetype volumes =
            QDir(tmp_.path()).entryList({QStringLiteral("copy%1.*").arg(seed)}, QDir::Files).size();
        // The pattern copy<seed>.* also matches the .bck itself, so volumes counts the first
        // volume and the recorder must hold one prompt fewer.
        ASSERT_EQ(recorder.disks.size(), std::size_t(volumes - 1));
        furtherVolumes += volumes - 1;
        for (std::size_t i = 0; i < recorder.disks.size(); ++i)
            EXPECT_EQ(recorder.disks[i], int(i) + 2);
        // Clearing lets the restore's own prompts be counted on their own; with maxSize 0 the list
        // is already empty.
        if (config.maxSize > 0)
            recorder.disks.clear();

        // The same engine restores, so the key and other settings given for the backup apply to
        // the reading too.
        ASSERT_TRUE(engine.Restore(archive, target));
        EXPECT_EQ(engine.FilesDone(), int(files.size()));
        EXPECT_EQ(recorder.disks.size(), std::size_t(volumes - 1));
        // Hidden files are listed as well, so the target may hold nothing beyond the restored set.
        EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(files.size()));
        for (const FileSpec& file : files) {
            // Stored names are lower case.
            const QString restored = target + u'/' + file.name.toLower();
            EXPECT_EQ(readAll(restored), file.bytes) << file.name.toStdString();
            EXPECT_EQ(QFileInfo(restored).lastModified(), file.time) << file.name.toStdString();
        }
    }
    // Further volumes must appear for some seed exactly when a maximum size is set.
    EXPECT_EQ(furtherVolumes > 0, config.maxSize > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, RoundTrip,
    ::testing::Values(Config{"max", clMax, 0, "", false, 0}, Config{"fastest_one_thread", clFastest, 0, "", false, 1},
                      Config{"none", clNone, 0, "", false, 2}, Config{"default_key", clDefault, 0, "clave", false, 2},
                      Config{"volumes", clMax, 40000, "", false, 2},
                      Config{"volumes_key_ids", clFastest, 20000, "0123456789abcdef", true, 3},
                      Config{"ids_one_thread", clMax, 0, "", true, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// The archive and the events are the same whatever the number of threads.
TEST(ThreadCount, SameArchiveAndEventsForAnyNumberOfThreads)
{
    // Four textBytes files and four randomBytes files of different sizes, all with the same time,
    // split into volumes of at most 60000 bytes.
    ScratchDir tmp;
    NoDialogs noDialogs;
    const QString source = tmp.filePath(QStringLiteral("src"));
    for (int i = 0; i < 4; ++i) {
        writeFile(source + QStringLiteral("/t%1.dat").arg(i), textBytes(50000 + i * 7000, unsigned(i)), someTime());
        writeFile(source + QStringLiteral("/r%1.dat").arg(i), randomBytes(20000 + i, unsigned(i)), someTime());
    }
    QByteArray first;
    std::vector<Recorder::Progress> firstEvents;
    // The first run's archive bytes and progress events become the reference that every later
    // thread count must match exactly.
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        const QString archive = tmp.filePath(QStringLiteral("a%1.bck").arg(threads));
        TBackupFile engine;
        Recorder recorder;
        recorder.attach(engine);
        engine.setThreadCount(threads);
        engine.setCompressionLevel(clMax);
        engine.setMaxSize(60000);
        ASSERT_TRUE(engine.Backup({source + QStringLiteral("/*")}, archive));
        QByteArray bytes = readAll(archive);
        // Appends volumes 2, 3 and so on up to the first missing one, so the comparison covers the
        // whole archive.
        for (int volume = 2; QFile::exists(zel::archive::volumePath(archive, zel::archive::volumeDigits(volume))); ++volume)
            bytes += readAll(zel::archive::volumePath(archive, zel::archive::volumeDigits(volume)));
        // Only the last path component of each progress event's file is kept before comparing.
        for (auto& event : recorder.progress)
            event.file = QFileInfo(event.file).fileName();
        // An empty first marks the first pass; this relies on the archive read back being
        // non-empty.
        if (first.isEmpty()) {
            first = bytes;
            firstEvents = recorder.progress;
        } else {
            EXPECT_EQ(bytes, first);
            EXPECT_EQ(recorder.progress, firstEvents);
        }

        Recorder restoreRecorder;
        TBackupFile reader;
        restoreRecorder.attach(reader);
        reader.setThreadCount(threads);
        // The restore uses the same thread count; only the t files are compared byte for byte.
        ASSERT_TRUE(reader.Restore(archive, tmp.filePath(QStringLiteral("out%1").arg(threads))));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(readAll(tmp.filePath(QStringLiteral("out%1/t%2.dat").arg(threads).arg(i))),
                      readAll(source + QStringLiteral("/t%1.dat").arg(i)));
    }
}

} // namespace
