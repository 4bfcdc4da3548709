// The Debian packages: they build from the built programs, hold what an
// installation needs, run from an unpacked root, and pass the checkers
// Debian's tools offer. Nothing is installed on this machine.
#include "tests/server/ServerProcess.h"

#include "engine/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <iostream>
#include <memory>

namespace {

using zeltest::freePort;
using zeltest::kAdmin;
using zeltest::kAdminPassword;

// Holds a program's end: status stays -1 when the program did not end in time or crashed, so only
// a normal exit yields a real exit code; out holds the merged output, or a note naming the
// program.
struct Finished {
    int status = -1;
    QString out;
};

// Runs a program to its end; stdout and stderr together.
Finished run(const QString& program, const QStringList& args, const QString& folder = {}, int limitMs = 600000)
{
    QProcess process;
    // With merged channels, a tool's error text lands in out beside its regular output, so every
    // failure message below can print it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, args);
    Finished result;
    // The default limit of 600000 ms is ten minutes; on timeout the process is killed and reaped
    // before returning, and status keeps its -1.
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        result.out = QStringLiteral("%1 did not end").arg(program);
        return result;
    }
    result.out = QString::fromUtf8(process.readAll());
    // A crash maps to -1 so that its exit code, which may read 0, can never pass for success.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

bool has(const char* program)
{
    // A program counts as present when it is found on the PATH.
    return !QStandardPaths::findExecutable(QLatin1String(program)).isEmpty();
}

class Packages : public ::testing::Test {
protected:
    // Once for every suite of the program: the packages are built and unpacked once.
    static void SetUpTestSuite()
    {
        // A set work_ means the packages were already built; when a tool is missing, work_ stays
        // null and SetUp skips every test instead.
        if (work_ || !has("dpkg-deb") || !has("cpack"))
            return;
        work_ = std::make_unique<QTemporaryDir>();
        // ZEL_BUILD_DIR is joined to the literal at compile time, so the CPack configuration of
        // the build tree is used.
        const Finished built = run(QStringLiteral("cpack"),
                              {QStringLiteral("--config"), QStringLiteral(ZEL_BUILD_DIR "/CPackConfig.cmake"),
                               QStringLiteral("-B"), work_->filePath(QStringLiteral("out"))});
        cpackOutput_ = built.out;
        const QDir out(work_->filePath(QStringLiteral("out")));
        for (const QString& deb : out.entryList({QStringLiteral("*.deb")}, QDir::Files))
            debs_ << out.filePath(deb);
        root_ = work_->filePath(QStringLiteral("root"));
        // Every package is extracted into the same root, which ends up holding both installations
        // side by side.
        for (const QString& deb : debs_)
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root_});
        // The units are verified in the unpacked root, which needs the
        // system's targets (sysinit.target, ...) that every service starts after.
        const QDir units(root_ + QStringLiteral("/lib/systemd/system"));
        const QDir system(QStringLiteral("/lib/systemd/system"));
        // Each host target unit is copied into the root's unit folder; QFile::copy does not
        // overwrite, so a file of the same name already unpacked there stays.
        for (const QString& target : system.entryList({QStringLiteral("*.target")}, QDir::Files | QDir::System))
            QFile::copy(system.filePath(target), units.filePath(target));
    }

    void SetUp() override
    {
        if (!work_)
            GTEST_SKIP() << "dpkg-deb or cpack is missing";
        // Exactly two packages, the console's and the server's, are expected; on any other count
        // the cpack output shows why.
        ASSERT_EQ(debs_.size(), 2) << cpackOutput_.toStdString();
    }

    // Package files are named name_version_arch.deb, so the name is matched with its underscore:
    // "zel-server" cannot match a longer name that starts the same. An empty result makes the
    // dpkg-deb call below fail with its own message.
    static QString deb(const char* package)
    {
        for (const QString& deb : debs_)
            if (QFileInfo(deb).fileName().startsWith(QLatin1String(package) + u'_'))
                return deb;
        return {};
    }
    // The path must start with "/", since it is appended to the root as it stands.
    static QString unpacked(const QString& path) { return root_ + path; }

    static std::unique_ptr<QTemporaryDir> work_;
    static QString cpackOutput_;
    static QStringList debs_;
    static QString root_;
};

std::unique_ptr<QTemporaryDir> Packages::work_;
QString Packages::cpackOutput_;
QStringList Packages::debs_;
QString Packages::root_;

struct Contents {
    const char* package;
    QStringList paths;
};

TEST_F(Packages, ListWhatAnInstallationNeeds)
{
    // Paths are written as dpkg-deb --contents prints them: a "./" prefix, a trailing "/" on
    // folders, and "name -> target" for symbolic links.
    const Contents expected[] = {
        {"adminempleadoszel",
         {QStringLiteral("./usr/lib/adminempleadoszel/AdminEmpleadosZel"),
          QStringLiteral("./usr/lib/adminempleadoszel/AdminEmpleadosZel_eng.dat"),
          QStringLiteral("./usr/lib/adminempleadoszel/AdminEmpleadosZel.help/"),
          QStringLiteral("./usr/bin/AdminEmpleadosZel -> ../lib/adminempleadoszel/AdminEmpleadosZel"),
          QStringLiteral("./usr/share/applications/example.zel_employees.adminempleadoszel.desktop"),
          QStringLiteral("./usr/share/metainfo/example.zel_employees.adminempleadoszel.metainfo.xml"),
          QStringLiteral("./usr/share/icons/hicolor/48x48/apps/adminempleadoszel.png"),
          QStringLiteral("./usr/share/icons/hicolor/256x256/apps/adminempleadoszel.png"),
          QStringLiteral("./usr/share/icons/hicolor/scalable/apps/adminempleadoszel.svg"),
          QStringLiteral("./usr/share/man/man1/AdminEmpleadosZel.1.gz"),
          QStringLiteral("./usr/share/doc/adminempleadoszel/copyright")}},
        {"zel-server",
         {QStringLiteral("./usr/sbin/Dbsrvr_ZELEmployeesMU_Eng"), QStringLiteral("./usr/bin/zeltool"),
          QStringLiteral("./lib/systemd/system/zel-server.service"),
          QStringLiteral("./lib/systemd/system/zel-backup.service"),
          QStringLiteral("./lib/systemd/system/zel-backup.timer"),
          QStringLiteral("./usr/share/man/man1/zeltool.1.gz"),
          QStringLiteral("./usr/share/man/man8/Dbsrvr_ZELEmployeesMU_Eng.8.gz"),
          QStringLiteral("./usr/share/doc/zel-server/copyright")}},
    };
    for (const Contents& c : expected) {
        SCOPED_TRACE(c.package);
        const Finished listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb(c.package)});
        ASSERT_EQ(listed.status, 0) << listed.out.toStdString();
        QStringList names;
        for (const QString& line : listed.out.split(u'\n', Qt::SkipEmptyParts))
            names << line.mid(line.indexOf(QLatin1String(" ./")) + 1);
        for (const QString& path : c.paths)
            EXPECT_TRUE(names.contains(path)) << path.toStdString() << " is not in\n" << listed.out.toStdString();
        // Nothing of a build or a demo slips in.
        EXPECT_FALSE(listed.out.contains(QLatin1String("/Datos"))) << listed.out.toStdString();
        // The whole listing is searched, so any path that merely contains these words fails as
        // well.
        EXPECT_FALSE(listed.out.contains(QLatin1String("zelshot")) || listed.out.contains(QLatin1String("zeltour")));
    }
    // The server's package knows its user and the first installation; the console's needs none.
    const Finished control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), deb("zel-server")});
    // dpkg-deb --info names the control scripts among its members; both are looked for as plain
    // text.
    EXPECT_TRUE(control.out.contains(QLatin1String("postinst")) && control.out.contains(QLatin1String("postrm")))
        << control.out.toStdString();
    EXPECT_TRUE(control.out.contains(QLatin1String("Depends:")) && control.out.contains(QLatin1String("libqt6core6")))
        << control.out.toStdString();
}

// zeltool init and the server from the unpacked packages: an installation
// the server serves a login from, on loopback ports picked here.
TEST_F(Packages, UnpackedServerServesTheFirstLogin)
{
    // The installation goes inside the unpacked root, so nothing under the machine's own /var/lib
    // is touched.
    const QString installation = unpacked(QStringLiteral("/var/lib/zel-server"));
    const uint16_t port = freePort();
    const uint16_t adminPort = freePort();
    const Finished init = run(unpacked(QStringLiteral("/usr/bin/zeltool")),
                         {QStringLiteral("init"), installation, QStringLiteral("--port"), QString::number(port),
                          QStringLiteral("--admin-port"), QString::number(adminPort)});
    ASSERT_EQ(init.status, 0) << init.out.toStdString();

    QProcess server;
    server.setWorkingDirectory(installation + QStringLiteral("/DbServer"));
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    // Run in the child before exec: if the test process dies, the kernel sends the server SIGTERM,
    // so no server outlives the run.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server.start(unpacked(QStringLiteral("/usr/sbin/Dbsrvr_ZELEmployeesMU_Eng")), {});
    ASSERT_TRUE(server.waitForStarted());
    zel::RemoteSession session;
    session.RemoteAddress = QStringLiteral("127.0.0.1");
    session.RemotePort = adminPort;
    session.RemoteUser = kAdmin;
    session.RemotePassword = kAdminPassword;
    session.RemoteTimeout = 20;
    session.RemoteEncryption = true;
    // A failed Open is retried while the server is still running; a server that has stopped also
    // ends the wait rather than letting it run on.
    const bool opened = zeltest::waitUntil([&] {
        try {
            session.Open();
            return true;
        } catch (const zel::EngineError&) {
            return server.state() != QProcess::Running;
        }
    });
    // A freshly initialised installation has no other session connected.
    EXPECT_TRUE(opened && session.GetRemoteConnectedSessionCount() == 0);
    session.Close();
    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(installation + QStringLiteral("/DbServer/Dbsrvr_ZELEmployeesMU_Eng.state")));
}

struct Checker {
    const char* name;
    const char* program;
    QStringList args;  // "@" stands for the unpacked root
    bool quiet;        // any output is a complaint
};

// Googletest prints the parameter through this, by its name rather than as raw bytes.
void PrintTo(const Checker& checker, std::ostream* out)
{
    *out << checker.name;
}

// Through Packages, the suite shares the single build and unpack, and its SetUp skips it when the
// tools are missing.
class PackageCheckers : public Packages, public ::testing::WithParamInterface<Checker> {};

TEST_P(PackageCheckers, Accept)
{
    const Checker& checker = GetParam();
    if (!has(checker.program))
        GTEST_SKIP() << checker.program << " is missing";
    QStringList args;
    for (const QString& arg : checker.args)
        args << QString(arg).replace(u'@', root_);
    const Finished checked = run(QLatin1String(checker.program), args);
    EXPECT_EQ(checked.status, 0) << checked.out.toStdString();
    // A quiet checker fails on any output beyond whitespace; for the others, the output is only
    // printed, and the exit status alone decides.
    if (checker.quiet)
        EXPECT_EQ(checked.out.trimmed().toStdString(), "");
    else if (!checked.out.trimmed().isEmpty())
        std::cout << checker.name << ":\n" << checked.out.toStdString() << '\n';
}

INSTANTIATE_TEST_SUITE_P(
    Debian, PackageCheckers,
    ::testing::Values(
        Checker{"Units", "systemd-analyze",
                {QStringLiteral("verify"), QStringLiteral("--root=@"), QStringLiteral("--man=no"),
                 QStringLiteral("@/lib/systemd/system/zel-server.service"),
                 QStringLiteral("@/lib/systemd/system/zel-backup.service"),
                 QStringLiteral("@/lib/systemd/system/zel-backup.timer")},
                true},
        Checker{"DesktopEntry", "desktop-file-validate",
                {QStringLiteral("@/usr/share/applications/example.zel_employees.adminempleadoszel.desktop")},
                true},
        Checker{"Metainfo", "appstreamcli",
                {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
                 QStringLiteral("@/usr/share/metainfo/example.zel_employees.adminempleadoszel.metainfo.xml")},
                false}),
    [](const auto& info) { return std::string(info.param.name); });

// Lintian: errors fail; warnings are printed for whoever reads the run.
TEST_F(Packages, LintianFindsNoErrors)
{
    if (!has("lintian"))
        GTEST_SKIP() << "lintian is missing";
    // Both packages go to a single lintian call; --allow-root lets it run in a root container.
    const Finished checked = run(QStringLiteral("lintian"), QStringList{QStringLiteral("--allow-root")} + debs_);
    std::cout << "lintian:\n" << checked.out.toStdString() << '\n';
    // Only lines starting "E: " fail the test; the warnings were already printed above for whoever
    // reads the run.
    for (const QString& line : checked.out.split(u'\n'))
        EXPECT_FALSE(line.startsWith(QLatin1String("E: "))) << line.toStdString();
    // Lintian's exit status is not required to be 0; only a run that timed out or crashed,
    // reported by run as -1, fails here.
    EXPECT_NE(checked.status, -1) << "lintian did not end";
}

} // namespace
