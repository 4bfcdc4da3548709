#include "tools/zeltool/Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <functional>
#include <map>

namespace {

struct Command {
    std::function<int(const QStringList&)> run;
    const char* usage;
};

const std::map<QString, Command>& commands()
{
    static const std::map<QString, Command> table = {
        {QStringLiteral("langdb"), {runLangdb, "langdb SOURCE OUT"}},
        {QStringLiteral("demo"), {runDemo, "demo DIR [options]"}},
        {QStringLiteral("user"), {runUser, "user --address A --port P --user U --password X [--table T] [--hold SECONDS]"}},
        {QStringLiteral("admin"), {runAdmin, "admin --address A --port P --user U --password X REQUEST [ARGS]"}},
        {QStringLiteral("backup"), {runBackup, "backup ARCHIVE MASK... [--level fastest|none|default|max] [--max-size BYTES] [--title-hex HEX] [--file-id] [--key K]"}},
        {QStringLiteral("restore"), {runRestore, "restore ARCHIVE DESTDIR [--mode all|nooverwrite|newer|existing|existingnewer] [--full-path] [--key K]"}},
        {QStringLiteral("info"), {runInfo, "info ARCHIVE"}},
        {QStringLiteral("verify"), {runVerify, "verify ARCHIVE [--key K]"}},
        {QStringLiteral("check"), {runCheck, "check INSTALLDIR [--locale ID]"}},
        {QStringLiteral("backup-now"), {runBackupNow, "backup-now INSTALLDIR --to FOLDER --credentials FILE [--keep N] [--wait SECONDS]"}},
        {QStringLiteral("restore-now"), {runRestoreNow, "restore-now INSTALLDIR ARCHIVE --credentials FILE [--wait SECONDS]"}},
    };
    return table;
}

int usage()
{
    QTextStream err(stderr);
    err << "usage: zeltool COMMAND [ARGS]\n";
    for (const auto& [name, command] : commands())
        err << "  zeltool " << command.usage << '\n';
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const auto found = commands().find(args.takeFirst());
    if (found == commands().end())
        return usage();
    return found->second.run(args);
}
