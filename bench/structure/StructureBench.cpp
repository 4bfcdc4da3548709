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
// Figures are the best of N rounds (default 1). Goal: check <= 3 x
// (restructure + copy).

#include "engine/LocalTable.h"
#include "engine/Session.h"
#include "engine/TablesPassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <limits>
#include <unistd.h>

namespace {

QTextStream out(stdout);

double runChild(const QString& program, const QStringList& args, bool* ok)
{
    ::sync();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    const bool finished = process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!*ok)
        out << program << ' ' << args.join(QLatin1Char(' ')) << " failed (" << process.exitCode() << ")\n";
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
    for (int round = 0; round < runs; ++round) {
        if (!copyFolder(pristine, install))
            return 1;
        check = std::min(check, runChild(zeltool, {QStringLiteral("check"), install, QStringLiteral("--locale"),
                                                   QStringLiteral("1033")},
                                         &ok));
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
    return check <= 3 * floor ? 0 : 2;
}
