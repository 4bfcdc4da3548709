/*
 * Reads the tab-separated text source of translations into rows, and writes rows into a new
 * language table. parseLanguageSource checks each non-blank, non-comment line on its own and
 * throws on the first bad one. writeLanguageDatabase builds a table beside the target under a
 * _new.dat name, fills it in one transaction, closes it, and only then moves it into the target's
 * place.
 */
#include "engine/LanguageDatabase.h"

#include "engine/EngineError.h"
#include "engine/LocalTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zel {

namespace {

// Resolves the four escapes \n, \r, \t and \\. A trailing lone backslash or any other escape
// clears *ok and returns an empty string; for example, a\tb gives a, TAB, b.
QString unescape(const QString& text, bool* ok)
{
    QString result;
    *ok = true;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            result += text[i];
            continue;
        }
        if (++i >= text.size()) {
            *ok = false;
            return {};
        }
        switch (text[i].unicode()) {
        case 'n': result += QLatin1Char('\n'); break;
        case 'r': result += QLatin1Char('\r'); break;
        case 't': result += QLatin1Char('\t'); break;
        case '\\': result += QLatin1Char('\\'); break;
        default:
            *ok = false;
            return {};
        }
    }
    return result;
}

} // namespace

QList<TranslationRow> parseLanguageSource(const QString& text, const QString& sourceName)
{
    QList<TranslationRow> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int number = 0; number < lines.size(); ++number) {
        QString line = lines[number];
        // Lines are split on LF only; the trailing CR of CRLF files is dropped here.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A # makes a comment only in the first column. Lines holding only whitespace are skipped
        // too.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        auto bad = [&](const QString& why) {
            return EngineError(ErrorCode::InvalidDefinition,
                               QStringLiteral("%1, line %2: %3").arg(sourceName).arg(number + 1).arg(why));
        };
        const QStringList parts = line.split(QLatin1Char('\t'));
        // Exactly four columns are required: form, control, property and translation. A TAB inside
        // a value must be written as \t, since a literal one adds a column.
        if (parts.size() != 4)
            throw bad(QStringLiteral("%1 fields instead of 4 separated by TAB").arg(parts.size()));
        TranslationRow row{parts[0], parts[1], parts[2], {}};
        if (row.form.isEmpty() || row.property.isEmpty())
            throw bad(QStringLiteral("the form and the property must not be empty"));
        // These limits match the String sizes the table gives sForm, sControl and sCampo below:
        // 64, 64 and 20.
        if (row.form.size() > 64 || row.control.size() > 64 || row.property.size() > 20)
            throw bad(QStringLiteral("a name is longer than its column"));
        // The two characters \N leave translation as a null QVariant. Any other text, including
        // the empty text, is unescaped into a string.
        if (parts[3] != QLatin1String("\\N")) {
            bool ok = false;
            row.translation = unescape(parts[3], &ok);
            if (!ok)
                throw bad(QStringLiteral("a backslash that starts no known escape"));
        }
        rows << row;
    }
    return rows;
}

void writeLanguageDatabase(const QString& path, const QList<TranslationRow>& rows)
{
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw EngineError(ErrorCode::FolderNotFound,
                          QStringLiteral("The folder %1 does not exist").arg(target.absolutePath()));
    // For example, the path lang/Foo.dat builds lang/Foo_new.dat; an existing table of that name
    // is deleted first.
    const QString building = target.absoluteDir().filePath(target.completeBaseName() + QStringLiteral("_new.dat"));
    Session session(QStringLiteral("Language"));
    LocalTable table(session);
    table.setTableName(building);
    if (table.exists())
        table.deleteTable();
    table.fieldDefinitions() = {
        {QStringLiteral("sForm"), FieldType::String, 64, true},
        {QStringLiteral("sControl"), FieldType::String, 64},
        {QStringLiteral("sCampo"), FieldType::String, 20, true},
        {QStringLiteral("sTraduccion"), FieldType::Memo},
    };
    table.indexDefinitions() = {{QStringLiteral("ByForm"), {QStringLiteral("sForm")}}};
    TableProperties properties;
    properties.description = QStringLiteral("Translations of the console's windows");
    table.createTable(properties);
    // The table is held in exclusive use while it is filled, with one transaction around all the
    // appends.
    table.setExclusive(true);
    table.open();
    table.startTransaction();
    for (const TranslationRow& row : rows) {
        table.append();
        table.setFieldValue(QStringLiteral("sForm"), row.form);
        table.setFieldValue(QStringLiteral("sControl"), row.control);
        table.setFieldValue(QStringLiteral("sCampo"), row.property);
        table.setFieldValue(QStringLiteral("sTraduccion"), row.translation);
        table.post();
    }
    table.commit();
    table.close();
    // The target is removed and the finished file renamed into its place. If the rename fails, the
    // built file stays under its _new name and WriteError is thrown.
    QFile::remove(path);
    if (!QFile::rename(building, path))
        throw EngineError(ErrorCode::WriteError, QStringLiteral("The language database %1 cannot be written").arg(path));
}

} // namespace zel
