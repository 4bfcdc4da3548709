// Where an open table lives: its encrypted file, or an in-memory table of this process.
#include "engine/LocalTableImpl.h"

#include "engine/KeyCache.h"

#include <QFileInfo>

#include <algorithm>

namespace zel {

// A blank name is refused. File tables also need their folder to exist; memory tables skip that
// check.
TableLocation LocalTable::Impl::resolve() const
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

// An open transaction (autocommit off) is rolled back first. The statements are reset before the
// connection they use is closed. For a memory table the shared open count and exclusive flag are
// changed under its mutex. Every cursor field returns to the inactive state.
void LocalTable::Impl::release()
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
        MutexLock guard(memory->mutex);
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

void LocalTable::Impl::openStorage()
{
    location = resolve();
    const QString table = location.baseName;
    // A memory table is refused when another object holds it exclusively, or when this object
    // wants it exclusively while others have it open. Otherwise it is counted as open and its
    // shared database is used; the database is not owned here.
    if (location.memory) {
        memory = findMemoryTable(location.baseName);
        if (!memory)
            raise(ErrorCode::TableNotFound, QStringLiteral("The table %1 does not exist").arg(table));
        MutexLock guard(memory->mutex);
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
    // The file lock is taken before the file is opened and stays in fileLock until release().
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
    // The busy timeout is the lock retries times the wait, with at least 1000 ms: 10 retries of
    // 200 ms give 2000 ms.
    sqlite3_busy_timeout(db, std::max(1000, session.lockRetryCount() * session.lockWaitTime()));
    if (!session.durableWrites())
        sql::exec(db, QStringLiteral("PRAGMA synchronous = OFF"), table);
}

OpenedFile LocalTable::Impl::openForReading()
{
    location = resolve();
    if (!location.exists)
        raise(ErrorCode::TableNotFound,
              QStringLiteral("The table %1 does not exist in %2").arg(location.baseName, location.folder));
    return openTableFile(session, location.path, true, location.baseName);
}

// Runs work on a database that holds the table's stored definitions. The open connection is used
// when there is one; it is never legacy, because openStorage refuses that format. Otherwise it is
// the memory table's database, or a file opened read-only that stays open only until work returns.
void LocalTable::Impl::withStoredDb(const std::function<void(sqlite3*, bool legacy, const QString& password)>& work)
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

} // namespace zel
