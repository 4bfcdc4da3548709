/*
 * Keeps a process-wide registry of memory tables keyed by lower-case name, so lookups ignore case.
 * The registry is a function-local static built on first use, and its mutex guards the map.
 * Holders keep a table's database alive through their shared pointer even after the name is
 * dropped.
 */
#include "engine/MemoryTables.h"

namespace zel {

namespace {

struct Registry
{
    Mutex mutex;
    std::map<QString, std::shared_ptr<MemoryTable>> tables GUARDED_BY(mutex);
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

std::shared_ptr<MemoryTable> findMemoryTable(const QString& name)
{
    Registry& r = registry();
    MutexLock lock(r.mutex);
    const auto found = r.tables.find(name.toLower());
    return found == r.tables.end() ? nullptr : found->second;
}

std::shared_ptr<MemoryTable> createMemoryTable(const QString& name)
{
    Registry& r = registry();
    MutexLock lock(r.mutex);
    const QString key = name.toLower();
    if (r.tables.count(key))
        return nullptr;
    auto table = std::make_shared<MemoryTable>();
    table->db = sql::openDatabase(QStringLiteral(":memory:"), false, true, name, true);
    r.tables[key] = table;
    return table;
}

void dropMemoryTable(const QString& name)
{
    Registry& r = registry();
    MutexLock lock(r.mutex);
    r.tables.erase(name.toLower());
}

} // namespace zel
