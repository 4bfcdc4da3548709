#include "tools/zeltool/CommandError.h"

#include "archive/ArchiveError.h"
#include "core/FileError.h"
#include "engine/EngineError.h"

#include <QTextStream>

namespace zeltool {

CommandError::CommandError(int status, QStringList lines)
    : status_(status), lines_(std::move(lines)), what_(lines_.join(u'\n').toUtf8())
{
}

QString failureText(const std::exception& error)
{
    if (const auto* engine = dynamic_cast<const zel::EngineError*>(&error))
        return QStringLiteral("error %1: %2").arg(engine->code()).arg(engine->message());
    if (const auto* archive = dynamic_cast<const zel::archive::ArchiveError*>(&error))
        return archive->message();
    if (const auto* file = dynamic_cast<const zel::FileError*>(&error))
        return file->message();
    return QString::fromLocal8Bit(error.what());
}

Failure failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UsageError& usage) {
        return {usage.status(), usage.lines(), true};
    } catch (const CommandError& command) {
        return {command.status(), command.lines(), false};
    } catch (const std::exception& other) {
        return {kFailure, {failureText(other)}, false};
    } catch (...) {
        return {kFailure, {QStringLiteral("unexpected failure")}, false};
    }
}

void warn(const QString& command, const QString& text)
{
    QTextStream(stderr) << "zeltool " << command << ": " << text << '\n';
}

} // namespace zeltool
