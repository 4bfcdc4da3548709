// zeltool: what tests and scripts do without the console. Every command's
// failure reaches here: it is printed as "zeltool COMMAND: TEXT" on stderr
// and its exit status returned.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

namespace {

// The commands in the order of the README's list.
QList<zeltool::Command> commands()
{
    return {zeltool::demoCommand(),      zeltool::initCommand(),      zeltool::langdbCommand(),    zeltool::userCommand(),
            zeltool::adminCommand(),     zeltool::backupCommand(),    zeltool::restoreCommand(),
            zeltool::infoCommand(),      zeltool::verifyCommand(),    zeltool::checkCommand(),
            zeltool::backupNowCommand(), zeltool::restoreNowCommand()};
}

// The console's line breaks (\r) as the terminal's.
QString asLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QList<zeltool::Command> all = commands();
    QStringList args = app.arguments().mid(1);
    const QString name = args.isEmpty() ? QString() : args.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        QTextStream(stdout) << zeltool::overview(all);
        return zeltool::kSuccess;
    }
    const auto command = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.name == name; });
    if (command == all.end()) {
        QTextStream err(stderr);
        if (!name.isEmpty())
            err << "zeltool: unknown command " << name << '\n';
        err << zeltool::overview(all);
        return zeltool::kBadUsage;
    }
    try {
        return zeltool::runCommand(*command, args);
    } catch (...) {
        const zeltool::Failure failure = zeltool::failureOf(std::current_exception());
        QTextStream err(stderr);
        for (const QString& line : failure.lines)
            err << "zeltool " << command->name << ": " << asLines(line) << '\n';
        if (failure.badUsage)
            err << "usage: zeltool " << command->usage << '\n'
                << "zeltool " << command->name << " --help lists its options.\n";
        return failure.status;
    }
}
