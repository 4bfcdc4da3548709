#pragma once
// The language database: a plain (not encrypted) table of translations with the
// columns sForm, sControl, sCampo, sTraduccion (null: not translated), and its
// text source (format described at the top of resources/lang/AdminEmpleadosZel_eng.txt).

#include <QList>
#include <QString>
#include <QVariant>

namespace zel {

struct TranslationRow
{
    QString form;
    QString control;
    QString property;
    QVariant translation;   // QString, or QVariant() for null
};

// Parses the text source; throws EngineError(InvalidDefinition) naming the line on a bad row.
QList<TranslationRow> parseLanguageSource(const QString& text, const QString& sourceName);

// Writes the rows, in order, as a new language database at path (replacing it atomically).
void writeLanguageDatabase(const QString& path, const QList<TranslationRow>& rows);

} // namespace zel
