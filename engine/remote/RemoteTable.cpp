#include "engine/remote/RemoteTable.h"

#include "engine/EngineError.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/RemoteError.h"

namespace zel {

using namespace protocol;

namespace {

constexpr int kMaxPasswordRounds = 10;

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

RemoteTable::RemoteTable(RemoteSession& session)
    : session_(session)
{
}

RemoteTable::~RemoteTable()
{
    try {
        close();
    } catch (...) {
    }
}

void RemoteTable::fail(int code, const QString& message) const
{
    throw RemoteError(code, message, table_);
}

void RemoteTable::requireActive() const
{
    if (!isActive())
        fail(ErrorCode::InvalidState, QStringLiteral("The table %1 is not open").arg(table_));
}

void RemoteTable::requireClosed(const char* what) const
{
    if (isActive())
        fail(ErrorCode::InvalidState,
             QStringLiteral("The %1 of the table %2 cannot change while it is open").arg(QLatin1String(what), table_));
}

void RemoteTable::setDatabaseName(const QString& name) { requireClosed("database"); database_ = name; }
void RemoteTable::setTableName(const QString& name) { requireClosed("name"); table_ = name; }
void RemoteTable::setExclusive(bool exclusive) { requireClosed("exclusive mode"); exclusive_ = exclusive; }
void RemoteTable::setReadOnly(bool readOnly) { requireClosed("read-only mode"); readOnly_ = readOnly; }

void RemoteTable::setIndexName(const QString& name)
{
    if (name == index_)
        return;
    const QString previous = index_;
    index_ = name;
    if (isActive()) {
        try {
            fetch();
        } catch (...) {
            index_ = previous;
            throw;
        }
    }
}

void RemoteTable::setFilter(const QString& expression)
{
    const QString previous = filter_;
    filter_ = expression;
    if (isActive() && filtered_ && previous != expression) {
        try {
            fetch();
        } catch (...) {
            filter_ = previous;
            throw;
        }
    }
}

void RemoteTable::setFiltered(bool filtered)
{
    if (filtered == filtered_)
        return;
    filtered_ = filtered;
    if (isActive()) {
        try {
            fetch();
        } catch (...) {
            filtered_ = !filtered;
            throw;
        }
    }
}

void RemoteTable::fire(const Event& event)
{
    if (event)
        event(*this);
}

void RemoteTable::readRows(wire::Reader& in, uint32_t handle)
{
    // One batch: its rows, then the number of rows still to come unless it is the last.
    std::vector<wire::Row> rows;
    auto readBatch = [&](wire::Reader& batch) -> uint32_t {
        const uint32_t count = batch.u32();
        if (count > wire::kMaxRows)
            throw ProtocolError("too many rows");
        rows.reserve(rows.size() + count);
        for (uint32_t i = 0; i < count; ++i)
            rows.push_back(wire::readRow(batch, int(stored_.size())));
        const uint32_t toCome = batch.atEnd() ? 0 : batch.u32();
        batch.finish();
        return toCome;
    };
    uint32_t toCome = readBatch(in);
    while (toCome > 0) {
        wire::Writer out;
        out.u32(handle);
        const QByteArray answer = session_.Call(DATA_FETCHNEXT, out.take());
        wire::Reader next(answer);
        const uint32_t left = readBatch(next);
        if (left >= toCome)
            throw ProtocolError("a batch of the record set brought no rows");
        toCome = left;
    }
    rows_ = std::move(rows);
}

void RemoteTable::open()
{
    if (isActive())
        return;
    if (database_.isEmpty())
        fail(ErrorCode::InvalidState, QStringLiteral("The table %1 has no server database").arg(table_));
    QByteArray answer;
    for (int round = 0;; ++round) {
        wire::Writer out;
        out.text(database_).text(table_).boolean(exclusive_).boolean(readOnly_).text(index_).text(filter_).boolean(
            filtered_);
        out.texts(session_.Passwords());
        try {
            answer = session_.Call(DATA_OPENTABLE, out.take());
            break;
        } catch (const EngineError& error) {
            bool retry = false;
            if (error.code() == ErrorCode::WrongPassword && session_.OnPassword && round < kMaxPasswordRounds)
                session_.OnPassword(session_, retry);
            if (!retry)
                throw;
        }
    }
    uint32_t handle = 0;
    try {
        wire::Reader in(answer);
        handle = in.u32();
        stored_ = wire::readFieldDefs(in);
        readRows(in, handle);
    } catch (const ProtocolError&) {
        fail(ErrorCode::ConnectionLost, remoteErrorText(ErrorCode::ConnectionLost));
    } catch (const EngineError&) {
        // A later batch was refused: the table is not kept open on the server.
        stored_.clear();
        try {
            if (handle != 0 && session_.Active()) {
                wire::Writer out;
                out.u32(handle);
                session_.Send(DATA_CLOSETABLE, out.take());
            }
        } catch (const EngineError&) {
        }
        throw;
    }
    handle_ = handle;
    state_ = DatasetState::Browse;
    pos_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    calculate();
    fire(afterOpen_);
    fire(afterScroll_);
}

void RemoteTable::close()
{
    if (!isActive())
        return;
    // An unposted edit is dropped; closing the table on the server releases its lock.
    const uint32_t handle = handle_;
    state_ = DatasetState::Inactive;
    rows_.clear();
    stored_.clear();
    calcValues_.clear();
    buffer_.clear();
    pos_ = -1;
    handle_ = 0;
    // A link already lost has closed the table on the server anyway.
    try {
        if (session_.Active()) {
            wire::Writer out;
            out.u32(handle);
            session_.Send(DATA_CLOSETABLE, out.take());
        }
    } catch (const EngineError&) {
    }
}

bool RemoteTable::exists()
{
    if (isActive())
        return true;
    wire::Writer out;
    out.text(database_).text(table_);
    const QByteArray answer = session_.Call(DATA_EXISTS, out.take());
    wire::Reader in(answer);
    try {
        const bool found = in.boolean();
        in.finish();
        return found;
    } catch (const ProtocolError&) {
        fail(ErrorCode::ConnectionLost, remoteErrorText(ErrorCode::ConnectionLost));
    }
}

void RemoteTable::fetch()
{
    browseMode();
    reload();
    moved();
}

void RemoteTable::reload()
{
    const qint64 current = recordId();
    wire::Writer out;
    out.u32(handle_).text(index_).text(filter_).boolean(filtered_);
    const QByteArray answer = session_.Call(DATA_FETCH, out.take());
    try {
        wire::Reader in(answer);
        readRows(in, handle_);
    } catch (const ProtocolError&) {
        fail(ErrorCode::ConnectionLost, remoteErrorText(ErrorCode::ConnectionLost));
    }
    pos_ = rows_.empty() ? -1 : 0;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == current)
            pos_ = int(i);
    bof_ = pos_ <= 0;
    eof_ = rows_.empty();
}

wire::Row RemoteTable::callForRow(uint16_t type, const QByteArray& body)
{
    const QByteArray answer = session_.Call(type, body);
    try {
        wire::Reader in(answer);
        wire::Row row = wire::readRow(in, int(stored_.size()));
        in.finish();
        return row;
    } catch (const ProtocolError&) {
        fail(ErrorCode::ConnectionLost, remoteErrorText(ErrorCode::ConnectionLost));
    }
}

void RemoteTable::browseMode()
{
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        post();
}

void RemoteTable::calculate()
{
    calcValues_.clear();
    for (int i = 0; i < calculated_.size(); ++i)
        calcValues_.append(QVariant());
    if (calculated_.isEmpty() || !onCalcFields_ || pos_ < 0)
        return;
    const DatasetState previous = state_;
    state_ = DatasetState::CalcFields;
    try {
        onCalcFields_(*this);
    } catch (...) {
        state_ = previous;
        throw;
    }
    state_ = previous;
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
    pos_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    moved();
}

void RemoteTable::last()
{
    requireActive();
    browseMode();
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
    pos_ = std::clamp(recNo, 1, int(rows_.size())) - 1;
    eof_ = bof_ = false;
    moved();
}

void RemoteTable::refresh()
{
    requireActive();
    fetch();
}

bool RemoteTable::locate(const QString& fields, const QVariantList& values, LocateOptions options)
{
    requireActive();
    browseMode();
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
    for (size_t row = 0; row < rows_.size(); ++row) {
        bool match = true;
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
    if (stored >= 0) {
        if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
            return buffer_[stored];
        if (pos_ < 0)
            return {};
        return rows_[size_t(pos_)].values[stored];
    }
    const int calc = calcIndex(name);
    if (calc >= 0)
        return calc < calcValues_.size() ? calcValues_[calc] : QVariant();
    fail(ErrorCode::FieldNotFound, QStringLiteral("Field %1 not found in the table %2").arg(name, table_));
}

void RemoteTable::setFieldValue(const QString& name, const QVariant& value)
{
    requireActive();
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
    changed_[size_t(stored)] = true;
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

void RemoteTable::addCalculatedField(const FieldDef& field)
{
    requireClosed("calculated fields");
    calculated_.append(field);
}

} // namespace zel
