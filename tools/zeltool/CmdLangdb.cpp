// zeltool langdb SOURCE OUT: builds the language database from its text source.
#include "tools/zeltool/Commands.h"

#include "engine/EngineError.h"
#include "engine/LanguageDatabase.h"

#include <QFile>
#include <QTextStream>

int runLangdb(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: zeltool langdb SOURCE OUT\n";
        return 2;
    }
    QFile source(args[0]);
    if (!source.open(QIODevice::ReadOnly)) {
        err << "zeltool langdb: cannot read " << args[0] << ": " << source.errorString() << '\n';
        return 1;
    }
    try {
        const auto rows = zel::parseLanguageSource(QString::fromUtf8(source.readAll()), args[0]);
        zel::writeLanguageDatabase(args[1], rows);
        QTextStream(stdout) << "zeltool langdb: " << rows.size() << " rows written to " << args[1] << '\n';
    } catch (const zel::EngineError& error) {
        err << "zeltool langdb: " << error.message() << '\n';
        return 1;
    }
    return 0;
}
