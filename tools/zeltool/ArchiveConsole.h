#pragma once
// What the archive commands of zeltool share: the --key option, the terminal
// (progress line and disk prompts) and the engine's reports.

#include "archive/BackupFile.h"

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

namespace zeltool {
class CommandLine;
}

namespace zel::tool {

// True when standard error is a terminal: progress is shown there.
bool progressToTerminal();
// True when both standard input and standard error are terminals: questions can be asked.
bool canAsk();

// Shows the engine's progress on one terminal line (when it is one) and keeps
// the failures the engine reports for the command to throw; ends the line, and
// tells on stderr any failure not taken, on destruction.
class ConsoleEvents {
public:
    ConsoleEvents(TBackupFile& engine, const QString& command);
    ~ConsoleEvents();
    ConsoleEvents(const ConsoleEvents&) = delete;
    ConsoleEvents& operator=(const ConsoleEvents&) = delete;

    // The failures reported so far, which are then the caller's to tell.
    QStringList takeFailures();

private:
    void endLine();

    QString command_;
    QStringList failures_;
    bool lineOpen_ = false;
};

// Asks on the terminal for disk `number`; true to go on.
bool askForDiskOnTerminal(int number);

// Why an operation of engine failed: the failures it reported, else its
// error's text, else cancelled (the operation was stopped).
QStringList engineFailures(const TBackupFile& engine, ConsoleEvents& console, const QString& cancelled);

// --key K: the archive's key.
QCommandLineOption keyOption(const QString& description);

// The key given (empty when none). Throws UsageError when it is not 2 to 16
// characters of Windows-1252.
QString keyValue(const zeltool::CommandLine& line, const QCommandLineOption& option);

} // namespace zel::tool
