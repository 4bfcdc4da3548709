#include "tools/zeltool/CommandLine.h"

#include "tools/zeltool/CommandError.h"

#include <QTextStream>

namespace zeltool {

namespace {

QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help and exit"));
}

QString spelledName(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Why the parser refused the arguments, naming the option as it was written.
QString complaintOf(const QCommandLineParser& parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("unknown option ") + spelledName(unknown.constFirst());
    return parser.errorText();
}

} // namespace

CommandLine::CommandLine(const Command& command, const QStringList& args)
{
    parser_.addOption(helpOption());
    parser_.addOptions(command.options);
    const bool parsed = parser_.parse(QStringList{QStringLiteral("zeltool")} + args);
    helpAsked_ = parser_.isSet(helpOption());
    if (helpAsked_)
        return;
    if (!parsed)
        throw UsageError(complaintOf(parser_));
    arguments_ = parser_.positionalArguments();
    if (arguments_.size() < command.minArguments
        || (command.maxArguments != kAnyNumber && arguments_.size() > command.maxArguments))
        throw UsageError(command.argumentsNeeded);
}

QString CommandLine::required(const QCommandLineOption& option) const
{
    if (!parser_.isSet(option))
        throw UsageError(spelled(option) + u' ' + option.valueName() + QStringLiteral(" is needed"));
    return parser_.value(option);
}

qint64 CommandLine::number(const QCommandLineOption& option, qint64 low, qint64 high, qint64 fallback,
                           const QString& complaint) const
{
    if (!parser_.isSet(option))
        return fallback;
    bool valid = false;
    const qint64 value = parser_.value(option).toLongLong(&valid);
    if (!valid || value < low || value > high)
        throw UsageError(complaint.isEmpty() ? QStringLiteral("bad value for ") + spelled(option) : complaint);
    return value;
}

QString spelled(const QCommandLineOption& option)
{
    return spelledName(option.names().constLast());
}

QString helpText(const Command& command)
{
    QList<QCommandLineOption> options = command.options;
    options.append(helpOption());
    QStringList names;
    qsizetype width = 0;
    for (const QCommandLineOption& option : options) {
        QStringList spellings;
        for (const QString& name : option.names())
            spellings.append(spelledName(name));
        QString text = spellings.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            text += u' ' + option.valueName();
        width = std::max(width, text.size());
        names.append(text);
    }
    QString help;
    QTextStream out(&help);
    out << "usage: zeltool " << command.usage << "\n\n" << command.summary << "\n\nOptions:\n";
    for (qsizetype i = 0; i < options.size(); ++i)
        out << "  " << names[i].leftJustified(width) << "  " << options[i].description() << '\n';
    out.flush();
    return help;
}

QString overview(const QList<Command>& commands)
{
    QString text = QStringLiteral("usage: zeltool COMMAND [ARGS]\n");
    for (const Command& command : commands)
        text += QStringLiteral("  zeltool ") + command.usage + u'\n';
    text += QStringLiteral("zeltool COMMAND --help shows what a command does and its options.\n");
    return text;
}

int runCommand(const Command& command, const QStringList& args)
{
    const CommandLine line(command, args);
    if (line.helpAsked()) {
        QTextStream(stdout) << helpText(command);
        return kSuccess;
    }
    return command.run(line);
}

} // namespace zeltool
