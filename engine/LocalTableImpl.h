#pragma once
// The inside of LocalTable, shared by the files that implement it by job:
//   LocalTable.cpp           settings, opening, field values, editing and posting
//   LocalTableRecords.cpp    the record set, navigation and read-ahead
//   LocalTableStorage.cpp    the table file versus the in-memory table
//   LocalTableStructure.cpp  creating, emptying, restructuring and repairing
// Not for use outside the engine.

#include "engine/EngineError.h"
#include "engine/FileLock.h"
#include "engine/FilterParser.h"
#include "engine/LocalTable.h"
#include "engine/MemoryTables.h"
#include "engine/Rebuild.h"
#include "engine/Sqlite.h"
#include "engine/TableNames.h"
#include "engine/TableStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zel {

struct LocalTable::Impl
{
    explicit Impl(LocalTable& owner, Session& s) : self(owner), session(s) {}

    LocalTable& self;
    Session& session;

    // Open parameters
    QString databaseName;
    QString tableName;
    bool exclusive = false;
    bool readOnly = false;
    QString indexName;
    QString filterText;
    bool filtered = false;

    // Open state
    DatasetState state = DatasetState::Inactive;
    TableLocation location;
    sql::DbHandle ownDb;
    std::shared_ptr<MemoryTable> memory;
    sqlite3* db = nullptr;
    FileLock fileLock;
    QString password;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    int autoIncField = -1;
    SqlCondition condition;
    QString orderBy;

    QList<FieldDef> calcFields;
    Event onCalc, afterOpen, afterPost, afterDelete, afterScroll, beforePost, onNewRecord;

    // Record set and position
    std::vector<qint64> rids;
    bool ridsDirty = true;
    qint64 seenVersion = -1;
    int pos = -1;
    bool eofFlag = true;
    bool bofFlag = true;
    qint64 currentRid = 0;
    QVariantList current;   // stored values of the current record
    QVariantList calcValues;
    QVariantList buffer;    // edit buffer, stored values
    QVariantList defaults;  // stored default values of the fields
    int lastFieldHit = -1;
    std::unique_ptr<sql::Statement> insertRow, updateRow, deleteRow, readAutoInc, writeAutoInc, dataVersion;
    qint64 lockedRid = 0;
    qint64 ridBeforeInsert = 0;
    std::unordered_map<qint64, QVariantList> cache; // stored rows by record id
    std::unique_ptr<sql::Statement> selectRow, readAhead;
    int readAheadRows = 0; // the next read-ahead's size; grows while a scan goes on
    bool hasBlobs = false;

    QString name() const { return location.baseName.isEmpty() ? bareTableName(tableName) : location.baseName; }

    [[noreturn]] void raise(int code, const QString& message) const { throw EngineError(code, message, name()); }

    void requireActive() const
    {
        if (state == DatasetState::Inactive)
            raise(ErrorCode::InvalidState, QStringLiteral("The table %1 is not open").arg(name()));
    }
    void requireInactive(const char* what) const
    {
        if (state != DatasetState::Inactive)
            raise(ErrorCode::InvalidState,
                  QStringLiteral("The table %1 must be closed to change its %2").arg(name(), QLatin1String(what)));
    }
    void requireWritable() const
    {
        requireActive();
        if (readOnly)
            raise(ErrorCode::ReadOnlyTable, QStringLiteral("The table %1 is open read-only").arg(name()));
    }
    bool editing() const { return state == DatasetState::Edit || state == DatasetState::Insert; }

    QString folder() const { return databaseName.isEmpty() ? session.dataFolder() : databaseName; }

    void fire(const Event& event)
    {
        if (event)
            event(self);
    }
    void browseMode()
    {
        if (editing())
            self.post();
    }
    [[noreturn]] void unknownField(const QString& fieldName) const
    {
        raise(ErrorCode::FieldNotFound, QStringLiteral("The field %1 does not exist in the table %2").arg(fieldName, name()));
    }

    // ---- Storage (LocalTableStorage.cpp) ----
    TableLocation resolve() const;
    void openStorage();
    void release();
    // Opens the stored file for a structure operation while the table is closed.
    OpenedFile openForReading();
    void withStoredDb(const std::function<void(sqlite3*, bool legacy, const QString& password)>& work);

    // ---- Record set (LocalTableRecords.cpp) ----
    // Other objects' changes make the record set stale.
    qint64 version();
    void noteForeignChanges();
    void noteOwnChange();
    QString selectColumns() const;
    QString whereClause() const;
    void applyIndexAndFilter();
    void reloadRids();
    void ensureRids()
    {
        if (ridsDirty)
            reloadRids();
    }
    bool fetchStored(qint64 rid, QVariantList& stored);
    // Loads the record at pos into current; false when it vanished.
    bool loadCurrent();
    void settle();
    void computeCalc();
    // Callers mostly read fields in order by their exact names: try the one after the
    // last hit first, then exact names, then without regard to case.
    int fieldIndex(const QString& fieldName);

    // ---- Writing (LocalTable.cpp) ----
    sql::Statement& statement(std::unique_ptr<sql::Statement>& slot, const QString& text)
    {
        return statement(slot, [&] { return text; });
    }
    // The text is built only the first time, not on every post.
    template<typename MakeText>
    sql::Statement& statement(std::unique_ptr<sql::Statement>& slot, const MakeText& makeText)
    {
        if (!slot)
            slot = std::make_unique<sql::Statement>(db, makeText(), name());
        slot->reset();
        return *slot;
    }
    // One write of a post or delete. Inside the caller's transaction a single statement
    // needs no savepoint, as SQLite keeps each statement atomic: a savepoint would copy
    // every page the write touches to a side journal, encrypted, on every post.
    std::optional<sql::Transaction> writeTransaction();
    // Inserts the record and returns its record id. The insert comes first and the
    // counter moves only after it, so a refused insert leaves the counter alone; should
    // moving the counter fail inside the caller's transaction, the record goes again.
    qint64 insertRecord(QVariantList& stored);
    void undoInsert(qint64 rid);
    bool tryLock(qint64 rid);
    void lockRecord(qint64 rid);
    void unlockRecord();

    // ---- Structure (LocalTableStructure.cpp) ----
    void runRebuild(RebuildPlan plan);
};

} // namespace zel
