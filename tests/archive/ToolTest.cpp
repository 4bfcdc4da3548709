// The archive commands of zeltool, run as a user runs them (not on a terminal).

#include "archive/FileTime.h"
#include "tests/archive/ArchiveFixture.h"

#include <QProcess>

using namespace archive_test;

namespace {

// The result of one zeltool run; code stays -1 unless set from the finished process.
struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

class Tool : public ::testing::Test {
protected:
    QString path(const char* name) const { return tmp_.filePath(QLatin1String(name)); }
    // Runs zeltool from the folder named by ZEL_BIN with the null device as standard input, so no
    // prompt can wait on a reader; a run over 60 seconds fails the test, but its code and output
    // are still returned.
    ToolRun zeltool(const QStringList& args)
    {
        QProcess process;
        process.setProgram(QDir(qEnvironmentVariable("ZEL_BIN")).filePath(QStringLiteral("zeltool")));
        process.setArguments(args);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        EXPECT_TRUE(process.waitForFinished(60000)) << args.join(u' ').toStdString();
        // Both output streams are decoded with the local 8-bit encoding.
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }
    ScratchDir tmp_;
};

TEST_F(Tool, BackupInfoVerifyRestore)
{
    // The binary is found only through ZEL_BIN, so the test stops at once without it.
    ASSERT_FALSE(qEnvironmentVariable("ZEL_BIN").isEmpty());
    writeFile(path("src/BdA.dat"), randomBytes(70000, 1), someTime());
    writeFile(path("src/BdB.dat"), textBytes(50000, 2), someTime(2));
    // With the out folder not yet made, this backup must fail with code 1, the failure code, not
    // the misuse code 2.
    const ToolRun backup = zeltool({QStringLiteral("backup"), path("out/copy.bck"), path("src/*.dat"), QStringLiteral("--file-id"),
                                QStringLiteral("--title-hex"), QStringLiteral("00ff41"), QStringLiteral("--max-size"),
                                QStringLiteral("40000"), QStringLiteral("--level"), QStringLiteral("default")});
    EXPECT_EQ(backup.code, 1) << "the folder of the archive does not exist";
    QDir().mkpath(path("out"));
    const QStringList backupArgs = {QStringLiteral("backup"), path("out/copy.bck"), path("src/*.dat"),
                                    QStringLiteral("--file-id"), QStringLiteral("--title-hex"), QStringLiteral("00ff41"),
                                    QStringLiteral("--max-size"), QStringLiteral("40000")};
    // The same backup once out exists; 120000 bytes of sources at a 40000-byte maximum are
    // expected to reach a third volume, copy.003.
    const ToolRun made = zeltool(backupArgs);
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("out/copy.003")));

    // info must print the title as spaced hex bytes, the file count, the stored lower-case path
    // and the 50000-byte size of BdB.dat.
    const ToolRun info = zeltool({QStringLiteral("info"), path("out/copy.bck")});
    EXPECT_EQ(info.code, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("Title: 00 ff 41\n"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("Total size: ")));
    EXPECT_TRUE(info.out.contains(QStringLiteral("File count: 2\n")));
    EXPECT_TRUE(info.out.contains(path("src/bda.dat").toLower()));
    EXPECT_TRUE(info.out.contains(QStringLiteral("=50000")));

    const ToolRun verify = zeltool({QStringLiteral("verify"), path("out/copy.bck")});
    EXPECT_EQ(verify.code, 0) << verify.err.toStdString();
    // A sound archive verifies with code 0 and says so on standard output.
    EXPECT_TRUE(verify.out.contains(QStringLiteral("sound")));

    // Restored names are lower case, so r/bda.dat holds BdA.dat's bytes and r/bdb.dat gets
    // BdB.dat's time.
    const ToolRun restore = zeltool({QStringLiteral("restore"), path("out/copy.bck"), path("r")});
    ASSERT_EQ(restore.code, 0) << restore.err.toStdString();
    EXPECT_EQ(readAll(path("r/bda.dat")), readAll(path("src/BdA.dat")));
    EXPECT_EQ(QFileInfo(path("r/bdb.dat")).lastModified(), someTime(2));

    // Modes: nothing is overwritten.
    writeFile(path("r/bda.dat"), "mine");
    // In nooverwrite mode the restore still exits 0 while leaving the file written just before as
    // it was.
    ASSERT_EQ(zeltool({QStringLiteral("restore"), path("out/copy.bck"), path("r"), QStringLiteral("--mode"),
                       QStringLiteral("nooverwrite")})
                  .code,
              0);
    EXPECT_EQ(readAll(path("r/bda.dat")), "mine");

    // A missing volume, and damage: failures with their reasons.
    QFile::rename(path("out/copy.002"), path("out/aside"));
    // With copy.002 moved aside, restore fails with code 1 and names the missing file, and verify
    // names volume 2.
    const ToolRun missing = zeltool({QStringLiteral("restore"), path("out/copy.bck"), path("r2")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("copy.002 is missing"))) << missing.err.toStdString();
    const ToolRun verifyMissing = zeltool({QStringLiteral("verify"), path("out/copy.bck")});
    EXPECT_EQ(verifyMissing.code, 1);
    EXPECT_TRUE(verifyMissing.err.contains(QStringLiteral("volume 2"))) << verifyMissing.err.toStdString();
    // The volume is put back before it is damaged, so verify meets corrupt data rather than a
    // missing file.
    QFile::rename(path("out/aside"), path("out/copy.002"));
    // XOR with 0x55 always changes the byte, so the volume written back differs at offset 5.
    QByteArray bytes = readAll(path("out/copy.002"));
    bytes[5] = char(bytes[5] ^ 0x55);   // the first chunk length
    writeFile(path("out/copy.002"), bytes);
    const ToolRun damaged = zeltool({QStringLiteral("verify"), path("out/copy.bck")});
    EXPECT_EQ(damaged.code, 1);
    // For damage, the volume number is followed by a reason in parentheses.
    EXPECT_TRUE(damaged.err.contains(QStringLiteral("volume 2 ("))) << damaged.err.toStdString();
}

// A keyed archive opens only with its key, and misuse of the command line exits with 2.
TEST_F(Tool, KeysAndBadUsage)
{
    writeFile(path("src/bd.dat"), textBytes(30000, 3));
    ASSERT_EQ(zeltool({QStringLiteral("backup"), path("k.bck"), path("src/*"), QStringLiteral("--key"),
                       QStringLiteral("clave")})
                  .code,
              0);
    // A restore with a key other than the one used for the backup fails with code 1 and says the
    // key is wrong.
    const ToolRun wrong = zeltool({QStringLiteral("restore"), path("k.bck"), path("r"), QStringLiteral("--key"),
                               QStringLiteral("otra")});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("key is wrong"))) << wrong.err.toStdString();
    EXPECT_EQ(zeltool({QStringLiteral("restore"), path("k.bck"), path("r"), QStringLiteral("--key"),
                       QStringLiteral("clave")})
                  .code,
              0);
    EXPECT_EQ(zeltool({QStringLiteral("verify"), path("k.bck"), QStringLiteral("--key"), QStringLiteral("clave")}).code, 0);

    // Each list must be rejected as misuse, code 2: a backup without sources, level 9, a maximum
    // size of 1000, title hex xyz, key k, mode some, and info with no archive.
    const QStringList bad[] = {
        {QStringLiteral("backup"), path("x.bck")},
        {QStringLiteral("backup"), path("x.bck"), path("src/*"), QStringLiteral("--level"), QStringLiteral("9")},
        {QStringLiteral("backup"), path("x.bck"), path("src/*"), QStringLiteral("--max-size"), QStringLiteral("1000")},
        {QStringLiteral("backup"), path("x.bck"), path("src/*"), QStringLiteral("--title-hex"), QStringLiteral("xyz")},
        {QStringLiteral("backup"), path("x.bck"), path("src/*"), QStringLiteral("--key"), QStringLiteral("k")},
        {QStringLiteral("restore"), path("k.bck"), path("r"), QStringLiteral("--mode"), QStringLiteral("some")},
        {QStringLiteral("info")},
    };
    for (const QStringList& args : bad)
        EXPECT_EQ(zeltool(args).code, 2) << args.join(u' ').toStdString();
    // None of the rejected backups may leave x.bck behind.
    EXPECT_FALSE(QFile::exists(path("x.bck")));
    // A plain data file given as the archive is a failure, code 1, not misuse.
    const ToolRun notArchive = zeltool({QStringLiteral("restore"), path("src/bd.dat"), path("r")});
    EXPECT_EQ(notArchive.code, 1);
}

} // namespace
