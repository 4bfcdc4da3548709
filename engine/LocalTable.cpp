#include "engine/LocalTable.h"

#include "engine/EngineError.h"
#include "engine/FieldValues.h"
#include "engine/FileLock.h"
#include "engine/FilterParser.h"
#include "engine/KeyCache.h"
#include "engine/MemoryTables.h"
#include "engine/Rebuild.h"
#include "engine/TableNames.h"
#include "engine/TableStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_map>

namespace zel {

namespace {
constexpr int prefetchRows = 1024;
} // namespace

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

    TableLocation resolve() const
    {
        if (tableName.trimmed().isEmpty())
            throw EngineError(ErrorCode::TableNotFound, QStringLiteral("No table name was given"));
        TableLocation where = locateTable(folder(), tableName);
        if (!where.memory && !QFileInfo(where.folder).isDir())
            throw EngineError(ErrorCode::FolderNotFound,
                              QStringLiteral("The folder %1 of the table %2 does not exist").arg(where.folder, where.baseName),
                              where.baseName);
        return where;
    }

    // ---- Version tracking: other objects' changes make the record set stale ----
    qint64 version()
    {
        if (memory)
            return 0;
        sql::Statement& query = statement(dataVersion, QStringLiteral("PRAGMA data_version"));
        const qint64 value = query.step() ? query.columnInt(0) : 0;
        query.reset();
        return value;
    }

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
    std::optional<sql::Transaction> writeTransaction()
    {
        std::optional<sql::Transaction> transaction;
        if (sqlite3_get_autocommit(db) != 0)
            transaction.emplace(db, name());
        return transaction;
    }

    // Inserts the record and returns its record id. The insert comes first and the
    // counter moves only after it, so a refused insert leaves the counter alone; should
    // moving the counter fail inside the caller's transaction, the record goes again.
    qint64 insertRecord(QVariantList& stored)
    {
        std::optional<sql::Transaction> transaction = writeTransaction();
        qint64 next = 0;
        if (autoIncField >= 0) {
            sql::Statement& last =
                statement(readAutoInc, QStringLiteral("SELECT value FROM zel_meta WHERE key = 'autoinc'"));
            next = (last.step() ? last.columnInt(0) : 0) + 1;
            last.reset();
            stored[autoIncField] = next;
        }
        sql::Statement& insert = statement(insertRow, [this] {
            const QStringList marks(fields.size(), QStringLiteral("?"));
            return QStringLiteral("INSERT INTO data(%1) VALUES(%2)").arg(selectColumns(), marks.join(QStringLiteral(", ")));
        });
        insert.bindAll(stored);
        insert.step();
        insert.reset();
        const qint64 rid = sqlite3_last_insert_rowid(db);
        if (autoIncField >= 0) {
            try {
                sql::Statement& write =
                    statement(writeAutoInc, QStringLiteral("UPDATE zel_meta SET value = ? WHERE key = 'autoinc'"));
                write.bind(1, next);
                write.step();
                write.reset();
            } catch (...) {
                if (!transaction)
                    undoInsert(rid);
                throw;
            }
        }
        if (transaction)
            transaction->commit();
        return rid;
    }
    void undoInsert(qint64 rid)
    {
        if (sqlite3_get_autocommit(db) != 0)
            return; // SQLite already rolled the whole transaction back
        sqlite3_stmt* erase = nullptr;
        const QByteArray text = QStringLiteral("DELETE FROM data WHERE %1 = ?").arg(RecordIdColumn).toUtf8();
        bool undone = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &erase, nullptr) == SQLITE_OK &&
                      sqlite3_bind_int64(erase, 1, rid) == SQLITE_OK && sqlite3_step(erase) == SQLITE_DONE;
        sqlite3_finalize(erase);
        // A record whose number the counter does not cover must not stay.
        if (!undone)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void noteForeignChanges()
    {
        const qint64 now = version();
        if (now != seenVersion) {
            seenVersion = now;
            ridsDirty = true;
            cache.clear();
        }
    }
    void noteOwnChange()
    {
        cache.clear();
        if (memory)
            ridsDirty = true;
    }

    // ---- Record set ----
    QString selectColumns() const
    {
        QStringList columns;
        for (const FieldDef& field : fields)
            columns << sql::quoteIdent(field.name);
        return columns.join(QStringLiteral(", "));
    }
    QString whereClause() const
    {
        return condition.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition.where;
    }

    void reloadRids()
    {
        rids.clear();
        sql::Statement query(db,
                             QStringLiteral("SELECT %1 FROM data%2 ORDER BY %3")
                                 .arg(RecordIdColumn, whereClause(), orderBy),
                             name());
        query.bindAll(condition.params);
        while (query.step())
            rids.push_back(query.columnInt(0));
        ridsDirty = false;
        // Keep the current record when it is still in the set.
        const auto found = std::find(rids.begin(), rids.end(), currentRid);
        if (found != rids.end())
            pos = int(found - rids.begin());
        else
            pos = rids.empty() ? -1 : std::clamp(pos, 0, int(rids.size()) - 1);
    }
    void ensureRids()
    {
        if (ridsDirty)
            reloadRids();
    }

    bool fetchStored(qint64 rid, QVariantList& stored)
    {
        const auto cached = cache.find(rid);
        if (cached != cache.end()) {
            stored = cached->second;
            return true;
        }
        const bool natural = orderBy == RecordIdColumn;
        if (natural && pos >= 0 && pos < int(rids.size()) && rids[pos] == rid) {
            // Read ahead in stored order: one range query instead of one query per record
            // (a short one when records may carry large blobs).
            const int window = hasBlobs ? 8 : prefetchRows;
            const int last = std::min(int(rids.size()) - 1, pos + window - 1);
            cache.clear();
            sql::Statement& query = statement(
                readAhead,
                QStringLiteral("SELECT %1, %2 FROM data WHERE %1 BETWEEN ? AND ?").arg(RecordIdColumn, selectColumns()));
            query.bind(1, rid);
            query.bind(2, rids[last]);
            const int count = int(fields.size());
            while (query.step()) {
                QVariantList row(count);
                QVariant* values = row.data();
                for (int i = 0; i < count; ++i)
                    values[i] = query.column(i + 1);
                cache.emplace(query.columnInt(0), std::move(row));
            }
            query.reset();
            const auto found = cache.find(rid);
            if (found == cache.end())
                return false;
            stored = found->second;
            return true;
        }
        if (!selectRow)
            selectRow = std::make_unique<sql::Statement>(
                db, QStringLiteral("SELECT %1 FROM data WHERE %2 = ?").arg(selectColumns(), RecordIdColumn), name());
        selectRow->reset();
        selectRow->bind(1, rid);
        if (!selectRow->step()) {
            selectRow->reset();
            return false;
        }
        stored.clear();
        for (int i = 0; i < fields.size(); ++i)
            stored << selectRow->column(i);
        selectRow->reset();
        if (cache.size() > size_t(prefetchRows))
            cache.clear();
        cache.emplace(rid, stored);
        return true;
    }

    // Loads the record at pos into current; false when it vanished.
    bool loadCurrent()
    {
        if (pos < 0 || pos >= int(rids.size())) {
            currentRid = 0;
            current = QVariantList(fields.size());
            computeCalc();
            return true;
        }
        QVariantList stored;
        if (!fetchStored(rids[pos], stored))
            return false;
        currentRid = rids[pos];
        current = std::move(stored);
        computeCalc();
        return true;
    }

    void settle()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (loadCurrent())
                return;
            // Deleted by someone else meanwhile.
            ridsDirty = true;
            cache.clear();
            currentRid = 0;
            reloadRids();
        }
        currentRid = 0;
        current = QVariantList(fields.size());
    }

    void computeCalc()
    {
        calcValues = QVariantList(calcFields.size());
        if (!onCalc || calcFields.isEmpty())
            return;
        const DatasetState saved = state;
        state = DatasetState::CalcFields;
        try {
            onCalc(self);
        } catch (...) {
            state = saved;
            throw;
        }
        state = saved;
    }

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

    // ---- Record locks ----
    bool tryLock(qint64 rid)
    {
        if (memory) {
            std::lock_guard guard(memory->mutex);
            const auto found = memory->recordLocks.find(rid);
            if (found != memory->recordLocks.end() && found->second != this)
                return false;
            memory->recordLocks[rid] = this;
            return true;
        }
        return fileLock.lockRecord(rid);
    }
    void lockRecord(qint64 rid)
    {
        const int retries = session.lockRetryCount();
        for (int attempt = 0;; ++attempt) {
            if (tryLock(rid)) {
                lockedRid = rid;
                return;
            }
            if (attempt >= retries)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(session.lockWaitTime()));
        }
        raise(ErrorCode::RecordLocked,
              QStringLiteral("The record of the table %1 is being modified by another user").arg(name()));
    }
    void unlockRecord()
    {
        if (!lockedRid)
            return;
        if (memory) {
            std::lock_guard guard(memory->mutex);
            memory->recordLocks.erase(lockedRid);
        } else {
            fileLock.unlockRecord(lockedRid);
        }
        lockedRid = 0;
    }

    // Callers mostly read fields in order by their exact names: try the one after the
    // last hit first, then exact names, then without regard to case.
    int fieldIndex(const QString& fieldName)
    {
        const int count = int(fields.size());
        for (int k = 0; k < count; ++k) {
            const int i = (lastFieldHit + 1 + k) % count;
            if (fields[i].name == fieldName)
                return lastFieldHit = i;
        }
        const int index = findField(fields, fieldName);
        if (index >= 0)
            lastFieldHit = index;
        return index;
    }

    [[noreturn]] void unknownField(const QString& fieldName) const
    {
        raise(ErrorCode::FieldNotFound, QStringLiteral("The field %1 does not exist in the table %2").arg(fieldName, name()));
    }

    void applyIndexAndFilter()
    {
        orderBy = RecordIdColumn;
        if (!indexName.isEmpty()) {
            const int found = findIndex(indexes, indexName);
            if (found < 0)
                raise(ErrorCode::IndexNotFound,
                      QStringLiteral("The index %1 does not exist in the table %2").arg(indexName, name()));
            QStringList columns;
            for (const QString& fieldName : indexes[found].fields) {
                const FieldDef& field = fields[fieldIndex(fieldName)];
                QString column = sql::quoteIdent(field.name);
                if (indexes[found].caseInsensitive && (field.type == FieldType::String || field.type == FieldType::Memo))
                    column += QStringLiteral(" COLLATE NOCASE");
                if (indexes[found].descending)
                    column += QStringLiteral(" DESC");
                columns << column;
            }
            columns << RecordIdColumn;
            orderBy = columns.join(QStringLiteral(", "));
        }
        condition = filtered && !filterText.trimmed().isEmpty() ? parseFilter(filterText, fields, name())
                                                                : SqlCondition{};
        ridsDirty = true;
        cache.clear();
    }

    void release()
    {
        if (db && sqlite3_get_autocommit(db) == 0)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        unlockRecord();
        selectRow.reset();
        readAhead.reset();
        for (auto* slot : {&insertRow, &updateRow, &deleteRow, &readAutoInc, &writeAutoInc, &dataVersion})
            slot->reset();
        lastFieldHit = -1;
        if (memory) {
            std::lock_guard guard(memory->mutex);
            --memory->openCount;
            memory->exclusive = false;
        }
        memory.reset();
        ownDb.reset();
        db = nullptr;
        fileLock.release();
        rids.clear();
        cache.clear();
        current.clear();
        buffer.clear();
        calcValues.clear();
        pos = -1;
        currentRid = 0;
        eofFlag = bofFlag = true;
        state = DatasetState::Inactive;
    }

    void openStorage()
    {
        location = resolve();
        const QString table = location.baseName;
        if (location.memory) {
            memory = findMemoryTable(location.baseName);
            if (!memory)
                raise(ErrorCode::TableNotFound, QStringLiteral("The table %1 does not exist").arg(table));
            std::lock_guard guard(memory->mutex);
            if (memory->exclusive || (exclusive && memory->openCount > 0)) {
                memory.reset();
                raise(ErrorCode::DatabaseInUse,
                      QStringLiteral("The table %1 is in use by another session").arg(table));
            }
            ++memory->openCount;
            memory->exclusive = exclusive;
            db = memory->db.get();
            return;
        }
        if (!location.exists)
            raise(ErrorCode::TableNotFound, QStringLiteral("The table %1 does not exist in %2").arg(table, location.folder));
        fileLock = FileLock::acquire(location.path, exclusive ? FileLock::Mode::Exclusive : FileLock::Mode::Shared,
                                     table, session.lockRetryCount(), session.lockWaitTime());
        OpenedFile opened = openTableFile(session, location.path, readOnly, table);
        if (opened.legacy)
            raise(ErrorCode::OldFormat,
                  QStringLiteral("The table %1 is in the older format %2 and must be upgraded first")
                      .arg(table, LegacyFormatVersion));
        ownDb = std::move(opened.db);
        password = opened.password;
        db = ownDb.get();
        sqlite3_busy_timeout(db, std::max(1000, session.lockRetryCount() * session.lockWaitTime()));
        if (!session.durableWrites())
            sql::exec(db, QStringLiteral("PRAGMA synchronous = OFF"), table);
    }

    // Opens the stored file for a structure operation while the table is closed.
    OpenedFile openForReading()
    {
        location = resolve();
        if (!location.exists)
            raise(ErrorCode::TableNotFound,
                  QStringLiteral("The table %1 does not exist in %2").arg(location.baseName, location.folder));
        return openTableFile(session, location.path, true, location.baseName);
    }

    void withStoredDb(const std::function<void(sqlite3*, bool legacy, const QString& password)>& work)
    {
        if (db) {
            work(db, false, password);
            return;
        }
        location = resolve();
        if (location.memory) {
            auto table = findMemoryTable(location.baseName);
            if (!table)
                raise(ErrorCode::TableNotFound, QStringLiteral("The table %1 does not exist").arg(location.baseName));
            work(table->db.get(), false, {});
            return;
        }
        OpenedFile opened = openForReading();
        work(opened.db.get(), opened.legacy, opened.password);
    }

    void runRebuild(RebuildPlan plan)
    {
        const bool wasActive = state != DatasetState::Inactive;
        location = resolve();
        if (location.memory)
            raise(ErrorCode::NotSupported,
                  QStringLiteral("The in-memory table %1 cannot be rebuilt").arg(location.baseName));
        if (!location.exists)
            raise(ErrorCode::TableNotFound,
                  QStringLiteral("The table %1 does not exist in %2").arg(location.baseName, location.folder));
        if (wasActive)
            self.close();
        plan.path = location.path;
        plan.tableName = location.baseName;
        rebuildTable(session, std::move(plan));
        if (wasActive)
            self.open();
    }
};

LocalTable::LocalTable(Session& session) : d(std::make_unique<Impl>(*this, session)) {}

LocalTable::~LocalTable() { close(); }

Session& LocalTable::session() const { return d->session; }

void LocalTable::setDatabaseName(const QString& name)
{
    d->requireInactive("database");
    d->databaseName = name;
}
QString LocalTable::databaseName() const { return d->databaseName; }

void LocalTable::setTableName(const QString& name)
{
    d->requireInactive("name");
    d->tableName = name;
    d->location = {};
}
QString LocalTable::tableName() const { return d->tableName; }

void LocalTable::setExclusive(bool exclusive)
{
    d->requireInactive("exclusive mode");
    d->exclusive = exclusive;
}
bool LocalTable::exclusive() const { return d->exclusive; }

void LocalTable::setReadOnly(bool readOnly)
{
    d->requireInactive("read-only mode");
    d->readOnly = readOnly;
}
bool LocalTable::readOnly() const { return d->readOnly; }

void LocalTable::setIndexName(const QString& name)
{
    if (d->state == DatasetState::Inactive) {
        d->indexName = name;
        return;
    }
    d->browseMode();
    const QString previous = d->indexName;
    d->indexName = name;
    try {
        d->applyIndexAndFilter();
    } catch (...) {
        d->indexName = previous;
        d->applyIndexAndFilter();
        throw;
    }
    d->ensureRids();
    d->settle();
}
QString LocalTable::indexName() const { return d->indexName; }

void LocalTable::open()
{
    if (d->state != DatasetState::Inactive)
        return;
    try {
        d->openStorage();
        readDefinitions(d->db, d->fields, d->indexes, d->name());
        d->autoIncField = -1;
        d->hasBlobs = false;
        d->defaults.clear();
        for (int i = 0; i < d->fields.size(); ++i) {
            if (d->fields[i].type == FieldType::AutoInc)
                d->autoIncField = i;
            d->hasBlobs = d->hasBlobs || d->fields[i].type == FieldType::Blob;
            d->defaults << (d->fields[i].type == FieldType::AutoInc
                                ? QVariant()
                                : toStorage(d->fields[i], d->fields[i].defaultValue, d->name()));
        }
        for (const FieldDef& calc : d->calcFields)
            if (d->fieldIndex(calc.name) >= 0)
                d->raise(ErrorCode::InvalidDefinition,
                         QStringLiteral("The calculated field %1 has the name of a field of the table %2")
                             .arg(calc.name, d->name()));
        d->applyIndexAndFilter();
        d->seenVersion = d->version();
        d->state = DatasetState::Browse;
        d->currentRid = 0;
        d->pos = 0;
        d->reloadRids();
        d->pos = d->rids.empty() ? -1 : 0;
        d->bofFlag = true;
        d->eofFlag = d->rids.empty();
        d->settle();
    } catch (...) {
        d->release();
        throw;
    }
    d->fire(d->afterOpen);
    d->fire(d->afterScroll);
}

void LocalTable::close()
{
    if (d->state == DatasetState::Inactive)
        return;
    d->release();
}

bool LocalTable::isActive() const { return d->state != DatasetState::Inactive; }

bool LocalTable::exists()
{
    const TableLocation where = locateTable(d->folder(), d->tableName);
    if (where.memory)
        return findMemoryTable(where.baseName) != nullptr;
    return where.exists;
}

DatasetState LocalTable::state() const { return d->state; }

void LocalTable::setFilter(const QString& expression)
{
    if (d->state == DatasetState::Inactive || !d->filtered) {
        d->filterText = expression;
        return;
    }
    d->browseMode();
    const QString previous = d->filterText;
    d->filterText = expression;
    try {
        d->applyIndexAndFilter();
    } catch (...) {
        d->filterText = previous;
        d->applyIndexAndFilter();
        throw;
    }
    first();
}
QString LocalTable::filter() const { return d->filterText; }

void LocalTable::setFiltered(bool filtered)
{
    if (d->state == DatasetState::Inactive || d->filtered == filtered) {
        d->filtered = filtered;
        return;
    }
    d->browseMode();
    d->filtered = filtered;
    try {
        d->applyIndexAndFilter();
    } catch (...) {
        d->filtered = !filtered;
        d->applyIndexAndFilter();
        throw;
    }
    first();
}
bool LocalTable::filtered() const { return d->filtered; }

int LocalTable::recordCount()
{
    d->requireActive();
    d->noteForeignChanges();
    d->ensureRids();
    return int(d->rids.size());
}

void LocalTable::first()
{
    d->requireActive();
    d->browseMode();
    d->noteForeignChanges();
    d->ensureRids();
    d->pos = d->rids.empty() ? -1 : 0;
    d->bofFlag = true;
    d->eofFlag = d->rids.empty();
    d->settle();
    d->fire(d->afterScroll);
}

void LocalTable::last()
{
    d->requireActive();
    d->browseMode();
    d->noteForeignChanges();
    d->ensureRids();
    d->pos = int(d->rids.size()) - 1;
    d->eofFlag = true;
    d->bofFlag = d->rids.empty();
    d->settle();
    d->fire(d->afterScroll);
}

void LocalTable::next()
{
    d->requireActive();
    d->browseMode();
    d->ensureRids();
    if (d->pos + 1 < int(d->rids.size())) {
        ++d->pos;
        d->eofFlag = d->bofFlag = false;
        d->settle();
        d->fire(d->afterScroll);
    } else {
        d->eofFlag = true;
    }
}

void LocalTable::prior()
{
    d->requireActive();
    d->browseMode();
    d->ensureRids();
    if (d->pos > 0) {
        --d->pos;
        d->eofFlag = d->bofFlag = false;
        d->settle();
        d->fire(d->afterScroll);
    } else {
        d->bofFlag = true;
    }
}

bool LocalTable::eof() const { return d->state == DatasetState::Inactive || d->eofFlag; }
bool LocalTable::bof() const { return d->state == DatasetState::Inactive || d->bofFlag; }

int LocalTable::recNo() const
{
    if (d->state == DatasetState::Inactive)
        return 0;
    if (d->state == DatasetState::Insert)
        return 0;
    d->ensureRids();
    return d->pos < 0 ? 0 : d->pos + 1;
}

void LocalTable::setRecNo(int recNo)
{
    d->requireActive();
    d->browseMode();
    d->ensureRids();
    if (d->rids.empty())
        return;
    d->pos = std::clamp(recNo - 1, 0, int(d->rids.size()) - 1);
    d->bofFlag = d->pos == 0 && recNo <= 1;
    d->eofFlag = false;
    d->settle();
    d->fire(d->afterScroll);
}

void LocalTable::refresh()
{
    d->requireActive();
    d->browseMode();
    d->cache.clear();
    d->seenVersion = d->version();
    d->reloadRids();
    d->settle();
}

bool LocalTable::locate(const QString& fieldList, const QVariantList& values, LocateOptions options)
{
    d->requireActive();
    d->browseMode();
    const QStringList names = fieldList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size())
        d->raise(ErrorCode::FilterError,
                 QStringLiteral("Locate on the table %1 needs one value per field").arg(d->name()));
    QStringList terms;
    QVariantList params = d->condition.params;
    if (!d->condition.where.isEmpty())
        terms << d->condition.where;
    for (int i = 0; i < names.size(); ++i) {
        const int index = d->fieldIndex(names[i].trimmed());
        if (index < 0)
            d->unknownField(names[i].trimmed());
        const FieldDef& field = d->fields[index];
        const QString column = sql::quoteIdent(field.name);
        if (!values[i].isValid() || values[i].isNull()) {
            terms << QStringLiteral("%1 IS NULL").arg(column);
            continue;
        }
        const bool text = field.type == FieldType::String || field.type == FieldType::Memo;
        if (text) {
            const QString value = values[i].toString();
            const QString collate = options.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString();
            if (options.partialKey)
                terms << QStringLiteral("substr(%1, 1, %2) = ?%3").arg(column).arg(value.size()).arg(collate);
            else
                terms << QStringLiteral("%1 = ?%2").arg(column, collate);
            params << value;
        } else {
            QVariant stored;
            try {
                stored = toStorage(field, values[i], d->name());
            } catch (const EngineError&) {
                return false;
            }
            terms << QStringLiteral("%1 = ?").arg(column);
            params << stored;
        }
    }
    sql::Statement query(d->db,
                         QStringLiteral("SELECT %1 FROM data WHERE %2 ORDER BY %3 LIMIT 1")
                             .arg(RecordIdColumn, terms.join(QStringLiteral(" AND ")), d->orderBy),
                         d->name());
    query.bindAll(params);
    if (!query.step())
        return false;
    return gotoRecordId(query.columnInt(0));
}

qint64 LocalTable::recordId() const
{
    if (d->state == DatasetState::Insert)
        return 0;
    return d->currentRid;
}

bool LocalTable::gotoRecordId(qint64 id)
{
    d->requireActive();
    d->browseMode();
    d->noteForeignChanges();
    d->ensureRids();
    const auto found = std::find(d->rids.begin(), d->rids.end(), id);
    if (found == d->rids.end())
        return false;
    d->pos = int(found - d->rids.begin());
    d->eofFlag = d->bofFlag = false;
    d->settle();
    d->fire(d->afterScroll);
    return true;
}

QList<FieldDef> LocalTable::fields() const
{
    QList<FieldDef> all = d->fields;
    all << d->calcFields;
    return all;
}

bool LocalTable::hasField(const QString& name) const
{
    return d->fieldIndex(name) >= 0 || findField(d->calcFields, name) >= 0;
}

QVariant LocalTable::fieldByName(const QString& name) const
{
    d->requireActive();
    const int index = d->fieldIndex(name);
    if (index >= 0) {
        const QVariantList& values = d->editing() ? d->buffer : d->current;
        return index < values.size() ? fromStorage(d->fields[index], values[index]) : QVariant();
    }
    const int calc = findField(d->calcFields, name);
    if (calc < 0)
        d->unknownField(name);
    return d->calcValues.value(calc);
}

void LocalTable::setFieldValue(const QString& name, const QVariant& value)
{
    d->requireActive();
    const int calc = findField(d->calcFields, name);
    if (calc >= 0 && d->fieldIndex(name) < 0) {
        if (d->state != DatasetState::CalcFields)
            d->raise(ErrorCode::InvalidState,
                     QStringLiteral("The calculated field %1 of the table %2 is set only while calculating").arg(name, d->name()));
        d->calcValues[calc] = fromStorage(d->calcFields[calc], toStorage(d->calcFields[calc], value, d->name()));
        return;
    }
    const int index = d->fieldIndex(name);
    if (index < 0)
        d->unknownField(name);
    if (!d->editing())
        d->raise(ErrorCode::InvalidState,
                 QStringLiteral("The table %1 is not in edit or insert mode").arg(d->name()));
    const FieldDef& field = d->fields[index];
    if (field.type == FieldType::AutoInc)
        d->raise(ErrorCode::FieldValueInvalid,
                 QStringLiteral("The auto-increment field %1 of the table %2 cannot be changed").arg(field.name, d->name()));
    d->buffer[index] = toStorage(field, value, d->name());
}

void LocalTable::edit()
{
    d->requireWritable();
    if (d->editing())
        return;
    const qint64 shown = d->currentRid;
    d->noteForeignChanges();
    d->ensureRids();
    if (shown != 0 && std::find(d->rids.begin(), d->rids.end(), shown) == d->rids.end()) {
        d->settle();
        d->raise(ErrorCode::RecordDeleted,
                 QStringLiteral("The record of the table %1 has been deleted by another user").arg(d->name()));
    }
    if (d->rids.empty() || d->pos < 0) {
        append();
        return;
    }
    const qint64 rid = d->rids[d->pos];
    d->lockRecord(rid);
    // Edit what is stored now, not what was read earlier.
    d->cache.erase(rid);
    QVariantList stored;
    bool found = false;
    try {
        found = d->fetchStored(rid, stored);
    } catch (...) {
        d->unlockRecord();
        throw;
    }
    if (!found) {
        d->unlockRecord();
        d->ridsDirty = true;
        d->raise(ErrorCode::RecordDeleted,
                 QStringLiteral("The record of the table %1 has been deleted by another user").arg(d->name()));
    }
    d->currentRid = rid;
    d->current = stored;
    d->buffer = stored;
    d->state = DatasetState::Edit;
    d->computeCalc();
}

void LocalTable::append()
{
    d->requireWritable();
    d->browseMode();
    d->ridBeforeInsert = d->currentRid;
    d->buffer = d->defaults;
    d->state = DatasetState::Insert;
    d->eofFlag = d->bofFlag = false;
    d->computeCalc();
    d->fire(d->onNewRecord);
}

void LocalTable::post()
{
    d->requireActive();
    if (!d->editing())
        return;
    d->fire(d->beforePost);
    for (int i = 0; i < d->fields.size(); ++i) {
        const FieldDef& field = d->fields[i];
        if (field.required && field.type != FieldType::AutoInc && !d->buffer[i].isValid())
            d->raise(ErrorCode::RequiredFieldMissing,
                     QStringLiteral("The field %1 of the table %2 must have a value").arg(field.name, d->name()));
    }
    QVariantList stored = d->buffer;

    const QString table = d->name();
    if (d->state == DatasetState::Insert) {
        const qint64 rid = d->insertRecord(stored);
        d->noteOwnChange();
        d->current = std::move(stored);
        d->currentRid = rid;
        d->state = DatasetState::Browse;
        const bool appendsAtEnd = d->orderBy == RecordIdColumn && d->condition.where.isEmpty() && !d->ridsDirty;
        if (appendsAtEnd) {
            d->rids.push_back(rid);
            d->pos = int(d->rids.size()) - 1;
        } else {
            d->ridsDirty = true;
            d->reloadRids();
        }
    } else {
        const qint64 rid = d->currentRid;
        {
            std::optional<sql::Transaction> transaction = d->writeTransaction();
            sql::Statement& update = d->statement(d->updateRow, [this] {
                QStringList assignments;
                for (const FieldDef& field : d->fields)
                    assignments << sql::quoteIdent(field.name) + QStringLiteral(" = ?");
                return QStringLiteral("UPDATE data SET %1 WHERE %2 = ?").arg(assignments.join(QStringLiteral(", ")), RecordIdColumn);
            });
            update.bindAll(stored);
            update.bind(stored.size() + 1, rid);
            update.step();
            update.reset();
            if (sqlite3_changes(d->db) == 0)
                d->raise(ErrorCode::RecordDeleted,
                         QStringLiteral("The record of the table %1 has been deleted by another user").arg(table));
            if (transaction)
                transaction->commit();
        }
        d->unlockRecord();
        d->noteOwnChange();
        d->current = std::move(stored);
        d->state = DatasetState::Browse;
        if (d->orderBy != RecordIdColumn || !d->condition.where.isEmpty()) {
            d->ridsDirty = true;
            d->reloadRids();
        }
    }
    if (!d->memory)
        d->seenVersion = d->version();
    d->computeCalc();
    d->fire(d->afterPost);
}

void LocalTable::cancel()
{
    if (!d->editing())
        return;
    const bool inserting = d->state == DatasetState::Insert;
    d->unlockRecord();
    d->state = DatasetState::Browse;
    d->buffer.clear();
    if (inserting)
        d->currentRid = d->ridBeforeInsert;
    d->ensureRids();
    d->eofFlag = d->rids.empty();
    d->bofFlag = d->rids.empty();
    d->settle();
}

void LocalTable::deleteRecord()
{
    d->requireWritable();
    if (d->state == DatasetState::Insert) {
        cancel();
        return;
    }
    d->ensureRids();
    if (d->rids.empty() || d->pos < 0)
        d->raise(ErrorCode::InvalidState, QStringLiteral("The table %1 has no record to delete").arg(d->name()));
    const qint64 rid = d->rids[d->pos];
    if (d->lockedRid != rid)
        d->lockRecord(rid);
    try {
        std::optional<sql::Transaction> transaction = d->writeTransaction();
        sql::Statement& erase =
            d->statement(d->deleteRow, QStringLiteral("DELETE FROM data WHERE %1 = ?").arg(RecordIdColumn));
        erase.bind(1, rid);
        erase.step();
        erase.reset();
        if (sqlite3_changes(d->db) == 0)
            d->raise(ErrorCode::RecordDeleted,
                     QStringLiteral("The record of the table %1 has been deleted by another user").arg(d->name()));
        if (transaction)
            transaction->commit();
    } catch (...) {
        d->unlockRecord();
        d->state = DatasetState::Browse;
        d->ridsDirty = true;
        throw;
    }
    d->unlockRecord();
    d->state = DatasetState::Browse;
    d->noteOwnChange();
    if (!d->memory)
        d->seenVersion = d->version();
    d->rids.erase(d->rids.begin() + d->pos);
    if (d->pos >= int(d->rids.size()))
        d->pos = int(d->rids.size()) - 1;
    d->currentRid = 0;
    d->eofFlag = d->rids.empty();
    d->bofFlag = d->rids.empty();
    d->settle();
    d->fire(d->afterDelete);
    d->fire(d->afterScroll);
}

void LocalTable::addCalculatedField(const FieldDef& field)
{
    d->requireInactive("calculated fields");
    if (findField(d->calcFields, field.name) >= 0)
        d->raise(ErrorCode::InvalidDefinition,
                 QStringLiteral("The calculated field %1 is defined twice").arg(field.name));
    d->calcFields << field;
}

void LocalTable::setOnCalcFields(Event handler) { d->onCalc = std::move(handler); }
void LocalTable::setAfterOpen(Event handler) { d->afterOpen = std::move(handler); }
void LocalTable::setAfterPost(Event handler) { d->afterPost = std::move(handler); }
void LocalTable::setAfterDelete(Event handler) { d->afterDelete = std::move(handler); }
void LocalTable::setAfterScroll(Event handler) { d->afterScroll = std::move(handler); }
void LocalTable::setBeforePost(Event handler) { d->beforePost = std::move(handler); }
void LocalTable::setOnNewRecord(Event handler) { d->onNewRecord = std::move(handler); }

QString LocalTable::formatVersion()
{
    QString version;
    d->withStoredDb([&](sqlite3* db, bool legacy, const QString&) {
        version = legacy ? readLegacyProperties(db, d->name()).formatVersion : readProperties(db, d->name()).formatVersion;
    });
    return version;
}

TableProperties LocalTable::properties()
{
    TableProperties result;
    d->withStoredDb([&](sqlite3* db, bool legacy, const QString& password) {
        result = legacy ? readLegacyProperties(db, d->name()) : readProperties(db, d->name());
        result.encrypted = !password.isEmpty();
        result.password = password;
    });
    return result;
}

void LocalTable::loadDefinitions()
{
    d->withStoredDb([&](sqlite3* db, bool legacy, const QString&) {
        if (legacy)
            readLegacyDefinitions(db, heldFields_, heldIndexes_, d->name());
        else
            readDefinitions(db, heldFields_, heldIndexes_, d->name());
    });
}

void LocalTable::createTable(const TableProperties& properties)
{
    d->requireInactive("structure");
    d->location = d->resolve();
    const QString table = d->location.baseName;
    checkDefinitions(heldFields_, heldIndexes_, table);
    if (d->location.memory) {
        auto memory = createMemoryTable(table);
        if (!memory)
            d->raise(ErrorCode::TableExists, QStringLiteral("The table %1 already exists").arg(table));
        try {
            sql::Transaction transaction(memory->db.get(), table);
            createSchema(memory->db.get(), heldFields_, heldIndexes_, properties, table);
            transaction.commit();
        } catch (...) {
            dropMemoryTable(table);
            throw;
        }
        return;
    }
    if (d->location.exists)
        d->raise(ErrorCode::TableExists, QStringLiteral("The table %1 already exists in %2").arg(table, d->location.folder));
    if (properties.encrypted && properties.password.isEmpty())
        d->raise(ErrorCode::InvalidDefinition,
                 QStringLiteral("The table %1 is to be encrypted but has no password").arg(table));
    const QString path = d->location.path;
    const QString building = path + QStringLiteral(".rebuild");
    QFile::remove(building);
    try {
        {
            sql::DbHandle db = sql::openDatabase(building, false, true, table);
            sql::applyKey(db.get(), properties.encrypted ? rawKey(properties.password, saltForNewFiles(properties.password)) : QByteArray());
            if (!d->session.durableWrites())
                sql::exec(db.get(), QStringLiteral("PRAGMA synchronous = OFF"), table);
            sql::Transaction transaction(db.get(), table);
            createSchema(db.get(), heldFields_, heldIndexes_, properties, table);
            transaction.commit();
        }
        // link() refuses to replace a file another program created meanwhile.
        if (::link(building.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0)
            d->raise(errno == EEXIST ? ErrorCode::TableExists : ErrorCode::WriteError,
                     QStringLiteral("The table %1 cannot be created in %2").arg(table, d->location.folder));
    } catch (...) {
        QFile::remove(building);
        throw;
    }
    QFile::remove(building);
}

void LocalTable::deleteTable()
{
    close();
    d->location = d->resolve();
    const QString table = d->location.baseName;
    if (d->location.memory) {
        auto memory = findMemoryTable(table);
        if (!memory)
            d->raise(ErrorCode::TableNotFound, QStringLiteral("The table %1 does not exist").arg(table));
        {
            std::lock_guard guard(memory->mutex);
            if (memory->openCount > 0)
                d->raise(ErrorCode::DatabaseInUse, QStringLiteral("The table %1 is in use").arg(table));
        }
        dropMemoryTable(table);
        return;
    }
    if (!d->location.exists)
        d->raise(ErrorCode::TableNotFound, QStringLiteral("The table %1 does not exist in %2").arg(table, d->location.folder));
    const FileLock lock = FileLock::acquire(d->location.path, FileLock::Mode::Exclusive, table,
                                            d->session.lockRetryCount(), d->session.lockWaitTime());
    if (!QFile::remove(d->location.path))
        d->raise(ErrorCode::WriteError, QStringLiteral("The table %1 cannot be deleted").arg(table));
}

void LocalTable::emptyTable()
{
    const bool wasActive = isActive();
    if (wasActive && !d->exclusive && !d->memory)
        close();
    if (!isActive()) {
        const bool wasExclusive = d->exclusive;
        d->exclusive = true;
        try {
            open();
        } catch (...) {
            d->exclusive = wasExclusive;
            throw;
        }
        d->exclusive = wasExclusive;
    }
    d->requireWritable();
    {
        std::optional<sql::Transaction> transaction = d->writeTransaction();
        sql::exec(d->db, QStringLiteral("DELETE FROM data"), d->name());
        if (transaction)
            transaction->commit();
    }
    d->noteOwnChange();
    d->ridsDirty = true;
    if (wasActive && isActive()) {
        first();
        return;
    }
    close();
    if (wasActive)
        open();
}

void LocalTable::restructure(const TableProperties& properties, bool keepBackups)
{
    if (heldFields_.isEmpty())
        loadDefinitions();
    RebuildPlan plan;
    plan.fields = heldFields_;
    plan.indexes = heldIndexes_;
    plan.properties = properties;
    plan.backupExtension = keepBackups ? QStringLiteral(".DBK") : QString();
    d->runRebuild(std::move(plan));
}

void LocalTable::upgradeTable()
{
    if (formatVersion() >= CurrentFormatVersion)
        return;
    RebuildPlan plan;
    plan.backupExtension = QStringLiteral(".DUP");
    d->runRebuild(std::move(plan));
}

bool LocalTable::repair(bool forceRebuild)
{
    close();
    if (checkIntegrity() && !forceRebuild)
        return true;
    RebuildPlan plan;
    plan.salvage = true;
    plan.backupExtension = QStringLiteral(".DBK");
    d->runRebuild(std::move(plan));
    return false;
}

void LocalTable::startTransaction()
{
    d->requireWritable();
    if (inTransaction())
        d->raise(ErrorCode::InvalidState, QStringLiteral("The table %1 is already in a transaction").arg(d->name()));
    d->browseMode();
    sql::exec(d->db, QStringLiteral("BEGIN IMMEDIATE"), d->name());
}

void LocalTable::commit()
{
    d->requireActive();
    if (!inTransaction())
        return;
    d->browseMode();
    sql::exec(d->db, QStringLiteral("COMMIT"), d->name());
}

void LocalTable::rollback()
{
    d->requireActive();
    if (!inTransaction())
        return;
    cancel();
    sql::exec(d->db, QStringLiteral("ROLLBACK"), d->name());
    d->ridsDirty = true;
    d->cache.clear();
    d->ensureRids();
    d->settle();
}

bool LocalTable::inTransaction() const { return d->db && sqlite3_get_autocommit(d->db) == 0; }

bool LocalTable::checkIntegrity()
{
    bool sound = false;
    try {
        d->withStoredDb([&](sqlite3* db, bool, const QString&) {
            sql::Statement check(db, QStringLiteral("PRAGMA integrity_check"), d->name());
            sound = check.step() && check.columnText(0) == QLatin1String("ok");
        });
    } catch (const EngineError& error) {
        if (error.code() != ErrorCode::TableCorrupt && error.code() != ErrorCode::ReadError)
            throw;
        return false;
    }
    return sound;
}

QString LocalTable::filePath() const
{
    const TableLocation where = locateTable(d->folder(), d->tableName);
    return where.memory ? QString() : where.path;
}

} // namespace zel
