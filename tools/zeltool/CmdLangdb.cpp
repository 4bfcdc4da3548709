// zeltool langdb SOURCE OUT: builds the language database from its text source.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"

#include "engine/LanguageDatabase.h"

#include <QFile>
#include <QTextStream>

namespace {

// Reads the whole source into memory, decodes it as UTF-8, parses it into rows and writes them to
// OUT.
int buildLanguageDatabase(const QString& sourcePath, const QString& out)
{
    QFile source(sourcePath);
    // An unreadable source fails with kFailure and Qt's error text, before anything is parsed or
    // written.
    if (!source.open(QIODevice::ReadOnly))
        throw zeltool::CommandError(zeltool::kFailure,
                                    QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString()));
    // sourcePath is handed to the parser along with the text.
    const auto rows = zel::parseLanguageSource(QString::fromUtf8(source.readAll()), sourcePath);
    zel::writeLanguageDatabase(out, rows);
    // The row count is printed only after writeLanguageDatabase has returned.
    QTextStream(stdout) << "zeltool langdb: " << rows.size() << " rows written to " << out << '\n';
    return zeltool::kSuccess;
}

} // namespace

namespace zeltool {

Command langdbCommand()
{
    // Exactly two arguments, the source and the output file, so arguments()[0] and [1] both exist.
    return {QStringLiteral("langdb"),
            QStringLiteral("langdb SOURCE OUT"),
            QStringLiteral("Builds the language database OUT from its text source SOURCE."),
            {},
            2,
            2,
            QStringLiteral("a source and an output file are needed"),
            [](const CommandLine& line) { return buildLanguageDatabase(line.arguments()[0], line.arguments()[1]); }};
}

} // namespace zeltool
