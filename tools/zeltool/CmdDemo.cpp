// zeltool demo DIR [options]: lays out a complete demo installation in DIR:
// Datos/ (every shared and employee table, encrypted with the tables' password),
// DbServer/ (the server's INI and, when built, the server binary), and the console
// with its language database and help pages when they lie beside zeltool.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"
#include "tools/zeltool/Installation.h"

#include <QDir>
#include <QTextStream>

namespace {

using zeltool::InstallationOptions;

// Locale used for the tables when --foreign-locale is given and --locale is not. An explicit
// --locale still overrides it.
constexpr int ForeignLocaleId = 1036;

// Declares the demo options once, so the same objects both register them (all) and read them
// (read). The numbers in the help texts are never read by the code; the real defaults are the
// values InstallationOptions starts with.
struct DemoCommandOptions {
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("normal port of the server (12005)"),
                            QStringLiteral("N")};
    QCommandLineOption adminPort{QStringLiteral("admin-port"), QStringLiteral("administration port (12006)"),
                                 QStringLiteral("N")};
    QCommandLineOption address{QStringLiteral("address"), QStringLiteral("server address (127.0.0.1)"),
                               QStringLiteral("A")};
    QCommandLineOption oldFormat{QStringLiteral("old-format"),
                                 QStringLiteral("every table in the older file format 3.00")};
    QCommandLineOption foreignLocale{QStringLiteral("foreign-locale"), QStringLiteral("tables in locale 1036")};
    QCommandLineOption locale{QStringLiteral("locale"), QStringLiteral("locale id of the tables (1033)"),
                              QStringLiteral("ID")};
    QCommandLineOption usersV1{QStringLiteral("users-v1"),
                               QStringLiteral("BdRedUsuarios at version 1, no access fields")};
    QCommandLineOption below{QStringLiteral("below-targets"),
                             QStringLiteral("employee tables below their target versions")};
    QCommandLineOption leftovers{QStringLiteral("leftovers"), QStringLiteral("leftover .DBK/.BUP/... files")};
    QCommandLineOption size{QStringLiteral("size"), QStringLiteral("grow the data to about MB megabytes"),
                            QStringLiteral("MB")};
    QCommandLineOption seed{QStringLiteral("seed"), QStringLiteral("seed of the sample data"), QStringLiteral("N")};
    QCommandLineOption force{QStringLiteral("force"), QStringLiteral("replace an existing data folder")};

    // The list handed to the Command in demoCommand. An option declared above but left out here is
    // never registered, so read would never see it set.
    QList<QCommandLineOption> all() const
    {
        return {port, adminPort, address, oldFormat, foreignLocale, locale, usersV1, below, leftovers, size, seed,
                force};
    }

    // The installation the options given ask for. Throws UsageError.
    InstallationOptions read(const zeltool::CommandLine& line) const
    {
        InstallationOptions options;
        // demoCommand asks for exactly one argument, so the first one is present. A relative DIR
        // is resolved against the current directory, so "demo" run from /tmp becomes /tmp/demo.
        options.dir = QDir(line.arguments().constFirst()).absolutePath();
        options.port = int(line.number(port, 1, 65535, options.port));
        options.adminPort = int(line.number(adminPort, 1, 65535, options.adminPort));
        // Precedence: --locale wins, then --foreign-locale (1036), then the InstallationOptions
        // default. For example, "--foreign-locale --locale 1040" gives 1040.
        options.localeId = int(line.number(locale, 1, 0xFFFF,
                                           line.isSet(foreignLocale) ? ForeignLocaleId : options.localeId));
        // With no --size the value is 0. Otherwise it may range up to 1 << 20, that is 1048576 MB.
        options.sizeMb = line.number(size, 0, 1 << 20, 0);
        // The upper bound 0xFFFFFFFF is the largest 32-bit unsigned value, so the cast to unsigned
        // keeps every accepted seed intact.
        options.seed = unsigned(line.number(seed, 0, 0xFFFFFFFFLL, options.seed));
        // The address is replaced only when the option is given, so without it the
        // InstallationOptions default stays.
        if (line.isSet(address))
            options.address = line.value(address);
        options.oldFormat = line.isSet(oldFormat);
        options.usersV1 = line.isSet(usersV1);
        options.belowTargets = line.isSet(below);
        options.leftovers = line.isSet(leftovers);
        options.force = line.isSet(force);
        return options;
    }
};

} // namespace

namespace zeltool {

Command demoCommand()
{
    // The lambda below captures a copy of these options by value. read is then called on that copy
    // when the command runs.
    const DemoCommandOptions options;
    return {QStringLiteral("demo"),
            QStringLiteral("demo DIR [options]"),
            QStringLiteral("Lays out a demo installation in DIR. Sample users (user/password): admin/admin "
                           "(administrator), maria/maria123, jorge/jorge123, lucia/lucia123; their server accounts are "
                           "made at the console's first connection (see Readme.rtf)."),
            options.all(),
            1,
            1,
            QStringLiteral("a folder is needed"),
            [=](const CommandLine& line) {
                // read throws UsageError on a bad number before anything is laid out, so a
                // rejected option leaves DIR untouched.
                const InstallationOptions demo = options.read(line);
                zeltool::layOutInstallation(demo);
                QTextStream(stdout) << "Demo installation ready in " << demo.dir << '\n';
                return kSuccess;
            }};
}

} // namespace zeltool
