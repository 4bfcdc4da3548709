// The engine's behaviour around the bytes: events, cancellation, volumes and
// the disk prompt, restore modes, failures and how they are reported, masks,
// the archive attribute, and where restored files land.

#include "archive/ArchiveAttribute.h"
#include "archive/ArchiveError.h"
#include "archive/FileTime.h"
#include "core/FileError.h"
#include "tests/archive/ArchiveFixture.h"
#include "tests/core/FileSizeLimit.h"

#include <QBuffer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace archive_test;
using namespace zel::archive;

namespace {

// Each test gets a scratch folder and a NoDialogs guard, so any disk prompt or error dialog that
// reaches the default hooks fails the test unless the test installs hooks of its own.
class Engine : public ::testing::Test {
protected:
    QString path(const QString& name) const { return tmp_.filePath(name); }
    QString path(const char* name) const { return tmp_.filePath(QLatin1String(name)); }
    // The files a folder holds, recursively, relative to it.
    QStringList filesUnder(const QString& folder) const
    {
        // Recurses into sub-folders and lists only files, with folder names joined by '/'; an
        // empty folder adds nothing, and the sorted result lets tests compare whole lists.
        QStringList files;
        QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (info.isDir()) {
                for (const QString& inner : filesUnder(info.filePath()))
                    files << info.fileName() + u'/' + inner;
            } else {
                files << info.fileName();
            }
        }
        files.sort();
        return files;
    }

    ScratchDir tmp_;
    NoDialogs noDialogs_;
};

TEST_F(Engine, ProgressFromZeroThroughEveryChunkToHundred)
{
    // 20000 text bytes make one full chunk of 16384 and a partial one; b.dat is empty.
    writeFile(path("d/a.dat"), textBytes(20000, 1));
    writeFile(path("d/b.dat"), QByteArray());
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    ASSERT_TRUE(engine.Backup({path("d/a.dat"), path("d/b.dat")}, path("p.bck")));
    // Backup reports 0 with no file first, then a.dat's share after each chunk, 16384 * 100 /
    // 20000 = 81 and then 100; the empty b.dat raises no event, and a final event with no file
    // gives 100.
    const std::vector<Recorder::Progress> expected = {
        {QString(), 0}, {path("d/a.dat"), 16384 * 100 / 20000}, {path("d/a.dat"), 100}, {QString(), 100}};
    EXPECT_EQ(recorder.progress, expected);

    recorder.progress.clear();
    ASSERT_TRUE(engine.Restore(path("p.bck"), path("r")));
    // Restore has no opening 0 event, and files are named at their destination under r.
    const std::vector<Recorder::Progress> restored = {
        {path("r/a.dat"), 81}, {path("r/a.dat"), 100}, {QString(), 100}};
    EXPECT_EQ(recorder.progress, restored);
}

TEST_F(Engine, MessagesAreProcessedAfterEveryChunk)
{
    // 5 * ChunkSize + 1 bytes make six chunks, five full and one of a single byte, so six message
    // calls are expected even with two threads.
    writeFile(path("d/a.dat"), randomBytes(5 * ChunkSize + 1, 2));
    int processed = 0;
    // Only the third hook, the one called to process messages, is given; the first two are left
    // empty.
    const EngineHooks previous = installEngineHooks({{}, {}, [&] { ++processed; }});
    TBackupFile engine;
    engine.setThreadCount(2);
    const bool done = engine.Backup({path("d/*")}, path("m.bck"));
    // The old hooks go back before any assertion, so a failed ASSERT cannot return with this
    // counter still installed.
    installEngineHooks(previous);
    ASSERT_TRUE(done);
    EXPECT_EQ(processed, 6);
}

TEST_F(Engine, CancellingLeavesTheEarlierArchiveAndReportsNothing)
{
    // Four full chunks give progress events at 25, 50, 75 and 100 %; the handler refuses to go on
    // from 50.
    writeFile(path("d/a.dat"), randomBytes(4 * ChunkSize, 3));
    writeFile(path("c.bck"), "earlier archive");
    for (int threads : {1, 2}) {
        TBackupFile engine;
        Recorder recorder;
        recorder.attach(engine);
        engine.setThreadCount(threads);
        recorder.keepGoing = [](const Recorder::Progress& p) { return p.percent < 50; };
        EXPECT_FALSE(engine.Backup({path("d/*")}, path("c.bck")));
        EXPECT_EQ(engine.ErrorCode(), 0);
        EXPECT_TRUE(recorder.errors.empty());
        // Stopped at once: 25 %, 50 %, then the final event.
        ASSERT_EQ(recorder.progress.size(), 4u);
        EXPECT_EQ(recorder.progress.back(), (Recorder::Progress{QString(), 100}));
        // With one thread and with two, cancelling leaves c.bck as it was and no partial or
        // temporary file beside it.
        EXPECT_EQ(readAll(path("c.bck")), "earlier archive");
        EXPECT_EQ(filesUnder(tmp_.path()), QStringList({QStringLiteral("c.bck"), QStringLiteral("d/a.dat")}));
    }
}

TEST_F(Engine, CancellingARestoreKeepsTheFileItWasWriting)
{
    writeFile(path("d/a.dat"), randomBytes(4 * ChunkSize, 4));
    TBackupFile engine;
    ASSERT_TRUE(engine.Backup({path("d/*")}, path("x.bck")));
    writeFile(path("r/a.dat"), "old contents");
    Recorder recorder;
    recorder.attach(engine);
    recorder.keepGoing = [](const Recorder::Progress& p) { return p.percent < 50; };
    // Stopped at 50 %: the file being written keeps its old contents and no temporary file remains
    // in r.
    EXPECT_FALSE(engine.Restore(path("x.bck"), path("r")));
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_EQ(readAll(path("r/a.dat")), "old contents");
    EXPECT_EQ(filesUnder(path("r")), QStringList{QStringLiteral("a.dat")});
}

TEST_F(Engine, VolumesAskForEachDiskAndCancelStops)
{
    // Incompressible: about 3,000,000 bytes of archive in volumes of 1440000.
    writeFile(path("d/big.dat"), randomBytes(3000000, 5));
    QDir().mkpath(path("out"));
    QDir().mkpath(path("cancel"));
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    // Each volume is held to about this many bytes; starting a new volume raises the disk event
    // with its number, beginning at 2.
    engine.setMaxSize(1440000);
    ASSERT_TRUE(engine.Backup({path("d/*")}, path("out/vol.bck"))) << engine.ErrorCode();
    EXPECT_EQ(recorder.disks, (std::vector<int>{2, 3}));
    // Volumes after the first take the archive's base name with a three-digit number as extension.
    EXPECT_EQ(filesUnder(path("out")),
              QStringList({QStringLiteral("vol.002"), QStringLiteral("vol.003"), QStringLiteral("vol.bck")}));
    for (const char* name : {"out/vol.bck", "out/vol.002"})
        EXPECT_LE(QFileInfo(path(name)).size(), 1440000 - VolumeReserve + 4 + ChunkSize + 4 + 16);

    // Restore asks for each volume by its number, and again while it is missing.
    QFile::rename(path("out/vol.003"), path("out/aside"));
    recorder.disks.clear();
    // disks already holds the current ask when this runs, so a size of 3 means the second ask for
    // disk 3; only then is vol.003 put back.
    recorder.answerDisk = [&](int disk) {
        if (disk == 3 && recorder.disks.size() == 3)
            QFile::rename(path("out/aside"), path("out/vol.003"));
        return true;
    };
    ASSERT_TRUE(engine.Restore(path("out/vol.bck"), path("r")));
    EXPECT_EQ(recorder.disks, (std::vector<int>{2, 3, 3}));
    EXPECT_EQ(readAll(path("r/big.dat")), readAll(path("d/big.dat")));

    // Cancel at the third disk: false, nothing reported, no volumes left.
    recorder.disks.clear();
    // Refusing disk 3 cancels: false, no reported error, and the volumes already written are
    // removed.
    recorder.answerDisk = [](int disk) { return disk < 3; };
    EXPECT_FALSE(engine.Backup({path("d/*")}, path("cancel/vol.bck")));
    EXPECT_EQ(recorder.disks, (std::vector<int>{2, 3}));
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_TRUE(filesUnder(path("cancel")).isEmpty());
}

TEST_F(Engine, DefaultDiskPromptAndErrorDialogGoThroughTheHooks)
{
    writeFile(path("d/big.dat"), randomBytes(40000, 6));
    QStringList prompts, errors;
    // The prompt hook agrees only to the first prompt, so the backup stops at disk 3; the error
    // hook collects the dialog texts.
    const EngineHooks previous = installEngineHooks({[&](const QString& text) {
                                                         prompts << text;
                                                         return prompts.size() < 2;
                                                     },
                                                     [&](const QString& text) { errors << text; }, {}});
    QDir().mkpath(path("v"));
    TBackupFile engine;
    // MinimumMaxSize is the smallest size setMaxSize accepts; at it the 40000 random bytes need at
    // least three volumes.
    engine.setMaxSize(int(MinimumMaxSize));
    const bool done = engine.Backup({path("d/*")}, path("v/vol.bck"));
    // Reading back a missing volume reports through the error dialog.
    QDir().mkpath(path("e"));
    writeFile(path("e/x.bck"), header({}, 0, 1) + text32("c:\\bd.dat") + int32(0x48ED5000) + QByteArray("EC2", 4)
                                   + int32(-70000));
    const bool restored = engine.Restore(path("e/x.bck"), path("r"));
    installEngineHooks(previous);
    EXPECT_FALSE(done);
    EXPECT_EQ(prompts, QStringList({QStringLiteral("Please insert disk 2 and click OK to continue."),
                                    QStringLiteral("Please insert disk 3 and click OK to continue.")}));
    EXPECT_FALSE(restored);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot read file")});
}

TEST_F(Engine, MaxSizeMustLeaveRoomForAChunk)
{
    TBackupFile engine;
    // Positive sizes below MinimumMaxSize are refused, while zero and negative sizes are accepted;
    // for the key, one and seventeen characters are refused and two accepted.
    EXPECT_THROW(engine.setMaxSize(1), std::invalid_argument);
    EXPECT_THROW(engine.setMaxSize(int(MinimumMaxSize) - 1), std::invalid_argument);
    EXPECT_NO_THROW(engine.setMaxSize(int(MinimumMaxSize)));
    EXPECT_NO_THROW(engine.setMaxSize(0));
    EXPECT_NO_THROW(engine.setMaxSize(-5));
    EXPECT_THROW(engine.setArchiveKey(QStringLiteral("x")), std::invalid_argument);
    EXPECT_THROW(engine.setArchiveKey(QStringLiteral("0123456789abcdefg")), std::invalid_argument);
    EXPECT_NO_THROW(engine.setArchiveKey(QStringLiteral("ab")));
}

TEST_F(Engine, ThousandVolumesAndNoMore)
{
    // One chunk per volume: the 1000th volume is .000, the 1002nd would overwrite .002.
    TBackupFile engine;
    engine.setCompressionLevel(clNone);
    engine.setMaxSize(int(MinimumMaxSize));
    // A handler that leaves go as it is lets every volume proceed without a prompt.
    engine.setOnNeedDisk([](QObject*, quint16, bool&) {});
    // 999 incompressible chunks at the smallest volume size; t.999 must end with the continuation
    // record that names volume 1000, which is written as t.000.
    writeFile(path("d/a.dat"), randomBytes(999 * ChunkSize, 7));
    QDir().mkpath(path("v"));
    QDir().mkpath(path("w"));
    ASSERT_TRUE(engine.Backup({path("d/*")}, path("v/t.bck"))) << engine.ErrorCode();
    EXPECT_TRUE(readAll(path("v/t.999")).endsWith(continuationRecord(1000)));
    EXPECT_TRUE(QFile::exists(path("v/t.000")));
    ASSERT_TRUE(engine.Restore(path("v/t.bck"), path("r")));
    EXPECT_EQ(readAll(path("r/a.dat")), readAll(path("d/a.dat")));

    Recorder recorder;
    recorder.attach(engine);
    // 1002 chunks need a volume whose number wraps onto one already written; the backup fails with
    // code 4 and removes every volume from w.
    writeFile(path("e/a.dat"), randomBytes(1002 * ChunkSize, 8));
    EXPECT_FALSE(engine.Backup({path("e/*")}, path("w/t.bck")));
    EXPECT_EQ(recorder.errors, (std::vector<std::pair<int, QString>>{{4, QStringLiteral("Cannot write to archive")}}));
    EXPECT_TRUE(filesUnder(path("w")).isEmpty());
}

TEST_F(Engine, RestoreModes)
{
    const QDateTime stored = someTime(10);
    writeFile(path("d/f.dat"), "new", stored);
    TBackupFile engine;
    ASSERT_TRUE(engine.Backup({path("d/f.dat")}, path("m.bck")));
    // Missing means no file; the others are a file named F.DAT in another case, dated one day
    // before, at, or one day after the stored time.
    enum Target { Missing, Older, Same, Newer };
    struct Case {
        TRestoreMode mode;
        Target target;
        bool written;
    };
    // rmAll always writes, rmNoOverwrite only where no file exists, rmNewer where the file is
    // missing or older, rmExisting only over an existing file, and rmExistingNewer only over an
    // older existing one.
    const Case cases[] = {
        {rmAll, Missing, true},           {rmAll, Newer, true},
        {rmNoOverwrite, Missing, true},   {rmNoOverwrite, Older, false},
        {rmNewer, Missing, true},         {rmNewer, Older, true},
        {rmNewer, Same, false},           {rmNewer, Newer, false},
        {rmExisting, Missing, false},     {rmExisting, Newer, true},
        {rmExistingNewer, Missing, false}, {rmExistingNewer, Older, true},
        {rmExistingNewer, Same, false},   {rmExistingNewer, Newer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " target " << c.target);
        QDir(path("r")).removeRecursively();
        if (c.target != Missing) {
            const QDateTime time = c.target == Older ? stored.addDays(-1) : c.target == Same ? stored : stored.addDays(1);
            writeFile(path("r/F.DAT"), "old", time);
        }
        engine.setRestoreMode(c.mode);
        ASSERT_TRUE(engine.Restore(path("m.bck"), path("r")));
        // FilesDone counts only the files written, so a skipped file gives 0 while Restore still
        // returns true.
        EXPECT_EQ(engine.FilesDone(), c.written ? 1 : 0);
        const QStringList files = filesUnder(path("r"));
        if (c.written) {
            // An existing file of the same name in another case is replaced, never doubled.
            EXPECT_EQ(files, QStringList{c.target == Missing ? QStringLiteral("f.dat") : QStringLiteral("F.DAT")});
            EXPECT_EQ(readAll(path("r") + u'/' + files.value(0)), "new");
        } else {
            EXPECT_EQ(files, c.target == Missing ? QStringList() : QStringList{QStringLiteral("F.DAT")});
        }
    }
}

TEST_F(Engine, RestoreFileEventMayRenameOrSkip)
{
    writeFile(path("d/a.dat"), "a");
    writeFile(path("d/b.dat"), "b");
    TBackupFile engine;
    engine.setSaveFileID(true);
    ASSERT_TRUE(engine.Backup({path("d/*")}, path("e.bck")));
    QStringList seen;
    // The handler may change name, which redirects the file, or clear doRestore, which skips it;
    // time is the stored time in the form fileTimeOf returns.
    engine.setOnRestoreFile([&](QObject*, QString& name, qint32 time, bool& doRestore) {
        seen << QFileInfo(name).fileName();
        EXPECT_EQ(time, fileTimeOf(path("d/a.dat")));
        if (name.endsWith(QLatin1String("a.dat")))
            name = path("elsewhere/renamed.dat");
        else
            doRestore = false;
    });
    ASSERT_TRUE(engine.Restore(path("e.bck"), path("r")));
    // Never raised for the file-ID list, which is never written.
    EXPECT_EQ(seen, QStringList({QStringLiteral("a.dat"), QStringLiteral("b.dat")}));
    EXPECT_EQ(readAll(path("elsewhere/renamed.dat")), "a");
    // a.dat went elsewhere and b.dat was skipped, so the destination folder is never created.
    EXPECT_FALSE(QFile::exists(path("r")));
}

TEST_F(Engine, WhereRestoredFilesLand)
{
    struct Case {
        QByteArray stored;
        bool fullPath;
        const char* expected;   // relative to the destination; empty: refused
    };
    // A drive, a UNC server or a leading separator is dropped and backslashes become folders, and
    // without full path only the last part is kept; under full path a climb by '..' is refused, as
    // is any name ending in a separator, '.' or '..', or holding a zero byte.
    const Case cases[] = {
        {"c:\\data\\bdusers.dat", false, "bdusers.dat"},
        {"c:\\data\\bdusers.dat", true, "data/bdusers.dat"},
        {"/srv/datos/bdusers.dat", false, "bdusers.dat"},
        {"/srv/datos/bdusers.dat", true, "srv/datos/bdusers.dat"},
        {"\\\\server\\share\\bd.dat", true, "server/share/bd.dat"},
        {"c:\\..\\..\\evil.dat", false, "evil.dat"},
        {"c:\\..\\..\\evil.dat", true, ""},
        {"/../../evil.dat", true, ""},
        {"c:\\data\\..", false, ""},
        {"c:\\data\\", false, ""},
        {"c:\\data\\.", true, ""},
        {QByteArray("c:\\bd\0x.dat", 11), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + (c.fullPath ? " full path" : ""));
        QDir(path("out")).removeRecursively();
        const QByteArray archive =
            header({}, 3, 1) + text32(c.stored) + int32(0x48ED5000) + storedSection({"abc"}) + int32(0);
        writeFile(path("case.bck"), archive);
        TBackupFile engine;
        Recorder recorder;
        recorder.attach(engine);
        engine.setRestoreFullPath(c.fullPath);
        const bool restored = engine.Restore(path("case.bck"), path("out/dest"));
        const QString expected = QLatin1String(c.expected);
        // A refused name fails the whole restore, writes nothing under out, and is reported once
        // with code 1.
        EXPECT_EQ(restored, !expected.isEmpty());
        EXPECT_EQ(filesUnder(path("out")),
                  expected.isEmpty() ? QStringList() : QStringList{QStringLiteral("dest/") + expected});
        if (expected.isEmpty()) {
            EXPECT_EQ(recorder.errors, (std::vector<std::pair<int, QString>>{{1, QStringLiteral("Cannot read file")}}));
        }
    }
}

TEST_F(Engine, FoldersOfAFullPathMatchExistingOnesInAnyCase)
{
    // The stored path is all lower case; the existing Data folder and BdUsers.DAT are matched
    // ignoring case and overwritten under their own names.
    writeFile(path("dest/Data/BdUsers.DAT"), "old");
    writeFile(path("case.bck"),
              header({}, 3, 1) + text32("c:\\data\\bdusers.dat") + int32(0x48ED5000) + storedSection({"new"}) + int32(0));
    TBackupFile engine;
    engine.setRestoreFullPath(true);
    ASSERT_TRUE(engine.Restore(path("case.bck"), path("dest")));
    EXPECT_EQ(filesUnder(path("dest")), QStringList{QStringLiteral("Data/BdUsers.DAT")});
    EXPECT_EQ(readAll(path("dest/Data/BdUsers.DAT")), "new");
}

TEST_F(Engine, RestoreWithoutDestinationUsesTheStoredPath)
{
    const QString lower = path("abs/bd.dat").toLower();
    writeFile(path("ABS/Bd.Dat"), "old");
    // The first stored name is the absolute path in lower case; the second is a Windows path.
    writeFile(path("case.bck"), header({}, 3, 2) + text32(lower.toLatin1()) + int32(0x48ED5000) + storedSection({"new"})
                                    + text32("c:\\windows\\bd.dat") + int32(0x48ED5000) + storedSection({"x"}) + int32(0));
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    // The first file lands on the existing file whatever the case of its folders;
    // a Windows path has no place here.
    EXPECT_FALSE(engine.Restore(path("case.bck"), QString()));
    EXPECT_EQ(readAll(path("ABS/Bd.Dat")), "new");
    // One error, for the Windows path, after the first file was already written.
    EXPECT_EQ(recorder.errors.size(), 1u);
}

TEST_F(Engine, TheThreeRaisedFailures)
{
    // A file that exists but cannot be opened while the backup measures.
    QDir().mkpath(path("d"));
    // A bound AF_UNIX socket leaves an entry in d that the mask lists but the backup cannot open;
    // the failure leaves Backup as a thrown FileError, not as false.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(path("d/bdsocket"));
    ASSERT_LT(socketPath.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    writeFile(path("earlier.bck"), "earlier");
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    // The throw still leaves earlier.bck untouched, as checked below.
    EXPECT_THROW(engine.Backup({path("d/*")}, path("earlier.bck")), zel::FileError);
    ::close(fd);
    EXPECT_EQ(readAll(path("earlier.bck")), "earlier");

    // An unreadable header.
    writeFile(path("short.bck"), int32(5) + "ab");
    try {
        // A title length of 5 with only two bytes after it cannot be read, and a header failure is
        // raised as ArchiveError.
        engine.Restore(path("short.bck"), path("r"));
        ADD_FAILURE() << "no failure raised";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot read archive"));
    }
    // An unknown section in a file being skipped.
    writeFile(path("bad.bck"), header({}, 3, 1) + text32("c:\\bd.dat") + int32(0x48ED5000) + QByteArray("EC3", 4));
    // Skipping every file makes the engine walk over the section it does not know, and that
    // failure is raised rather than returned.
    engine.setOnRestoreFile([](QObject*, QString&, qint32, bool& doRestore) { doRestore = false; });
    try {
        engine.Restore(path("bad.bck"), path("r"));
        ADD_FAILURE() << "no failure raised";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid archive type"));
    }
    // The same section in a file being restored is a failure with a code.
    engine.setOnRestoreFile({});
    // Restoring into the same unknown section returns false with code 1 and reports the failure
    // once.
    EXPECT_FALSE(engine.Restore(path("bad.bck"), path("r")));
    EXPECT_EQ(engine.ErrorCode(), 1);
    EXPECT_TRUE(recorder.errors.size() == 1 && recorder.errors[0].first == 1);
}

TEST_F(Engine, WrongKeyFailsWithoutAMessage)
{
    writeFile(path("d/a.dat"), textBytes(30000, 9));
    TBackupFile engine;
    // The key is used when writing; restoring with another key fails with code 6 and reports
    // nothing while a key is set.
    engine.setArchiveKey(QStringLiteral("right key"));
    ASSERT_TRUE(engine.Backup({path("d/*")}, path("k.bck")));
    engine.setArchiveKey(QStringLiteral("wrong key"));
    Recorder recorder;
    recorder.attach(engine);
    EXPECT_FALSE(engine.Restore(path("k.bck"), path("r")));
    EXPECT_EQ(engine.ErrorCode(), 6);
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_FALSE(QFile::exists(path("r/a.dat")));
    // Without a key the same failure is reported.
    engine.setArchiveKey(QString());
    // With no key the same code 6 is reported once, as "Compression error".
    EXPECT_FALSE(engine.Restore(path("k.bck"), path("r")));
    EXPECT_EQ(recorder.errors, (std::vector<std::pair<int, QString>>{{6, QStringLiteral("Compression error")}}));
}

TEST_F(Engine, MissingArchiveGivesFalseAndNothingElse)
{
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    // A missing archive gives false with neither progress nor error events.
    EXPECT_FALSE(engine.Restore(path("missing.bck"), path("r")));
    EXPECT_TRUE(recorder.progress.empty());
    EXPECT_TRUE(recorder.errors.empty());
    // title starts non-empty so the test shows GetArchiveInfo clears it even when the file cannot
    // be opened.
    QByteArray title("x");
    QStringList ids;
    engine.GetArchiveInfo(path("missing.bck"), &ids, title);
    EXPECT_TRUE(title.isEmpty());
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(Engine, ArchiveInfoFailures)
{
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    QByteArray title;
    QStringList ids;
    // A folder named like an archive cannot be read (code 3) and a text file fails the type check
    // (code 5), each reported once.
    QDir().mkpath(path("folder.bck"));
    engine.GetArchiveInfo(path("folder.bck"), &ids, title);
    writeFile(path("garbage.bck"), "not an archive at all");
    engine.GetArchiveInfo(path("garbage.bck"), &ids, title);
    EXPECT_EQ(recorder.errors, (std::vector<std::pair<int, QString>>{{3, QStringLiteral("Cannot read archive")},
                                                                      {5, QStringLiteral("Invalid archive type")}}));
}

TEST_F(Engine, FileThatShrinksWhileStoredFails)
{
    writeFile(path("d/a.dat"), randomBytes(40 * ChunkSize, 10));
    writeFile(path("earlier.bck"), "earlier");
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    engine.setThreadCount(1);
    // Every file event shrinks a.dat to ten chunks and five bytes, below the size measured at the
    // start, so reading the rest fails with code 1.
    recorder.keepGoing = [&](const Recorder::Progress& p) {
        if (!p.file.isEmpty())
            QFile::resize(path("d/a.dat"), 10 * ChunkSize + 5);
        return true;
    };
    EXPECT_FALSE(engine.Backup({path("d/*")}, path("earlier.bck")));
    EXPECT_EQ(recorder.errors, (std::vector<std::pair<int, QString>>{{1, QStringLiteral("Cannot read file")}}));
    EXPECT_EQ(readAll(path("earlier.bck")), "earlier");
}

TEST_F(Engine, FullDiskFailsAndKeepsTheEarlierArchive)
{
    writeFile(path("d/a.dat"), randomBytes(300000, 11));
    writeFile(path("earlier.bck"), "earlier");
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    {
        // Under this limit the archive cannot be completed: code 4, no partial file beside
        // earlier.bck, and earlier.bck unchanged.
        FileSizeLimit limit(100000);
        EXPECT_FALSE(engine.Backup({path("d/*")}, path("earlier.bck")));
    }
    EXPECT_EQ(recorder.errors, (std::vector<std::pair<int, QString>>{{4, QStringLiteral("Cannot write to archive")}}));
    EXPECT_EQ(filesUnder(tmp_.path()), QStringList({QStringLiteral("d/a.dat"), QStringLiteral("earlier.bck")}));
    EXPECT_EQ(readAll(path("earlier.bck")), "earlier");

    // A restore that cannot write leaves the old file.
    ASSERT_TRUE(engine.Backup({path("d/*")}, path("ok.bck")));
    writeFile(path("r/a.dat"), "old");
    recorder.errors.clear();
    {
        FileSizeLimit limit(100000);
        // A restore that hits the limit reports code 1 and keeps the old r/a.dat.
        EXPECT_FALSE(engine.Restore(path("ok.bck"), path("r")));
    }
    EXPECT_EQ(recorder.errors, (std::vector<std::pair<int, QString>>{{1, QStringLiteral("Cannot read file")}}));
    EXPECT_EQ(filesUnder(path("r")), QStringList{QStringLiteral("a.dat")});
    EXPECT_EQ(readAll(path("r/a.dat")), "old");
}

TEST_F(Engine, TruncatedArchiveKeepsFilesRestoredBeforeAndTheOneBeingWritten)
{
    writeFile(path("d/a.dat"), "first");
    writeFile(path("d/b.dat"), randomBytes(3 * ChunkSize, 12));
    TBackupFile engine;
    ASSERT_TRUE(engine.Backup({path("d/a.dat"), path("d/b.dat")}, path("t.bck")));
    QByteArray archive = readAll(path("t.bck"));
    // Chopping the last ChunkSize bytes cuts into b.dat's chunks, so a.dat restores in full while
    // b.dat fails and keeps its old contents.
    archive.chop(ChunkSize);
    writeFile(path("t.bck"), archive);
    writeFile(path("r/b.dat"), "old b");
    Recorder recorder;
    recorder.attach(engine);
    EXPECT_FALSE(engine.Restore(path("t.bck"), path("r")));
    EXPECT_EQ(recorder.errors, (std::vector<std::pair<int, QString>>{{1, QStringLiteral("Cannot read file")}}));
    EXPECT_EQ(readAll(path("r/a.dat")), "first");
    EXPECT_EQ(readAll(path("r/b.dat")), "old b");
}

TEST_F(Engine, MasksListEachFileOnceAndNeverTheArchive)
{
    // Mixed-case names: masks match ignoring case, and the restored names come out in lower case.
    writeFile(path("Datos/BdA.dat"), "a");
    writeFile(path("Datos/bdb.DAT"), "b");
    writeFile(path("Datos/other.txt"), "o");
    writeFile(path("Datos/sub/BdC.dat"), "c");
    writeFile(path("Datos/sub/deeper/bdd.dat"), "d");
    struct Case {
        const char* label;
        QStringList masks;
        QStringList names;   // file names restored
    };
    const QString datos = path("Datos");
    const QString lowerDatos = path("datos");   // the folder in another case
    // Overlapping masks store each file once, " /s" after a mask takes sub-folders, restored flat
    // without full path, and "*" never takes the archive being written in the same folder.
    const Case cases[] = {
        {"one mask", {datos + QStringLiteral("/bd*.*")}, {QStringLiteral("bda.dat"), QStringLiteral("bdb.dat")}},
        {"two masks matching the same files", {datos + QStringLiteral("/*.dat"), datos + QStringLiteral("/BD*.DAT")},
         {QStringLiteral("bda.dat"), QStringLiteral("bdb.dat")}},
        {"folder in another case", {lowerDatos + QStringLiteral("/bda.dat")}, {QStringLiteral("bda.dat")}},
        {"sub-folders", {datos + QStringLiteral("/*.dat /s")},
         {QStringLiteral("bda.dat"), QStringLiteral("bdb.dat"), QStringLiteral("bdc.dat"), QStringLiteral("bdd.dat")}},
        {"the archive itself", {datos + QStringLiteral("/*")},
         {QStringLiteral("bda.dat"), QStringLiteral("bdb.dat"), QStringLiteral("other.txt")}},
        {"nothing", {datos + QStringLiteral("/*.none"), path("nofolder/*")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(path("r")).removeRecursively();
        TBackupFile engine;
        // The archive goes into the folder being backed up, so each case also checks that it is
        // left out.
        ASSERT_TRUE(engine.Backup(c.masks, datos + QStringLiteral("/Self.bck")));
        ASSERT_TRUE(engine.Restore(datos + QStringLiteral("/Self.bck"), path("r")));
        EXPECT_EQ(engine.FileCount(), c.names.size());
        EXPECT_EQ(filesUnder(path("r")), c.names);
        // Removed so the next case's "*" mask cannot meet an earlier archive.
        QFile::remove(datos + QStringLiteral("/Self.bck"));
    }
}

TEST_F(Engine, NamesOutsideTheCodePage)
{
    // Accented Latin names are stored in Windows-1252 and restored as they were.
    writeFile(path(QString::fromUtf8("d/bda\u00f1o.dat")), "a");
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    ASSERT_TRUE(engine.Backup({path("d/*")}, path("n.bck")));
    ASSERT_TRUE(engine.Restore(path("n.bck"), path("r")));
    EXPECT_EQ(filesUnder(path("r")), QStringList{QString::fromUtf8("bda\u00f1o.dat")});
    // A name the code page cannot hold could not be restored: the backup fails.
    writeFile(path(QString::fromUtf8("d/bd\u65e5\u672c.dat")), "b");
    // The backup with a name outside the code page fails with code 1 and keeps the earlier n.bck,
    // which still restores only the accented file.
    EXPECT_FALSE(engine.Backup({path("d/*")}, path("n.bck")));
    EXPECT_EQ(recorder.errors, (std::vector<std::pair<int, QString>>{{1, QStringLiteral("Cannot read file")}}));
    ASSERT_TRUE(engine.Restore(path("n.bck"), path("r2")));
    EXPECT_EQ(filesUnder(path("r2")), QStringList{QString::fromUtf8("bda\u00f1o.dat")});
}

TEST_F(Engine, IncrementalStoresChangedFilesAndClearsTheirAttribute)
{
    writeFile(path("d/a.dat"), "a", someTime());
    writeFile(path("d/b.dat"), "b", someTime());
    writeFile(path("d/c.dat"), "c", someTime());
    ::chmod(QFile::encodeName(path("d/b.dat")).constData(), 0640);
    // With its attribute already cleared a.dat is left out of the incremental backup, which stores
    // two files.
    ASSERT_TRUE(clearArchiveAttribute(path("d/a.dat")));
    TBackupFile engine;
    engine.setBackupMode(bmIncremental);
    EXPECT_TRUE(engine.SetArchiveFlag());
    engine.setBackupMode(bmAll);
    EXPECT_TRUE(engine.SetArchiveFlag());
    engine.setBackupMode(bmIncremental);
    ASSERT_TRUE(engine.Backup({path("d/*")}, path("i.bck")));
    EXPECT_EQ(engine.FileCount(), 2);
    for (const char* name : {"d/a.dat", "d/b.dat", "d/c.dat"})
        EXPECT_FALSE(hasArchiveAttribute(path(name))) << name;
    // Other attributes and times stay as they were.
    EXPECT_EQ(QFileInfo(path("d/b.dat")).lastModified(), someTime());
    EXPECT_EQ(QFileInfo(path("d/b.dat")).permissions() & 0x0FFF,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    // A changed file is stored again; the others are not.
    writeFile(path("d/c.dat"), "changed");
    ASSERT_TRUE(engine.Backup({path("d/*")}, path("i2.bck")));
    EXPECT_EQ(engine.FileCount(), 1);
    // A failed backup clears nothing.
    writeFile(path("d/a.dat"), "changed too");
    // Any file event stops the backup, so it fails after a.dat is begun and a.dat keeps its
    // attribute.
    engine.setOnProgress([](QObject*, const QString& file, TPercentage, bool& go) { go = file.isEmpty(); });
    EXPECT_FALSE(engine.Backup({path("d/*")}, path("i3.bck")));
    EXPECT_TRUE(hasArchiveAttribute(path("d/a.dat")));
}

TEST_F(Engine, StreamsInsteadOfFiles)
{
    writeFile(path("d/a.dat"), textBytes(50000, 13));
    writeFile(path("d/b.dat"), randomBytes(20000, 13));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TBackupFile engine;
    // With a target stream set, the name ":STREAM" makes Backup write into the buffer;
    // setSourceStream later does the same for reading.
    engine.setTargetStream(&buffer);
    engine.setSaveFileID(true);
    engine.setBackupTitle("stream");
    ASSERT_TRUE(engine.Backup({path("d/*")}, QStringLiteral(":STREAM")));
    // Rewound before each read, since the header read and the restore both take the buffer from
    // where it stands.
    buffer.seek(0);
    engine.setSourceStream(&buffer);
    QByteArray title;
    QStringList ids;
    engine.GetArchiveInfo(QStringLiteral(":STREAM"), &ids, title);
    EXPECT_EQ(title, "stream");
    EXPECT_EQ(ids.size(), 2);
    buffer.seek(0);
    ASSERT_TRUE(engine.Restore(QStringLiteral(":STREAM"), path("r")));
    EXPECT_EQ(readAll(path("r/a.dat")), readAll(path("d/a.dat")));
    EXPECT_EQ(readAll(path("r/b.dat")), readAll(path("d/b.dat")));
}

TEST_F(Engine, ZeroTotalWithChunksStillRestores)
{
    // The header's total is 0 while the file holds ChunkSize + 1 stored bytes; the restore still
    // writes all of them, and every progress event gives 100.
    writeFile(path("z.bck"), header({}, 0, 1) + text32("c:\\bd.dat") + int32(0x48ED5000)
                                 + storedSection({QByteArray(ChunkSize, 'a'), "b"}) + int32(0));
    TBackupFile engine;
    Recorder recorder;
    recorder.attach(engine);
    ASSERT_TRUE(engine.Restore(path("z.bck"), path("r")));
    EXPECT_EQ(readAll(path("r/bd.dat")), QByteArray(ChunkSize, 'a') + "b");
    for (const auto& event : recorder.progress)
        EXPECT_EQ(event.percent, 100);
}

} // namespace
