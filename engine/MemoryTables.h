#pragma once
// In-memory tables ("\memory\Name"): one SQLite memory database each, shared by every
// table object of the process that opens the name, alive until deleted.

#include "core/Mutex.h"
#include "engine/Sqlite.h"

#include <QString>

#include <map>
#include <memory>

namespace zel {

struct MemoryTable
{
    sql::DbHandle db;
    Mutex mutex;
    int openCount GUARDED_BY(mutex) = 0;
    bool exclusive GUARDED_BY(mutex) = false;
    std::map<qint64, const void*> recordLocks GUARDED_BY(mutex); // record id -> owning table object
};

// The memory table of that name (without regard to case); null when none.
std::shared_ptr<MemoryTable> findMemoryTable(const QString& name);
// A new empty memory database registered under the name; null when the name is taken.
std::shared_ptr<MemoryTable> createMemoryTable(const QString& name);
void dropMemoryTable(const QString& name);

} // namespace zel
