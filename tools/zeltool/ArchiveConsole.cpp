/*
 * Connects a TBackupFile engine to the terminal for zeltool's archive commands. ConsoleEvents
 * hooks the engine's progress and error callbacks, redrawing progress on one stderr line when
 * stderr is a terminal and collecting error texts; the command takes them through engineFailures,
 * which falls back to the engine's error code or a cancel text, and any left untaken are warned
 * about when ConsoleEvents is destroyed. keyOption and keyValue define and check --key.
 */
#include "tools/zeltool/ArchiveConsole.h"

#include "core/Cp1252.h"
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/CommandLine.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <utility>
#include <unistd.h>

namespace zel::tool {

bool progressToTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool canAsk()
{
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
}

ConsoleEvents::ConsoleEvents(TBackupFile& engine, const QString& command) : command_(command)
{
    if (progressToTerminal()) {
        // "\r\033[K" returns to the line start and clears it, so each report overwrites the last:
        // 7 percent prints "  7% name". lineOpen_ makes a later error or the end start a new line
        // first.
        engine.setOnProgress([this](QObject*, const QString& file, TPercentage percent, bool&) {
            QTextStream err(stderr);
            err << "\r\033[K" << QStringLiteral("%1%").arg(int(percent), 3) << ' '
                << (file.isEmpty() ? QString() : QFileInfo(file).fileName());
            err.flush();
            lineOpen_ = true;
        });
    }
    engine.setOnError([this](QObject*, int, const QString& text) {
        endLine();
        failures_.append(text);
    });
}

ConsoleEvents::~ConsoleEvents()
{
    endLine();
    for (const QString& failure : failures_)
        zeltool::warn(command_, failure);
}

QStringList ConsoleEvents::takeFailures()
{
    endLine();
    return std::exchange(failures_, {});
}

void ConsoleEvents::endLine()
{
    if (lineOpen_)
        QTextStream(stderr) << '\n';
    lineOpen_ = false;
}

bool askForDiskOnTerminal(int number)
{
    QTextStream err(stderr);
    err << "\nPlease insert disk " << number << " and press Enter to continue (c and Enter cancels): ";
    err.flush();
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return false;
    // End of input gives false; a line starting with c or C cancels, any other, even a bare Enter,
    // goes on.
    return line[0] != 'c' && line[0] != 'C';
}

QStringList engineFailures(const TBackupFile& engine, ConsoleEvents& console, const QString& cancelled)
{
    const QStringList failures = console.takeFailures();
    if (!failures.isEmpty())
        return failures;
    // Error code 0 means nothing went wrong in the engine, so the stop is reported as the
    // cancelled text.
    return {engine.ErrorCode() == 0 ? cancelled : TBackupFile::ErrorText(engine.ErrorCode())};
}

QCommandLineOption keyOption(const QString& description)
{
    return QCommandLineOption(QStringLiteral("key"), description, QStringLiteral("K"));
}

QString keyValue(const zeltool::CommandLine& line, const QCommandLineOption& option)
{
    const QString key = line.value(option);
    // Checked only when --key is given: "k" (1 character) is refused.
    if (line.isSet(option) && (key.size() < 2 || key.size() > 16 || !fitsCp1252(key)))
        throw zeltool::UsageError(QStringLiteral("the key must have 2 to 16 characters of Windows-1252"));
    return key;
}

} // namespace zel::tool
