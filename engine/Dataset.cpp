/*
 * Default bodies for the structure operations of Dataset. Each one throws EngineError with code
 * NotSupported, naming the operation and the table, so a kind of table overrides only the
 * operations it supports.
 */
#include "engine/Dataset.h"

#include "engine/EngineError.h"

namespace zel {

// Marked [[noreturn]], which lets the non-void defaults below have no return statement. For
// example, restructure on table Orders throws "The operation restructure is not available for the
// table Orders".
void Dataset::notSupported(const char* operation) const
{
    throw EngineError(ErrorCode::NotSupported,
                      QStringLiteral("The operation %1 is not available for the table %2")
                          .arg(QLatin1String(operation), tableName()),
                      tableName());
}

QString Dataset::formatVersion() { notSupported("format version"); }
TableProperties Dataset::properties() { notSupported("properties"); }
void Dataset::loadDefinitions() { notSupported("load definitions"); }
void Dataset::createTable(const TableProperties&) { notSupported("create table"); }
void Dataset::deleteTable() { notSupported("delete table"); }
void Dataset::emptyTable() { notSupported("empty table"); }
void Dataset::restructure(const TableProperties&, bool) { notSupported("restructure"); }
void Dataset::upgradeTable() { notSupported("upgrade"); }
bool Dataset::repair(bool) { notSupported("repair"); }

} // namespace zel
