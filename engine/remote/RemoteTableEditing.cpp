// The remote table's changes: editing, inserting and deleting records, each
// sent to the server, which locks, stores and answers the record.
#include "engine/remote/RemoteTable.h"

#include "engine/EngineError.h"

namespace zel {

using namespace protocol;

void RemoteTable::browseMode()
{
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        post();
}

void RemoteTable::edit()
{
    requireActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return;
    if (readOnly_)
        fail(ErrorCode::ReadOnlyTable, QStringLiteral("The table %1 is read-only").arg(table_));
    if (pos_ < 0) {
        append();
        return;
    }
    // The server locks the record for this table and answers what is stored now.
    wire::Writer out;
    out.u32(handle_).i64(rows_[size_t(pos_)].id);
    const wire::Row row = callForRow(DATA_EDIT, out.take());
    rows_[size_t(pos_)] = row;
    buffer_ = row.values;
    changed_.assign(size_t(stored_.size()), false);
    state_ = DatasetState::Edit;
    calculate();
}

void RemoteTable::append()
{
    requireActive();
    browseMode();
    if (readOnly_)
        fail(ErrorCode::ReadOnlyTable, QStringLiteral("The table %1 is read-only").arg(table_));
    buffer_.clear();
    for (const FieldDef& field : stored_)
        buffer_.append(field.type == FieldType::AutoInc ? QVariant() : field.defaultValue);
    changed_.assign(size_t(stored_.size()), false);
    state_ = DatasetState::Insert;
    calcValues_ = QVariantList(calculated_.size());
    fire(onNewRecord_);
}

void RemoteTable::post()
{
    requireActive();
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    fire(beforePost_);
    const bool inserting = state_ == DatasetState::Insert;
    QList<QPair<QString, QVariant>> values;
    for (int i = 0; i < stored_.size(); ++i) {
        if (stored_[i].type == FieldType::AutoInc)
            continue;
        // An insert sends every value, an update only what changed.
        if (inserting ? (changed_[size_t(i)] || buffer_[i].isValid()) : changed_[size_t(i)])
            values.append({stored_[i].name, buffer_[i]});
    }
    wire::Writer out;
    out.u32(handle_);
    if (!inserting)
        out.i64(rows_[size_t(pos_)].id);
    wire::writeNamedValues(out, values);
    const wire::Row row = callForRow(inserting ? DATA_INSERT : DATA_UPDATE, out.take());
    if (inserting) {
        rows_.push_back(row);
        pos_ = int(rows_.size()) - 1;
    } else {
        rows_[size_t(pos_)] = row;
    }
    state_ = DatasetState::Browse;
    buffer_.clear();
    // In index order or under a filter the record's place is the server's to say.
    // The record is stored whatever happens here; the next refresh tries again.
    if (!index_.isEmpty() || filtered_) {
        try {
            reload();
        } catch (const EngineError&) {
        }
    }
    eof_ = bof_ = rows_.empty();
    calculate();
    fire(afterPost_);
}

void RemoteTable::cancel()
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    const bool editing = state_ == DatasetState::Edit;
    state_ = DatasetState::Browse;
    buffer_.clear();
    calculate();
    if (editing)
        releaseRecord();
}

void RemoteTable::releaseRecord()
{
    // A lost link has released the lock on the server anyway.
    try {
        if (session_.Active()) {
            wire::Writer out;
            out.u32(handle_);
            session_.Send(DATA_CANCEL, out.take());
        }
    } catch (const EngineError&) {
    }
}

void RemoteTable::deleteRecord()
{
    requireActive();
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (readOnly_)
        fail(ErrorCode::ReadOnlyTable, QStringLiteral("The table %1 is read-only").arg(table_));
    if (pos_ < 0)
        fail(ErrorCode::RecordNotFound, QStringLiteral("The table %1 has no current record").arg(table_));
    state_ = DatasetState::Browse;
    wire::Writer out;
    out.u32(handle_).i64(rows_[size_t(pos_)].id);
    session_.Call(DATA_DELETE, out.take());
    rows_.erase(rows_.begin() + pos_);
    if (pos_ >= int(rows_.size()))
        pos_ = int(rows_.size()) - 1;
    eof_ = rows_.empty();
    bof_ = rows_.empty();
    fire(afterDelete_);
    moved();
}

} // namespace zel
