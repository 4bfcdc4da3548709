// Fuzz target of the filter parser: any text, as a remote client may send it,
// against fields of every type. A filter is either refused with FilterError or
// gives SQL that SQLite prepares (inside its own parser and expression limits)
// with one placeholder per parameter; anything else is a finding.

#include "engine/EngineError.h"
#include "engine/FieldValues.h"
#include "engine/FilterParser.h"
#include "engine/Sqlite.h"
#include "engine/TableStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace zel;

namespace {

const QList<FieldDef>& fields()
{
    static const QList<FieldDef> list = {
        {QStringLiteral("IdRegistro"), FieldType::AutoInc},
        {QStringLiteral("sNombre"), FieldType::String, 20},
        {QStringLiteral("mNotas"), FieldType::Memo},
        {QStringLiteral("fActivo"), FieldType::Boolean},
        {QStringLiteral("nEdad"), FieldType::Integer},
        {QStringLiteral("xImporte"), FieldType::Float},
        {QStringLiteral("dFecha"), FieldType::Date},
        {QStringLiteral("tHora"), FieldType::Time},
        {QStringLiteral("dtAlta"), FieldType::DateTime},
        {QStringLiteral("bFoto"), FieldType::Blob},
        {QStringLiteral("Nombre Raro"), FieldType::String, 10},
    };
    return list;
}

// An empty table with the fields' columns, as the engine lays one out.
sqlite3* database()
{
    static const sql::DbHandle db = [] {
        sql::DbHandle handle = sql::openDatabase(QStringLiteral(":memory:"), false, true, QStringLiteral("fuzz"));
        QStringList columns{RecordIdColumn + QStringLiteral(" INTEGER PRIMARY KEY")};
        for (const FieldDef& field : fields())
            columns << sql::quoteIdent(field.name) + u' ' + columnType(field.type);
        sql::exec(handle.get(), QStringLiteral("CREATE TABLE data(%1)").arg(columns.join(QStringLiteral(", "))),
                  QStringLiteral("fuzz"));
        return handle;
    }();
    return db.get();
}

[[noreturn]] void finding(const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail.left(2000)));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString expression = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    SqlCondition condition;
    try {
        condition = parseFilter(expression, fields(), QStringLiteral("BdFuzz"));
    } catch (const EngineError& error) {
        if (error.code() != ErrorCode::FilterError)
            finding("not a filter error", error.message());
        return 0;
    }
    if (condition.where.isEmpty())
        return 0;
    // As a locate under the filter asks it: the filter and one more term.
    const QByteArray sqlText = QStringLiteral("SELECT %1 FROM data WHERE %2 AND substr(sNombre, 1, 3) = ? COLLATE "
                                              "NOCASE ORDER BY sNombre COLLATE NOCASE DESC, %1 LIMIT 1")
                                   .arg(RecordIdColumn, condition.where)
                                   .toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(database(), sqlText.constData(), int(sqlText.size()), &statement, nullptr);
    if (rc != SQLITE_OK)
        finding("SQLite refuses an accepted filter",
                QString::fromUtf8(sqlite3_errmsg(database())) + QStringLiteral(" in ") + expression);
    const int placeholders = sqlite3_bind_parameter_count(statement);
    sqlite3_finalize(statement);
    if (placeholders != condition.params.size() + 1)
        finding("placeholders and parameters differ", expression);
    return 0;
}
