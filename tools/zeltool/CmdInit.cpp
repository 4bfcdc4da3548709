// zeltool init DIR [options]: an empty installation for real use: every table
// at its current structure, the users table holding only the server's initial
// administrator, and the server's INI. Refuses a folder that already holds data.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"
#include "tools/zeltool/Installation.h"

#include "engine/remote/FirstConnection.h"

#include <QDir>
#include <QTextStream>

namespace {

// Options for an empty installation. Unlike demo, there is no seed, size or sample-data switch.
struct InitCommandOptions {
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("normal port of the server (12013)"),
                            QStringLiteral("N")};
    QCommandLineOption adminPort{QStringLiteral("admin-port"), QStringLiteral("administration port (12014)"),
                                 QStringLiteral("N")};
    QCommandLineOption address{QStringLiteral("address"),
                               QStringLiteral("address the server listens on (127.0.0.1; empty: every address)"),
                               QStringLiteral("A")};
    QCommandLineOption locale{QStringLiteral("locale"), QStringLiteral("locale id of the tables (1033)"),
                              QStringLiteral("ID")};
    QCommandLineOption programs{QStringLiteral("programs"),
                                QStringLiteral("copy the console, the server, the language database and the help "
                                               "found beside zeltool, for a portable installation")};

    // Every option handed to the Command. One left out of this list is never registered.
    QList<QCommandLineOption> all() const { return {port, adminPort, address, locale, programs}; }

    zeltool::InstallationOptions read(const zeltool::CommandLine& line) const
    {
        zeltool::InstallationOptions options;
        options.dir = QDir(line.arguments().constFirst()).absolutePath();
        // demoData false makes layOutInstallation lay the tables out empty instead of filling them
        // with samples.
        options.demoData = false;
        // The ports the console and the server take when the INI names none.
        options.port = 12013;
        options.adminPort = 12014;
        // Copies the console, server, language database and help into the installation only when
        // asked.
        options.programs = line.isSet(programs);
        // The ports are set to 12013/12014 before these reads so that they serve as fallbacks.
        // Reading first and assigning afterwards would overwrite a port the user gave.
        options.port = int(line.number(port, 1, 65535, options.port));
        options.adminPort = int(line.number(adminPort, 1, 65535, options.adminPort));
        // Unlike demo, there is no foreign-locale switch; only --locale changes the
        // InstallationOptions default.
        options.localeId = int(line.number(locale, 1, 0xFFFF, options.localeId));
        // A given but empty --address is kept as an empty string, which the help text describes as
        // listening on every address.
        if (line.isSet(address))
            options.address = line.value(address);
        return options;
    }
};

} // namespace

namespace zeltool {

Command initCommand()
{
    // The lambda copies these options by value and calls read on its copy when the command runs.
    const InitCommandOptions options;
    return {QStringLiteral("init"),
            QStringLiteral("init DIR [options]"),
            QStringLiteral("Lays out an empty installation in DIR (Datos/ with every table empty at the current "
                           "structure, DbServer/ with the server's INI). The users table holds only the server's "
                           "initial administrator, %1 with the first-connection password: log in with it once, then "
                           "change its password. Refuses a folder that already holds data.")
                .arg(QLatin1String(zel::kFirstConnectionUser)),
            options.all(),
            1,
            1,
            QStringLiteral("a folder is needed"),
            [=](const CommandLine& line) {
                const InstallationOptions init = options.read(line);
                // Any exception from the layout propagates, so the ready message below is printed
                // only after it completes.
                layOutInstallation(init);
                QTextStream(stdout) << "Empty installation ready in " << init.dir << '\n';
                return kSuccess;
            }};
}

} // namespace zeltool
