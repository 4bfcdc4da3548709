#pragma once
// Thin RAII layer over the SQLCipher C API, for the engine's own use.

#include <QString>
#include <QVariant>

#include <sqlcipher/sqlite3.h>

#include <memory>

namespace zel::sql {

struct DbCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

// Opens a database file (or ":memory:"); throws EngineError(ReadError) naming tableName.
// A connection that several threads may use at once must be opened shared; the others
// skip SQLite's per-call locking (one object, one thread at a time).
DbHandle openDatabase(const QString& path, bool readOnly, bool create, const QString& tableName,
                      bool shared = false);

// Keys a freshly opened connection with a key text (KeyCache.h); empty leaves the file plain.
// Encrypted files use pages of EncryptedPageSize bytes.
inline constexpr int EncryptedPageSize = 4096;
void applyKey(sqlite3* db, const QByteArray& keyText);

// Throws the EngineError that matches an SQLite result code.
[[noreturn]] void fail(sqlite3* db, int rc, const QString& tableName, const QString& what);

class Statement
{
public:
    Statement(sqlite3* db, const QString& sqlText, const QString& tableName);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds a storage value (null, qint64/int/bool, double, QString, QByteArray); 1-based.
    void bind(int index, const QVariant& value);
    void bindAll(const QVariantList& values);
    // True while a row is available.
    bool step();
    void reset();
    int columnCount() const;
    // The column as a storage value: QVariant() for null, qint64, double, QString, QByteArray.
    QVariant column(int index) const;
    qint64 columnInt(int index) const;
    QString columnText(int index) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString tableName_;
};

// Runs statements without results.
void exec(sqlite3* db, const QString& sqlText, const QString& tableName);

// One transaction: BEGIN IMMEDIATE now (a savepoint inside an open transaction),
// rolled back unless commit() ran.
class Transaction
{
public:
    Transaction(sqlite3* db, const QString& tableName);
    ~Transaction();
    void commit();

private:
    sqlite3* db_;
    QString tableName_;
    bool nested_;
    bool done_ = false;
};

// "name" quoted as an SQL identifier.
QString quoteIdent(const QString& name);

} // namespace zel::sql
