#pragma once
// How every zeltool command reads its arguments: QCommandLineParser with
// -h/--help, the usage line the README lists, and the checks all commands
// share (unknown options, missing values, the number of arguments, numbers in
// their range, options that must be given). Bad arguments throw UsageError.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zeltool {

class CommandLine;

// No upper limit on a command's number of arguments.
constexpr qsizetype kAnyNumber = -1;

// A command: its name, its usage line (what follows "zeltool "), what it does,
// its options and how many arguments it takes. run does the work and returns
// the exit status, or throws (CommandError.h).
struct Command {
    QString name;
    QString usage;
    QString summary;
    QList<QCommandLineOption> options;
    qsizetype minArguments = 0;
    qsizetype maxArguments = 0;
    QString argumentsNeeded;  // the complaint when their number is wrong
    std::function<int(const CommandLine&)> run;
};

// The parsed arguments of one command.
class CommandLine {
public:
    // Reads args, those after the command's name. Throws UsageError for an
    // unknown option, a missing value or a wrong number of arguments, unless
    // --help is among them.
    CommandLine(const Command& command, const QStringList& args);

    // -h or --help was given.
    bool helpAsked() const { return helpAsked_; }
    // The arguments that are not options, in their order.
    const QStringList& arguments() const { return arguments_; }
    // Whether the option was given.
    bool isSet(const QCommandLineOption& option) const { return parser_.isSet(option); }
    // The option's last value, or its default when it was not given.
    QString value(const QCommandLineOption& option) const { return parser_.value(option); }
    // The option's value; throws UsageError ("--to FOLDER is needed") when it was not given.
    QString required(const QCommandLineOption& option) const;
    // The option's value as a whole number from low to high, fallback when it
    // was not given. Throws UsageError with complaint, or "bad value for --NAME".
    qint64 number(const QCommandLineOption& option, qint64 low, qint64 high, qint64 fallback,
                  const QString& complaint = {}) const;

private:
    QCommandLineParser parser_;
    QStringList arguments_;
    bool helpAsked_ = false;
};

// "--NAME" (or "-N" for a one-letter name): how users write an option.
QString spelled(const QCommandLineOption& option);

// What `zeltool COMMAND --help` prints: the usage line, what the command does and its options.
QString helpText(const Command& command);

// What `zeltool --help` prints: the usage line of every command.
QString overview(const QList<Command>& commands);

// Runs command with args: prints its help on stdout and returns 0 when asked
// for it, else parses the arguments and does the work. Failures throw.
int runCommand(const Command& command, const QStringList& args);

} // namespace zeltool
