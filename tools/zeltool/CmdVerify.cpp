// zeltool verify ARCHIVE: reads a whole archive, every volume, inflates every
// chunk and checks every rule of the format, writing nothing. Each defect is
// told with its volume and offset.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveFormat.h"
#include "archive/ArchiveVerifier.h"
#include "core/Cp1252.h"
#include "tools/zeltool/ArchiveConsole.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

int verify(const QString& archive, const QString& key)
{
    if (!QFileInfo(archive).isFile())
        throw zeltool::CommandError(zeltool::kFailure, QStringLiteral("the archive %1 does not exist").arg(archive));
    zel::archive::ArchiveVerifier verifier(archive);
    verifier.setInflate(true);
    verifier.setKey(zel::toCp1252(key).toStdString());
    const zel::archive::ArchiveReport report = verifier.run();
    for (const QString& note : report.notes)
        zeltool::warn(QStringLiteral("verify"), QStringLiteral("note: ") + note);
    qint64 bytes = 0;
    for (const auto& entry : report.entries)
        bytes += std::max<qint64>(entry.size, 0);
    QTextStream(stdout) << "zeltool verify: " << report.entries.size() << " entries, " << bytes << " bytes, "
                        << report.volumes << (report.volumes == 1 ? " volume: " : " volumes: ")
                        << (report.sound() ? QStringLiteral("sound")
                                           : QStringLiteral("%1 defects").arg(report.defects.size()))
                        << '\n';
    if (report.sound())
        return zeltool::kSuccess;
    QStringList defects;
    for (const auto& defect : report.defects) {
        const QString volume = defect.volume == 1
            ? archive
            : zel::archive::volumePath(archive, zel::archive::volumeDigits(defect.volume));
        defects.append(QStringLiteral("volume %1 (%2), offset %3: %4")
                           .arg(defect.volume)
                           .arg(volume)
                           .arg(defect.offset)
                           .arg(defect.text));
    }
    if (defects.isEmpty())
        defects.append(QStringLiteral("the archive has no end mark"));
    throw zeltool::CommandError(zeltool::kFailure, defects);
}

} // namespace

namespace zeltool {

Command verifyCommand()
{
    const QCommandLineOption key = zel::tool::keyOption(QStringLiteral("decipher the chunks with this key"));
    return {QStringLiteral("verify"),
            QStringLiteral("verify ARCHIVE [--key K]"),
            QStringLiteral("Reads a whole archive, every volume, inflates every chunk and checks every rule of the "
                           "format, writing nothing. Each defect is told with its volume and offset."),
            {key},
            1,
            1,
            QStringLiteral("an archive is needed"),
            [=](const CommandLine& line) {
                return verify(line.arguments().constFirst(), zel::tool::keyValue(line, key));
            }};
}

} // namespace zeltool
