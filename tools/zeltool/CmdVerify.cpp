// zeltool verify ARCHIVE: reads a whole archive, every volume, inflates every
// chunk and checks every rule of the format, writing nothing. Each defect is
// told with its volume and offset.
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveFormat.h"
#include "archive/ArchiveVerifier.h"
#include "core/Cp1252.h"
#include "tools/zeltool/ArchiveConsole.h"

#include <QFileInfo>
#include <QTextStream>

int runVerify(const QStringList& args)
{
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ARCHIVE"), QStringLiteral("the archive's first volume"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("decipher the chunks with this key"),
                                 QStringLiteral("K"));
    parser.addOption(key);
    if (!parser.parse(QStringList{QStringLiteral("zeltool verify")} + args) || parser.positionalArguments().size() != 1) {
        err << (parser.errorText().isEmpty() ? QStringLiteral("an archive is needed") : parser.errorText()) << '\n'
            << "usage: zeltool verify ARCHIVE [--key K]\n";
        return 2;
    }
    const auto keyText = zel::tool::keyOption(parser, key, QStringLiteral("verify"));
    if (!keyText)
        return 2;
    const QString archive = parser.positionalArguments().constFirst();
    if (!QFileInfo(archive).isFile()) {
        err << "zeltool verify: the archive " << archive << " does not exist\n";
        return 1;
    }
    zel::archive::ArchiveVerifier verifier(archive);
    verifier.setInflate(true);
    verifier.setKey(zel::toCp1252(*keyText).toStdString());
    const zel::archive::ArchiveReport report = verifier.run();
    for (const auto& defect : report.defects) {
        const QString volume = defect.volume == 1
            ? archive
            : zel::archive::volumePath(archive, zel::archive::volumeDigits(defect.volume));
        err << "zeltool verify: volume " << defect.volume << " (" << volume << "), offset " << defect.offset << ": "
            << defect.text << '\n';
    }
    for (const QString& note : report.notes)
        err << "zeltool verify: note: " << note << '\n';
    qint64 bytes = 0;
    for (const auto& entry : report.entries)
        bytes += std::max<qint64>(entry.size, 0);
    QTextStream out(stdout);
    out << "zeltool verify: " << report.entries.size() << " entries, " << bytes << " bytes, " << report.volumes
        << (report.volumes == 1 ? " volume: " : " volumes: ")
        << (report.sound() ? QStringLiteral("sound") : QStringLiteral("%1 defects").arg(report.defects.size()))
        << '\n';
    return report.sound() ? 0 : 1;
}
