// The structure check of a large data folder against its two floors.
//
//   structure_bench [--size MB] [--runs N]
//
// Lays out a demo installation of about MB megabytes (default 200) with
// `zeltool demo --size MB --foreign-locale --old-format`: every table in the
// older format and in a foreign locale, the shared and employee tables below
// their targets (--users-v1 --below-targets). Each round starts from a fresh
// copy of that folder and times, after a sync each:
//
//   check      : zeltool check (format upgrade, locale rebuild, change steps,
//                safety copy, leftovers), as a child process;
//   copy       : cp -r of the data folder;
//   restructure: the engine's own restructure of every table to the current
//                locale, in one loop in this process (one rewrite of each file).
//
// Figures are the best of N rounds (default 1), with the time per GB of data
// and the peak memory (maximum resident set) of the check and of this
// process's restructure, to compare sizes. Goal: check <= 3 x
// (restructure + copy); the time per GB and the peak memory do not grow with
// the size.

#include "engine/LocalTable.h"
#include "engine/Session.h"
#include "engine/TablesPassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

QTextStream out(stdout);

// Runs a child with its output to /dev/null; peakKb, when given, receives its
// own maximum resident set.
double runChild(const QString& program, const QStringList& args, bool* ok, long* peakKb = nullptr)
{
    ::sync();
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    const bool reaped = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0
                        && ::wait4(pid, &status, 0, &usage) == pid;
    const double seconds = timer.nsecsElapsed() / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    *ok = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (peakKb)
        *peakKb = reaped ? usage.ru_maxrss : 0;
    if (!*ok)
        out << program << ' ' << args.join(QLatin1Char(' ')) << " failed (" << (reaped ? WEXITSTATUS(status) : -1) << ")\n";
    return seconds;
}

bool copyFolder(const QString& from, const QString& to)
{
    bool ok = false;
    QDir(to).removeRecursively();
    runChild(QStringLiteral("cp"), {QStringLiteral("-r"), from, to}, &ok);
    return ok;
}

double restructureAll(const QString& folder, bool* ok)
{
    ::sync();
    zel::Session session(QStringLiteral("Bench"));
    session.addPassword(zel::tablesPassword());
    QElapsedTimer timer;
    timer.start();
    *ok = true;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.dat")}, QDir::Files)) {
        try {
            zel::LocalTable table(session);
            table.setTableName(QDir(folder).filePath(file));
            zel::TableProperties properties = table.properties();
            properties.localeId = 1033;
            table.loadDefinitions();
            table.restructure(properties, false);
        } catch (const std::exception& error) {
            out << file << ": " << error.what() << '\n';
            *ok = false;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int sizeMb = 200;
    int runs = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--size"))
            sizeMb = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    const QString zeltool = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/zeltool"));
    QTemporaryDir work;
    const QString pristine = QDir(work.path()).filePath(QStringLiteral("pristine"));
    bool ok = false;
    out << "Laying out " << sizeMb << " MB of demo data (older format, foreign locale)..." << Qt::endl;
    runChild(zeltool,
             {QStringLiteral("demo"), pristine, QStringLiteral("--size"), QString::number(sizeMb),
              QStringLiteral("--foreign-locale"), QStringLiteral("--old-format"), QStringLiteral("--users-v1"),
              QStringLiteral("--below-targets")},
             &ok);
    if (!ok)
        return 1;
    qint64 bytes = 0;
    for (const QFileInfo& info : QDir(QDir(pristine).filePath(QStringLiteral("Datos"))).entryInfoList(QDir::Files))
        bytes += info.size();

    const QString install = QDir(work.path()).filePath(QStringLiteral("install"));
    const QString data = QDir(install).filePath(QStringLiteral("Datos"));
    constexpr double none = std::numeric_limits<double>::max();
    double check = none, copy = none, restructure = none;
    long checkPeakKb = 0;
    for (int round = 0; round < runs; ++round) {
        if (!copyFolder(pristine, install))
            return 1;
        long peakKb = 0;
        check = std::min(check, runChild(zeltool, {QStringLiteral("check"), install, QStringLiteral("--locale"),
                                                   QStringLiteral("1033")},
                                         &ok, &peakKb));
        checkPeakKb = std::max(checkPeakKb, peakKb);
        if (!ok)
            return 1;
        const QString copied = QDir(work.path()).filePath(QStringLiteral("copied"));
        QDir(copied).removeRecursively();
        copy = std::min(copy, runChild(QStringLiteral("cp"), {QStringLiteral("-r"), data, copied}, &ok));
        QDir(copied).removeRecursively();
        if (!ok || !copyFolder(pristine, install))
            return 1;
        restructure = std::min(restructure, restructureAll(data, &ok));
        if (!ok)
            return 1;
    }
    const double floor = restructure + copy;
    out << "data folder      : " << QString::number(bytes / 1048576.0, 'f', 1) << " MB\n"
        << "check            : " << QString::number(check, 'f', 2) << " s\n"
        << "cp -r            : " << QString::number(copy, 'f', 2) << " s\n"
        << "restructure pass : " << QString::number(restructure, 'f', 2) << " s\n"
        << "check / (restructure + copy) = " << QString::number(check / floor, 'f', 2) << " (goal <= 3.00)\n";
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    const double gigabytes = double(std::max<qint64>(bytes, 1)) / (1024.0 * 1024 * 1024);
    out << "per GB           : check " << QString::number(check / gigabytes, 'f', 2) << " s, restructure "
        << QString::number(restructure / gigabytes, 'f', 2) << " s, cp -r " << QString::number(copy / gigabytes, 'f', 2)
        << " s\n"
        << "peak memory      : check " << QString::number(checkPeakKb / 1024.0, 'f', 1) << " MB, restructure (this process) "
        << QString::number(self.ru_maxrss / 1024.0, 'f', 1) << " MB\n";
    return check <= 3 * floor ? 0 : 2;
}
