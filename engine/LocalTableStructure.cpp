// Structure operations: create, delete, empty, restructure, upgrade, check and repair.
#include "engine/LocalTableImpl.h"

#include "engine/KeyCache.h"

#include <QFile>
#include <QScopedValueRollback>

#include <unistd.h>

namespace zel {

// The checks run before the table is closed, so a missing or in-memory table is refused while it
// stays open. Closing releases this object's own file lock before rebuildTable takes the exclusive
// one; afterwards the table is opened again if it was active.
void LocalTable::Impl::runRebuild(RebuildPlan plan)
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

QString LocalTable::formatVersion()
{
    QString version;
    // Reads the version from the stored properties, using the reader for the file's format.
    d->withStoredDb([&](sqlite3* db, bool legacy, const QString&) {
        version = legacy ? readLegacyProperties(db, d->name()).formatVersion : readProperties(db, d->name()).formatVersion;
    });
    return version;
}

TableProperties LocalTable::properties()
{
    TableProperties result;
    // Encryption is reported from the password the file was opened with, not from the stored
    // properties.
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

// Refused on an open table. Definitions are checked before anything is created. A memory table
// whose schema fails is dropped again, so the name stays free.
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
    // The file is built under a temporary name and only linked to the real name once complete. A
    // leftover temporary file from an earlier attempt is removed first.
    const QString building = path + QStringLiteral(".rebuild");
    QFile::remove(building);
    try {
        {
            // The inner scope closes the new database before it is linked into place.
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

// A memory table cannot be deleted while any table object has it open. For a file, the exclusive
// lock is held while the file is removed, which fails if another session has the file open.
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
            MutexLock guard(memory->mutex);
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

// Deleting all rows needs exclusive use. A file table opened shared is closed and opened again
// exclusively, and QScopedValueRollback restores the exclusive setting after that open. Example: a
// shared open table is closed, opened exclusively, emptied, closed and opened shared again. A
// table already open exclusively, or a memory table, stays open and moves to its first record.
void LocalTable::emptyTable()
{
    const bool wasActive = isActive();
    if (wasActive && !d->exclusive && !d->memory)
        close();
    if (!isActive()) {
        const QScopedValueRollback exclusiveForTheOpen(d->exclusive, true);
        open();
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
    // With no fields held, the stored definitions are loaded so the plan keeps them.
    if (heldFields_.isEmpty())
        loadDefinitions();
    RebuildPlan plan;
    plan.fields = heldFields_;
    plan.indexes = heldIndexes_;
    plan.properties = properties;
    plan.backupExtension = keepBackups ? QStringLiteral(".DBK") : QString();
    d->runRebuild(std::move(plan));
}

// The plan sets no fields, indexes or properties, so rebuildTable keeps the stored ones and only
// writes the current format, keeping the old file with the .DUP extension.
void LocalTable::upgradeTable()
{
    if (formatVersion() >= CurrentFormatVersion)
        return;
    RebuildPlan plan;
    plan.backupExtension = QStringLiteral(".DUP");
    d->runRebuild(std::move(plan));
}

// Returns true only when the check passed and no rebuild was forced. Otherwise the table is
// rebuilt in salvage mode, which copies the readable records and keeps a .DBK copy of the old
// file, and false is returned.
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

bool LocalTable::checkIntegrity()
{
    bool sound = false;
    try {
        d->withStoredDb([&](sqlite3* db, bool, const QString&) {
            sql::Statement check(db, QStringLiteral("PRAGMA integrity_check"), d->name());
            sound = check.step() && check.columnText(0) == QLatin1String("ok");
        });
    } catch (const EngineError& error) {
        // Corruption and read errors mean the table is not sound. Any other error, such as a
        // missing table, propagates.
        if (error.code() != ErrorCode::TableCorrupt && error.code() != ErrorCode::ReadError)
            throw;
        return false;
    }
    return sound;
}

// Works without opening the table; memory tables have no path and give an empty string.
QString LocalTable::filePath() const
{
    const TableLocation where = locateTable(d->folder(), d->tableName);
    return where.memory ? QString() : where.path;
}

} // namespace zel
