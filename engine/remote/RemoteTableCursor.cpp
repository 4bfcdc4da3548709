// The remote table's cursor: moving through the record set fetched, and the
// values of the current record's stored and calculated fields.
#include "engine/remote/RemoteTable.h"

#include "engine/EngineError.h"

#include <QScopedValueRollback>

namespace zel {

namespace {

// Two null values match only each other. If either side is a string, both are compared as text
// with the case and prefix options: stored "Miller" matches wanted "mil" under partialKey with
// caseInsensitive. If either side is bool, both are compared as bools. Other values must compare
// equivalent.
bool sameValue(const QVariant& stored, const QVariant& wanted, LocateOptions options)
{
    if (!stored.isValid() || !wanted.isValid())
        return !stored.isValid() && !wanted.isValid();
    if (stored.typeId() == QMetaType::QString || wanted.typeId() == QMetaType::QString) {
        const QString have = stored.toString();
        const QString want = wanted.toString();
        const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return options.partialKey ? have.startsWith(want, cs) : have.compare(want, cs) == 0;
    }
    if (stored.typeId() == QMetaType::Bool || wanted.typeId() == QMetaType::Bool)
        return stored.toBool() == wanted.toBool();
    return QVariant::compare(stored, wanted) == QPartialOrdering::Equivalent;
}

} // namespace

void RemoteTable::calculate()
{
    // One null per calculated field is set before any early return. Without a handler or a current
    // record, calculated fields therefore read as null rather than keeping old values.
    calcValues_.clear();
    for (int i = 0; i < calculated_.size(); ++i)
        calcValues_.append(QVariant());
    if (calculated_.isEmpty() || !onCalcFields_ || pos_ < 0)
        return;
    // The state reads CalcFields only while the handler runs. The rollback restores it afterwards,
    // even if the handler throws.
    const QScopedValueRollback calculating(state_, DatasetState::CalcFields);
    onCalcFields_(*this);
}

void RemoteTable::moved()
{
    calculate();
    fire(afterScroll_);
}

int RemoteTable::recordCount()
{
    requireActive();
    return int(rows_.size());
}

void RemoteTable::first()
{
    requireActive();
    browseMode();
    // With no rows pos_ is -1 and both bof and eof are true.
    pos_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    moved();
}

void RemoteTable::last()
{
    requireActive();
    browseMode();
    // On an empty set this gives -1, and bof_ becomes true only then.
    pos_ = int(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
    moved();
}

void RemoteTable::next()
{
    requireActive();
    browseMode();
    if (pos_ + 1 < int(rows_.size())) {
        ++pos_;
        eof_ = bof_ = false;
        moved();
    } else {
        eof_ = true;
    }
}

void RemoteTable::prior()
{
    requireActive();
    browseMode();
    if (pos_ > 0) {
        --pos_;
        eof_ = bof_ = false;
        moved();
    } else {
        bof_ = true;
    }
}

int RemoteTable::recNo() const
{
    // Numbers are 1-based. The result is 0 when inactive, inserting, or without a current record.
    if (!isActive() || state_ == DatasetState::Insert)
        return 0;
    return pos_ < 0 ? 0 : pos_ + 1;
}

void RemoteTable::setRecNo(int recNo)
{
    requireActive();
    browseMode();
    if (rows_.empty())
        return;
    // Out-of-range numbers are clamped: with 5 rows, 9 selects row 5 and 0 selects row 1.
    pos_ = std::clamp(recNo, 1, int(rows_.size())) - 1;
    eof_ = bof_ = false;
    moved();
}

bool RemoteTable::locate(const QString& fields, const QVariantList& values, LocateOptions options)
{
    requireActive();
    browseMode();
    // Field names are separated by ';'. Empty segments are skipped and names are trimmed before
    // lookup.
    const QStringList names = fields.split(u';', Qt::SkipEmptyParts);
    if (names.size() != values.size())
        fail(ErrorCode::FieldValueInvalid, QStringLiteral("Locate needs one value per field"));
    std::vector<int> columns;
    for (const QString& name : names) {
        const int column = storedIndex(name.trimmed());
        if (column < 0)
            fail(ErrorCode::FieldNotFound, QStringLiteral("Field %1 not found in the table %2").arg(name, table_));
        columns.push_back(column);
    }
    // The scan starts at the first row and stops at the first match. When nothing matches, the
    // position and events are unchanged.
    for (size_t row = 0; row < rows_.size(); ++row) {
        bool match = true;
        // The inner loop stops at the first field that differs.
        for (size_t i = 0; i < columns.size() && match; ++i)
            match = sameValue(rows_[row].values[columns[i]], values[qsizetype(i)], options);
        if (match) {
            pos_ = int(row);
            eof_ = bof_ = false;
            moved();
            return true;
        }
    }
    return false;
}

qint64 RemoteTable::recordId() const
{
    // An inserted record has no id until the server stores it.
    if (!isActive() || pos_ < 0 || state_ == DatasetState::Insert)
        return 0;
    return rows_[size_t(pos_)].id;
}

bool RemoteTable::gotoRecordId(qint64 id)
{
    requireActive();
    browseMode();
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) {
            pos_ = int(i);
            eof_ = bof_ = false;
            moved();
            return true;
        }
    }
    return false;
}

QList<FieldDef> RemoteTable::fields() const
{
    return stored_ + calculated_;
}

int RemoteTable::storedIndex(const QString& name) const
{
    // Callers mostly read fields in order by their exact names: try the one
    // after the last hit first, then exact names, then without regard to case.
    const int count = int(stored_.size());
    // lastFieldHit_ is mutable so const readers such as fieldByName can update it.
    for (int k = 0; k < count; ++k) {
        const int i = (lastFieldHit_ + 1 + k) % count;
        if (stored_[i].name == name)
            return lastFieldHit_ = i;
    }
    const int found = findField(stored_, name);
    if (found >= 0)
        lastFieldHit_ = found;
    return found;
}

int RemoteTable::calcIndex(const QString& name) const
{
    return findField(calculated_, name);
}

bool RemoteTable::hasField(const QString& name) const
{
    return storedIndex(name) >= 0 || calcIndex(name) >= 0;
}

QVariant RemoteTable::fieldByName(const QString& name) const
{
    requireActive();
    const int stored = storedIndex(name);
    // Stored fields take precedence over calculated fields of the same name here. While editing or
    // inserting, values come from the edit buffer.
    if (stored >= 0) {
        if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
            return buffer_[stored];
        if (pos_ < 0)
            return {};
        return rows_[size_t(pos_)].values[stored];
    }
    const int calc = calcIndex(name);
    // The size guard covers calculated fields added after the last calculate().
    if (calc >= 0)
        return calc < calcValues_.size() ? calcValues_[calc] : QVariant();
    fail(ErrorCode::FieldNotFound, QStringLiteral("Field %1 not found in the table %2").arg(name, table_));
}

void RemoteTable::setFieldValue(const QString& name, const QVariant& value)
{
    requireActive();
    // Calculated fields are checked first and can be written in any state, so here a calculated
    // field hides a stored one of the same name.
    const int calc = calcIndex(name);
    if (calc >= 0) {
        if (calcValues_.size() <= calc)
            calcValues_.resize(calculated_.size());
        calcValues_[calc] = value;
        return;
    }
    const int stored = storedIndex(name);
    if (stored < 0)
        fail(ErrorCode::FieldNotFound, QStringLiteral("Field %1 not found in the table %2").arg(name, table_));
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        fail(ErrorCode::InvalidState, QStringLiteral("The table %1 is not being edited").arg(table_));
    buffer_[stored] = value;
    // Marking the field makes post() send it on an update, and send it on an insert even when the
    // value is null.
    changed_[size_t(stored)] = true;
}

} // namespace zel
