// The record set: record ids in index order, navigation, and stored rows read ahead.
#include "engine/LocalTableImpl.h"

#include "engine/FieldValues.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace zel {

namespace {
// Rows read in one range query while scanning in stored order: few at first,
// since an open or a filter often reads a record or two, then twice as many
// at each read-ahead of the scan up to the most.
constexpr int firstPrefetchRows = 16;
// prefetchRows also bounds the cache on the one-row path: once it holds more than this many rows
// it is cleared before the next row is added.
constexpr int prefetchRows = 1024;
} // namespace

// Memory tables always report 0, so for them noteForeignChanges never sees a change. For files,
// SQLite's data_version changes when another connection commits to the file. The prepared
// statement is kept in dataVersion and reset after each step so that the next call can run it
// again.
qint64 LocalTable::Impl::version()
{
    if (memory)
        return 0;
    sql::Statement& query = statement(dataVersion, QStringLiteral("PRAGMA data_version"));
    const qint64 value = query.step() ? query.columnInt(0) : 0;
    query.reset();
    return value;
}

// Called by first, last, recordCount and gotoRecordId before ensureRids, so a commit by another
// connection makes the next ensureRids reload the ids and drops stored rows read earlier; next and
// prior skip this check and walk the list they already have.
void LocalTable::Impl::noteForeignChanges()
{
    const qint64 now = version();
    if (now != seenVersion) {
        seenVersion = now;
        ridsDirty = true;
        cache.clear();
    }
}

// The cache is always dropped. Only memory tables also mark the id list stale, because version()
// gives 0 for them and no later noteForeignChanges would do it.
void LocalTable::Impl::noteOwnChange()
{
    cache.clear();
    if (memory)
        ridsDirty = true;
}

// Quoted names in field order, so column i of a select built from this matches fields[i];
// fetchStored depends on that mapping.
QString LocalTable::Impl::selectColumns() const
{
    QStringList columns;
    for (const FieldDef& field : fields)
        columns << sql::quoteIdent(field.name);
    return columns.join(QStringLiteral(", "));
}

// The leading space lets the result be appended straight after "FROM data"; with no filter it is
// empty.
QString LocalTable::Impl::whereClause() const
{
    return condition.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition.where;
}

// Rebuilds the id list and clears the dirty flag. The current record keeps its place when its id
// is still listed. Otherwise the old position is clamped: with 5 ids left and pos 7, pos becomes
// 4. An empty list gives -1.
void LocalTable::Impl::reloadRids()
{
    rids.clear();
    // Every record in stored order: the record ids come from the narrowest index that
    // holds them all (SQLite's choice) and are sorted here, rather than from a walk of
    // the whole table, whose pages the scan that follows decrypts again.
    const bool everyRecordInStoredOrder = orderBy == RecordIdColumn && condition.where.isEmpty();
    // With an index set, orderBy ends with the record id column, so records with equal keys still
    // come back in a fixed order.
    sql::Statement query(db,
                         everyRecordInStoredOrder
                             ? QStringLiteral("SELECT %1 FROM data").arg(RecordIdColumn)
                             : QStringLiteral("SELECT %1 FROM data%2 ORDER BY %3").arg(RecordIdColumn, whereClause(), orderBy),
                         name());
    query.bindAll(condition.params);
    while (query.step())
        rids.push_back(query.columnInt(0));
    // The is_sorted check avoids a sort when the index already returned the ids in ascending
    // order.
    if (everyRecordInStoredOrder && !std::is_sorted(rids.begin(), rids.end()))
        std::sort(rids.begin(), rids.end());
    ridsDirty = false;
    // Each reload restarts read-ahead at the small window.
    readAheadRows = firstPrefetchRows;
    // Keep the current record when it is still in the set.
    const auto found = std::find(rids.begin(), rids.end(), currentRid);
    if (found != rids.end())
        pos = int(found - rids.begin());
    else
        pos = rids.empty() ? -1 : std::clamp(pos, 0, int(rids.size()) - 1);
}

// Fills stored with the row for rid and returns false only when no such row exists, for example
// because it was deleted meanwhile. A hit in the cache is copied out with no query.
bool LocalTable::Impl::fetchStored(qint64 rid, QVariantList& stored)
{
    const auto cached = cache.find(rid);
    if (cached != cache.end()) {
        stored = cached->second;
        return true;
    }
    const bool natural = orderBy == RecordIdColumn;
    // Read-ahead runs only in record id order and only when rid is the record at the current
    // position. The ids are then ascending, so one BETWEEN range covers positions pos through
    // last.
    if (natural && pos >= 0 && pos < int(rids.size()) && rids[pos] == rid) {
        // Read ahead in stored order: one range query instead of one query per record
        // (a short one when records may carry large blobs).
        const int window = hasBlobs ? 8 : std::max(readAheadRows, firstPrefetchRows);
        readAheadRows = std::min(window * 2, prefetchRows);
        // Example: with 100 ids, pos 90 and a window of 16, last is min(99, 105) = 99.
        const int last = std::min(int(rids.size()) - 1, pos + window - 1);
        // The cache is cleared first so that it holds only this window. Rows whose ids fall inside
        // the range but are not in the set, as with a filter, are cached too.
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
    // The one-row statement is prepared on first use and kept. It is reset before binding and
    // after each use so a stepped statement never carries over to the next call.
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

// A position outside the list gives an empty record: null values, currentRid 0 and true.
// currentRid changes only after the row was read, so on false it still names the previous record.
bool LocalTable::Impl::loadCurrent()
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

// Tries at most three times. After each miss the id list is reloaded; with currentRid at 0 the
// position is clamped rather than found. If every try misses, the record is left empty with
// currentRid 0.
void LocalTable::Impl::settle()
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

// Calculated values start as nulls, one per calculated field. During onCalc the state is
// CalcFields, and QScopedValueRollback restores the previous state even if the handler throws.
void LocalTable::Impl::computeCalc()
{
    calcValues = QVariantList(calcFields.size());
    if (!onCalc || calcFields.isEmpty())
        return;
    const QScopedValueRollback calculating(state, DatasetState::CalcFields);
    onCalc(self);
}

// The search starts just after the last hit, so fields looked up in their own order each match on
// the first compare. Example: with fields a, b, c and a last hit of 0, a lookup of b checks index
// 1 first. With no fields the loop never runs, so the modulo never divides by zero. When no name
// is equal, findField decides.
int LocalTable::Impl::fieldIndex(const QString& fieldName)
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

// Rebuilds the order and the filter condition from indexName, filtered and filterText. It marks
// the ids stale and drops the cache, so the next ensureRids reads the set again.
void LocalTable::Impl::applyIndexAndFilter()
{
    // orderBy is reset first, so if the index is missing and raise throws, the order is still by
    // record id.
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
            // NOCASE applies only to String and Memo columns. Example: a descending
            // case-insensitive index on a string field Name gives "Name" COLLATE NOCASE DESC.
            if (indexes[found].caseInsensitive && (field.type == FieldType::String || field.type == FieldType::Memo))
                column += QStringLiteral(" COLLATE NOCASE");
            if (indexes[found].descending)
                column += QStringLiteral(" DESC");
            columns << column;
        }
        // The record id is always the last, ascending sort key, which makes the order total.
        columns << RecordIdColumn;
        orderBy = columns.join(QStringLiteral(", "));
    }
    // A filter applies only while filtering is on and the text is not blank; otherwise the
    // condition is empty.
    condition = filtered && !filterText.trimmed().isEmpty() ? parseFilter(filterText, fields, name())
                                                            : SqlCondition{};
    ridsDirty = true;
    cache.clear();
}

// On an inactive table the name is only stored for later use. On failure the previous name is
// restored and applied again before rethrowing, so the table keeps its old order. On success the
// ids are reloaded and settle keeps the current record where it can. No afterScroll is fired.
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

// While the table is inactive or filtering is off, the text is only stored and takes effect when
// filtering is turned on. A bad expression restores the previous one before rethrowing; a good one
// moves to the first record.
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

// Setting the value it already has, or setting it on an inactive table, only stores it. On failure
// the old value is applied again before rethrowing.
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

// Checks for commits by other connections first, so the count includes their inserts and deletes.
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
    // With an empty set the position is -1 and both bof and eof are true; settle then loads the
    // empty record.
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
    // With an empty set this gives -1, the same as first().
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
    // At the last record the position stays put, only eof is set and afterScroll is not fired.
    // prior() works the same way at the first record with bof.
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

// One-based position; 0 when inactive, while inserting or when there is no current record.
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
    // Example: with 10 records, setRecNo(0) goes to record 1 with bof true, and setRecNo(15) goes
    // to record 10 with eof false.
    d->pos = std::clamp(recNo - 1, 0, int(d->rids.size()) - 1);
    d->bofFlag = d->pos == 0 && recNo <= 1;
    d->eofFlag = false;
    d->settle();
    d->fire(d->afterScroll);
}

// Reloads the ids even when they are not marked stale. It stores the version it saw, so the next
// noteForeignChanges does not reload them again.
void LocalTable::refresh()
{
    d->requireActive();
    d->browseMode();
    d->cache.clear();
    d->seenVersion = d->version();
    d->reloadRids();
    d->settle();
}

// Finds the first record, in the current order and within the current filter, whose fields equal
// the values, and goes to it. Returns false when nothing matches or a value cannot be converted to
// its field's type. Field names are separated by ';'.
bool LocalTable::locate(const QString& fieldList, const QVariantList& values, LocateOptions options)
{
    d->requireActive();
    d->browseMode();
    const QStringList names = fieldList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size())
        d->raise(ErrorCode::FilterError,
                 QStringLiteral("Locate on the table %1 needs one value per field").arg(d->name()));
    QStringList terms;
    // Parameters start with the filter's own, so they line up with the placeholders, whose terms
    // come first.
    QVariantList params = d->condition.params;
    if (!d->condition.where.isEmpty())
        terms << d->condition.where;
    for (int i = 0; i < names.size(); ++i) {
        const int index = d->fieldIndex(names[i].trimmed());
        if (index < 0)
            d->unknownField(names[i].trimmed());
        const FieldDef& field = d->fields[index];
        const QString column = sql::quoteIdent(field.name);
        // An invalid or null value matches only NULL columns.
        if (!values[i].isValid() || values[i].isNull()) {
            terms << QStringLiteral("%1 IS NULL").arg(column);
            continue;
        }
        const bool text = field.type == FieldType::String || field.type == FieldType::Memo;
        if (text) {
            const QString value = values[i].toString();
            const QString collate = options.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString();
            // A partial key compares only as many leading characters as the value has: the value
            // "Sm" gives substr(column, 1, 2) = ?.
            if (options.partialKey)
                terms << QStringLiteral("substr(%1, 1, %2) = ?%3").arg(column).arg(value.size()).arg(collate);
            else
                terms << QStringLiteral("%1 = ?%2").arg(column, collate);
            params << value;
        } else {
            QVariant stored;
            try {
                // A value that cannot be converted to the field's type counts as no match rather
                // than an error.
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
    // The match goes through gotoRecordId, which fires afterScroll. It returns false if the id is
    // not in the current id list.
    return gotoRecordId(query.columnInt(0));
}

qint64 LocalTable::recordId() const
{
    // A record being inserted has no id yet.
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
    // Linear search of the id list.
    const auto found = std::find(d->rids.begin(), d->rids.end(), id);
    if (found == d->rids.end())
        return false;
    d->pos = int(found - d->rids.begin());
    d->eofFlag = d->bofFlag = false;
    d->settle();
    d->fire(d->afterScroll);
    return true;
}

} // namespace zel
