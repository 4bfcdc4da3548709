/*
 * Runs the installation's recovery journal over the Temp folder beside DbServer and writes each
 * recovered operation to the log as one line. Returns nothing when all is clean, otherwise the
 * joined reasons from the unresolved and busy operations.
 */
#include "dbserver/DataRecovery.h"

#include "core/RecoveryJournal.h"
#include "dbserver/ServerLog.h"

#include <QDir>

namespace zel::server {

namespace {

QString oneLine(QString text)
{
    // Double CRs separate entries and single CRs separate lines within one, so the doubles must go
    // first: "a\rb\r\rc" becomes "a; b c".
    return text.replace(QStringLiteral("\r\r"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QStringLiteral("; "));
}

} // namespace

QString recoverInterruptedOperations(const QString& serverFolder, ServerLog& log)
{
    const QString temporary = QDir::cleanPath(QDir(serverFolder).absoluteFilePath(QStringLiteral("../Temp")));
    const RecoveryReport report = recoverInterrupted(temporary);
    for (const QString& text : report.recovered)
        log.write(QStringLiteral("Recovered: ") + oneLine(text));
    if (report.clean())
        return {};
    const QString refusal = (report.unresolved + report.busy).join(QStringLiteral("\r\r"));
    log.write(QStringLiteral("The server stays inactive: ") + oneLine(refusal));
    return refusal;
}

} // namespace zel::server
