/*
 * Routes handled failures to one process-wide reporter kept in a function-local static;
 * installErrorReporter swaps it and returns the old one so it can be restored. With no reporter
 * set, reportError shows the message as an error notice, followed by the failure's text after two
 * carriage returns when that text is not empty.
 */
#include "core/ErrorReporter.h"

#include "core/Avisos.h"
#include "core/FileError.h"

#include <utility>

namespace zel {

namespace {

ErrorReporter& currentReporter()
{
    static ErrorReporter reporter;
    return reporter;
}

QString errorText(const std::exception& error)
{
    if (const auto* fileError = dynamic_cast<const FileError*>(&error))
        return fileError->message();
    return QString::fromUtf8(error.what());
}

} // namespace

ErrorReporter installErrorReporter(ErrorReporter reporter)
{
    return std::exchange(currentReporter(), std::move(reporter));
}

void reportError(const std::exception& error, const QString& message)
{
    if (const auto& reporter = currentReporter()) {
        reporter(error, message);
        return;
    }
    const QString detail = errorText(error);
    MostrarAviso(QString(), detail.isEmpty() ? message : message + QStringLiteral("\r\r") + detail, avError);
}

} // namespace zel
