/*
 * Wraps SQLCipher calls so that each failing result code becomes an EngineError through fail(),
 * which maps the primary code to an engine category. A caller opens a connection with openDatabase
 * and then applies applyKey before any read. Statement then prepares, binds, steps and reads
 * columns, exec runs SQL that returns no rows, and Transaction brackets a unit of work. Statement
 * and Transaction keep only the raw sqlite3 pointer, so the DbHandle that owns the connection must
 * outlive them.
 */
#include "engine/Sqlite.h"

#include "engine/EngineError.h"

namespace zel::sql {

namespace {
// Each connection's page cache grows page by page as pages are read, instead
// of starting with a block of pages written through at once: opening a small
// table then touches a few pages of memory, not hundreds.
void configureOnce()
{
    // The lambda runs once per process under the static's thread-safe initialisation.
    // sqlite3_config takes effect only before sqlite3_initialize, which is why the calls come in
    // this order.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)configured;
}
} // namespace

DbHandle openDatabase(const QString& path, bool readOnly, bool create, const QString& tableName, bool shared)
{
    configureOnce();
    sqlite3* raw = nullptr;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    flags |= shared ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    // sqlite3_open_v2 can return a connection even when it fails. Wrapping it in DbHandle before
    // the check means the throw still closes it, and its own error message is preferred over the
    // generic text for rc.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw EngineError(ErrorCode::ReadError,
                          QStringLiteral("The table %1 cannot be opened: %2")
                              .arg(tableName, QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))),
                          tableName);
    // Extended codes let fail() tell SQLITE_CONSTRAINT_UNIQUE and SQLITE_CONSTRAINT_PRIMARYKEY
    // apart from other constraint failures.
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

namespace {
// Up to 8 MB of decrypted pages per connection, so bulk work does not spill and re-read.
void setCacheSize(sqlite3* db) { sqlite3_exec(db, "PRAGMA cache_size = -8000", nullptr, nullptr, nullptr); }
} // namespace

void applyKey(sqlite3* db, const QByteArray& keyText)
{
    if (keyText.isEmpty()) {
        setCacheSize(db);
        return;
    }
    // Encrypted pages of 4096 bytes: a quarter of the cipher's per-page work of its
    // 1024-byte default. The default also covers files attached later on this connection.
    sqlite3_exec(db, "PRAGMA cipher_default_page_size = 4096", nullptr, nullptr, nullptr);
    // sqlite3_key does not check the key. A wrong key shows only at the first query on the
    // connection, which is how callers test passwords.
    sqlite3_key(db, keyText.constData(), int(keyText.size()));
    sqlite3_exec(db, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    setCacheSize(db);
}

void fail(sqlite3* db, int rc, const QString& tableName, const QString& what)
{
    const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // Masking with 0xff keeps the primary code, so an extended code such as
    // SQLITE_CONSTRAINT_UNIQUE lands in the SQLITE_CONSTRAINT case. There the full rc picks
    // DuplicateKey over FieldValueInvalid.
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw EngineError(ErrorCode::DuplicateKey,
                              QStringLiteral("Duplicate key in the table %1 (%2)").arg(tableName, detail), tableName);
        throw EngineError(ErrorCode::FieldValueInvalid,
                          QStringLiteral("A value does not fit the table %1 (%2)").arg(tableName, detail), tableName);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw EngineError(ErrorCode::TableLocked,
                          QStringLiteral("The table %1 is locked by another user").arg(tableName), tableName);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw EngineError(ErrorCode::TableCorrupt,
                          QStringLiteral("The table %1 is damaged or is not a table (%2)").arg(tableName, detail),
                          tableName);
    case SQLITE_READONLY:
        throw EngineError(ErrorCode::ReadOnlyTable,
                          QStringLiteral("The table %1 is read-only").arg(tableName), tableName);
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        throw EngineError(ErrorCode::WriteError,
                          QStringLiteral("An error has occurred while %1 the table %2 (%3)").arg(what, tableName, detail),
                          tableName);
    // Any code not listed above, including unusual ones, is reported as ReadError.
    default:
        throw EngineError(ErrorCode::ReadError,
                          QStringLiteral("An error has occurred while %1 the table %2 (%3)").arg(what, tableName, detail),
                          tableName);
    }
}

Statement::Statement(sqlite3* db, const QString& sqlText, const QString& tableName)
    : db_(db), tableName_(tableName)
{
    const QByteArray text = sqlText.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, text.constData(), text.size(), &stmt_, nullptr);
    // The statement is finalised and nulled before fail() throws, because a constructor that
    // throws never reaches the destructor.
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail(db_, rc, tableName_, QStringLiteral("reading"));
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        // Bool and all integer types bind as 64-bit integers, so true becomes 1. Types not listed
        // here bind as the UTF-8 text of toString().
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
            // QByteArray is destroyed when this block ends.
            rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt_, index, text.constData(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(db_, rc, tableName_, QStringLiteral("writing"));
}

void Statement::bindAll(const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Resetting after an error leaves the statement reusable before fail() throws.
    sqlite3_reset(stmt_);
    fail(db_, rc, tableName_, QStringLiteral("accessing"));
}

void Statement::reset()
{
    // Rewinds the statement, and clearing sets every parameter to NULL, so a reused statement
    // never carries an earlier row's values.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

QVariant Statement::column(int index) const
{
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index)),
                                          sqlite3_column_bytes(stmt_, index)));
    case SQLITE_BLOB: {
        // An empty blob comes back as a null pointer, which gives an empty QByteArray.
        const void* data = sqlite3_column_blob(stmt_, index);
        return QVariant(QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, index)));
    }
    default:
        return QVariant();
    }
}

qint64 Statement::columnInt(int index) const { return sqlite3_column_int64(stmt_, index); }

QString Statement::columnText(int index) const
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index)),
                             sqlite3_column_bytes(stmt_, index));
}

void exec(sqlite3* db, const QString& sqlText, const QString& tableName)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sqlText.toUtf8().constData(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        fail(db, rc, tableName, QStringLiteral("writing"));
}

Transaction::Transaction(sqlite3* db, const QString& tableName)
    : db_(db), tableName_(tableName), nested_(sqlite3_get_autocommit(db) == 0)
{
    exec(db_, nested_ ? QStringLiteral("SAVEPOINT zel_step") : QStringLiteral("BEGIN IMMEDIATE"), tableName_);
}

Transaction::~Transaction()
{
    // Rollback results are ignored so the destructor never throws. ROLLBACK TO undoes the
    // savepoint's work but keeps the savepoint, so RELEASE follows to drop it and leave the outer
    // transaction open.
    if (done_)
        return;
    if (nested_)
        sqlite3_exec(db_, "ROLLBACK TO zel_step; RELEASE zel_step", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    exec(db_, nested_ ? QStringLiteral("RELEASE zel_step") : QStringLiteral("COMMIT"), tableName_);
    // Set only after exec succeeds, so a commit that throws is still rolled back by the
    // destructor.
    done_ = true;
}

QString quoteIdent(const QString& name)
{
    // Each embedded quote is doubled and the whole name wrapped, e.g. a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace zel::sql
