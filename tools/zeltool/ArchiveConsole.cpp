#include "tools/zeltool/ArchiveConsole.h"

#include "archive/ArchiveError.h"
#include "core/Cp1252.h"
#include "core/FileError.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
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
        engine.setOnProgress([this](QObject*, const QString& file, TPercentage percent, bool&) {
            QTextStream err(stderr);
            err << "\r\033[K" << QStringLiteral("%1%").arg(int(percent), 3) << ' '
                << (file.isEmpty() ? QString() : QFileInfo(file).fileName());
            err.flush();
            lineOpen_ = true;
        });
    }
    engine.setOnError([this](QObject*, int, const QString& text) {
        QTextStream err(stderr);
        if (lineOpen_)
            err << '\n';
        lineOpen_ = false;
        err << "zeltool " << command_ << ": " << text << '\n';
    });
}

ConsoleEvents::~ConsoleEvents()
{
    if (lineOpen_)
        QTextStream(stderr) << '\n';
}

bool askForDiskOnTerminal(int number)
{
    QTextStream err(stderr);
    err << "\nPlease insert disk " << number << " and press Enter to continue (c and Enter cancels): ";
    err.flush();
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return false;
    return line[0] != 'c' && line[0] != 'C';
}

std::optional<QString> keyOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                                 const QString& command)
{
    const QString key = parser.value(option);
    if (parser.isSet(option) && (key.size() < 2 || key.size() > 16 || !fitsCp1252(key))) {
        QTextStream(stderr) << "zeltool " << command << ": the key must have 2 to 16 characters of Windows-1252\n";
        return std::nullopt;
    }
    return key;
}

int reportRaised(const QString& command, const std::exception& error)
{
    QString text;
    if (const auto* archive = dynamic_cast<const archive::ArchiveError*>(&error))
        text = archive->message();
    else if (const auto* file = dynamic_cast<const FileError*>(&error))
        text = file->message();
    else
        text = QString::fromLocal8Bit(error.what());
    QTextStream(stderr) << "zeltool " << command << ": " << text << '\n';
    return 1;
}

} // namespace zel::tool
