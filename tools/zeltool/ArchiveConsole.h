#pragma once
// What the archive commands of zeltool share: option parsing, the terminal
// (progress line and disk prompts) and the engine's reports on stderr.

#include "archive/BackupFile.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace zel::tool {

// True when standard error is a terminal: progress is shown there.
bool progressToTerminal();
// True when both standard input and standard error are terminals: questions can be asked.
bool canAsk();

// Shows the engine's progress on one terminal line (when it is one), reports
// errors on stderr as "zeltool COMMAND: TEXT", and ends the line on destruction.
class ConsoleEvents {
public:
    ConsoleEvents(TBackupFile& engine, const QString& command);
    ~ConsoleEvents();

private:
    QString command_;
    bool lineOpen_ = false;
};

// Asks on the terminal for disk `number`; true to go on.
bool askForDiskOnTerminal(int number);

// Reads --key; nullopt (and a message) when the key is not 2 to 16 characters.
std::optional<QString> keyOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                                 const QString& command);

// Prints the failures the engine raises and returns the exit code 1.
int reportRaised(const QString& command, const std::exception& error);

} // namespace zel::tool
