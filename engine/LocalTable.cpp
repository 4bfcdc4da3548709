/*
 * The LocalTable methods for settings, opening, field values, editing, posting, deleting and
 * explicit transactions, all working on the shared Impl state. Open reads the definitions, finds
 * the auto-increment field, builds stored defaults and loads the record set. Edit locks a record
 * and loads its freshly stored values into current and buffer, setFieldValue converts values into
 * buffer, and post inserts or updates from buffer, then unlocks and reloads the record set when
 * order or filter could move the record. Each write goes through writeTransaction, which opens its
 * own transaction only when startTransaction has not opened one.
 */
#include "engine/LocalTableImpl.h"

#include "engine/FieldValues.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zel {

// SQLite reports autocommit only when no transaction is open, so an engaged Transaction comes back
// only outside startTransaction; inside one it stays empty, callers skip the commit, and the write
// joins the outer transaction.
std::optional<sql::Transaction> LocalTable::Impl::writeTransaction()
{
    std::optional<sql::Transaction> transaction;
    if (sqlite3_get_autocommit(db) != 0)
        transaction.emplace(db, name());
    return transaction;
}

qint64 LocalTable::Impl::insertRecord(QVariantList& stored)
{
    std::optional<sql::Transaction> transaction = writeTransaction();
    qint64 next = 0;
    if (autoIncField >= 0) {
        sql::Statement& last =
            statement(readAutoInc, QStringLiteral("SELECT value FROM zel_meta WHERE key = 'autoinc'"));
        // The counter holds the last number handed out; a stored 41 gives 42, and a missing row
        // gives 1. It is written into stored, so both the INSERT and the caller's list carry it.
        next = (last.step() ? last.columnInt(0) : 0) + 1;
        last.reset();
        stored[autoIncField] = next;
    }
    // The placeholder count equals fields.size() and the columns follow selectColumns(), so stored
    // must hold one stored value per field in that order.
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
            // Only inside an outer transaction is the inserted row removed by hand here.
            if (!transaction)
                undoInsert(rid);
            throw;
        }
    }
    if (transaction)
        transaction->commit();
    return rid;
}

// Uses the raw SQLite calls, which return codes and do not throw, so a failure here cannot replace
// the exception insertRecord is rethrowing.
void LocalTable::Impl::undoInsert(qint64 rid)
{
    if (sqlite3_get_autocommit(db) != 0)
        return; // SQLite already rolled the whole transaction back
    sqlite3_stmt* erase = nullptr;
    const QByteArray text = QStringLiteral("DELETE FROM data WHERE %1 = ?").arg(RecordIdColumn).toUtf8();
    // The && chain stops at the first failing call; finalizing a null statement is a no-op in
    // SQLite.
    bool undone = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &erase, nullptr) == SQLITE_OK &&
                  sqlite3_bind_int64(erase, 1, rid) == SQLITE_OK && sqlite3_step(erase) == SQLITE_DONE;
    sqlite3_finalize(erase);
    // A record whose number the counter does not cover must not stay.
    if (!undone)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Memory tables keep locks in a map shared through the MemoryTable under its mutex; a lock already
// held by this same Impl counts as success, so locking twice does not fail. File tables defer to
// fileLock.
bool LocalTable::Impl::tryLock(qint64 rid)
{
    if (memory) {
        MutexLock guard(memory->mutex);
        const auto found = memory->recordLocks.find(rid);
        if (found != memory->recordLocks.end() && found->second != this)
            return false;
        memory->recordLocks[rid] = this;
        return true;
    }
    return fileLock.lockRecord(rid);
}

// Makes retries + 1 attempts with lockWaitTime milliseconds between them: with 3 retries and 100
// ms that is 4 attempts and up to 300 ms of waiting before RecordLocked; with 0 retries, one
// attempt.
void LocalTable::Impl::lockRecord(qint64 rid)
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

// lockedRid 0 means no lock is held, so repeated calls do nothing.
void LocalTable::Impl::unlockRecord()
{
    if (!lockedRid)
        return;
    if (memory) {
        MutexLock guard(memory->mutex);
        memory->recordLocks.erase(lockedRid);
    } else {
        fileLock.unlockRecord(lockedRid);
    }
    lockedRid = 0;
}

LocalTable::LocalTable(Session& session) : d(std::make_unique<Impl>(*this, session)) {}

// Closing releases the storage and any open resources before Impl goes.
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
    // Clearing location makes name() fall back to the bare table name until the table is resolved
    // again.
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

QString LocalTable::indexName() const { return d->indexName; }

void LocalTable::open()
{
    // Opening an open table does nothing.
    if (d->state != DatasetState::Inactive)
        return;
    try {
        d->openStorage();
        readDefinitions(d->db, d->fields, d->indexes, d->name());
        // If several fields are AutoInc, the last one found is used. Defaults are kept in stored
        // form; the AutoInc slot stays invalid because insertRecord fills it.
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
        // A calculated field may not share a name with a stored field.
        for (const FieldDef& calc : d->calcFields)
            if (d->fieldIndex(calc.name) >= 0)
                d->raise(ErrorCode::InvalidDefinition,
                         QStringLiteral("The calculated field %1 has the name of a field of the table %2")
                             .arg(calc.name, d->name()));
        d->applyIndexAndFilter();
        // Remembering the data version lets later calls notice changes made by other objects.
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
        // Any failure releases what openStorage acquired and leaves the table inactive; the events
        // fire outside the try, so a throwing handler does not close the table.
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
    // Memory tables are looked up among the live in-memory tables, files by their resolved
    // location.
    const TableLocation where = locateTable(d->folder(), d->tableName);
    if (where.memory)
        return findMemoryTable(where.baseName) != nullptr;
    return where.exists;
}

DatasetState LocalTable::state() const { return d->state; }

QString LocalTable::filter() const { return d->filterText; }

bool LocalTable::filtered() const { return d->filtered; }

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
        // While editing the edit buffer is read, otherwise the current record; an index past the
        // list's end, as when there is no current record, gives an invalid QVariant.
        return index < values.size() ? fromStorage(d->fields[index], values[index]) : QVariant();
    }
    const int calc = findField(d->calcFields, name);
    if (calc < 0)
        d->unknownField(name);
    // QList::value returns an invalid QVariant for an index out of range.
    return d->calcValues.value(calc);
}

void LocalTable::setFieldValue(const QString& name, const QVariant& value)
{
    d->requireActive();
    const int calc = findField(d->calcFields, name);
    // A stored field with the same name takes precedence; calculated values can be set only while
    // the calc handler runs.
    if (calc >= 0 && d->fieldIndex(name) < 0) {
        if (d->state != DatasetState::CalcFields)
            d->raise(ErrorCode::InvalidState,
                     QStringLiteral("The calculated field %1 of the table %2 is set only while calculating").arg(name, d->name()));
        // The round trip through stored form applies the same conversion rules as stored fields.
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
    // The record shown must still be in the refreshed record set; if another object removed it,
    // the position is settled before the error.
    d->noteForeignChanges();
    d->ensureRids();
    if (shown != 0 && std::find(d->rids.begin(), d->rids.end(), shown) == d->rids.end()) {
        d->settle();
        d->raise(ErrorCode::RecordDeleted,
                 QStringLiteral("The record of the table %1 has been deleted by another user").arg(d->name()));
    }
    // With no record to edit, edit starts an insert instead.
    if (d->rids.empty() || d->pos < 0) {
        append();
        return;
    }
    const qint64 rid = d->rids[d->pos];
    // The lock comes before the fetch, and each failure path below releases it.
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
        // Marks the record set stale so the next access reloads it.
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
    // A pending edit is posted first; the record shown is remembered so cancel can return to it.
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
    // beforePost runs before the required-field check, so a handler may still fill required
    // fields.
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
        // Ordered by record id, unfiltered and with a fresh record set, the new record is added to
        // the cached list and made current without a reload; otherwise the set is reloaded.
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
            // The record id is bound after all field parameters: with 5 fields it is parameter 6.
            update.bind(stored.size() + 1, rid);
            update.step();
            update.reset();
            // No changed row means the record is gone; leaving the scope without commit drops the
            // own transaction.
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
        // Only an order or filter can move or hide the updated record, so only then is the set
        // reloaded.
        if (d->orderBy != RecordIdColumn || !d->condition.where.isEmpty()) {
            d->ridsDirty = true;
            d->reloadRids();
        }
    }
    // The own write changed the data version; for file tables it is taken as seen so it is not
    // treated as a foreign change.
    if (!d->memory)
        d->seenVersion = d->version();
    d->computeCalc();
    d->fire(d->afterPost);
}

void LocalTable::cancel()
{
    if (!d->editing())
        return;
    // Cancelling an insert returns to the record shown before it; the flags mark an empty set as
    // both ends.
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
    // Deleting an unposted insert just cancels it.
    if (d->state == DatasetState::Insert) {
        cancel();
        return;
    }
    d->ensureRids();
    if (d->rids.empty() || d->pos < 0)
        d->raise(ErrorCode::InvalidState, QStringLiteral("The table %1 has no record to delete").arg(d->name()));
    const qint64 rid = d->rids[d->pos];
    // An edit in progress already holds the lock on this record.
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
    // The record is removed from the cached list without a reload and pos is clamped: deleting the
    // last of 3 at pos 2 leaves pos 1; deleting the only record leaves pos -1.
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
    // Calculated fields are added only while closed, and a duplicate name is refused.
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

// BEGIN IMMEDIATE takes the write lock at once; a nested start is refused and a pending edit is
// posted first.
void LocalTable::startTransaction()
{
    d->requireWritable();
    if (inTransaction())
        d->raise(ErrorCode::InvalidState, QStringLiteral("The table %1 is already in a transaction").arg(d->name()));
    d->browseMode();
    sql::exec(d->db, QStringLiteral("BEGIN IMMEDIATE"), d->name());
}

// A pending edit is posted into the transaction before COMMIT; without a transaction nothing
// happens.
void LocalTable::commit()
{
    d->requireActive();
    if (!inTransaction())
        return;
    d->browseMode();
    sql::exec(d->db, QStringLiteral("COMMIT"), d->name());
}

// A pending edit is cancelled, not posted; after ROLLBACK the rows may differ from what was read,
// so the cache is dropped and the record set reloaded.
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

// SQLite reports autocommit 0 while a transaction is open; without a connection this is false.
bool LocalTable::inTransaction() const { return d->db && sqlite3_get_autocommit(d->db) == 0; }

} // namespace zel
