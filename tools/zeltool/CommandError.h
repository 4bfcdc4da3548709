#pragma once
// How a zeltool command fails: it throws, and main prints each line of the
// failure as "zeltool COMMAND: LINE" on stderr and returns its exit status.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

namespace zeltool {

// The exit statuses every command shares; the unattended commands add their
// own (Desatendido.h).
enum ExitStatus : int {
    kSuccess = 0,
    kFailure = 1,
    kBadUsage = 2,
};

// A failure with its exit status and the lines that tell it.
class CommandError : public std::exception {
public:
    CommandError(int status, QStringList lines);
    CommandError(int status, const QString& line) : CommandError(status, QStringList{line}) {}

    int status() const noexcept { return status_; }
    const QStringList& lines() const noexcept { return lines_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    int status_;
    QStringList lines_;
    QByteArray what_;
};

// Bad arguments: exit status 2, and main adds the command's usage line.
class UsageError : public CommandError {
public:
    explicit UsageError(const QString& line) : CommandError(kBadUsage, line) {}
};

// What main prints and returns for a failure.
struct Failure {
    int status = kFailure;
    QStringList lines;
    bool badUsage = false;
};

// The failure an exception stands for: a CommandError as it is, anything
// else exit status 1 with its text.
Failure failureOf(std::exception_ptr error);

// The text of an exception fit to show: the message of the platform's errors
// (an engine error with its code), what() of any other.
QString failureText(const std::exception& error);

// Prints a note that does not end the command: "zeltool COMMAND: TEXT" on stderr.
void warn(const QString& command, const QString& text);

} // namespace zeltool
