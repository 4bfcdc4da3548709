// The remote table's link to its table on the server: opening, closing and
// fetching the record set, and the settings that change what is fetched.
#include "engine/remote/RemoteTable.h"

#include "engine/EngineError.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/RemoteError.h"

#include <QScopedValueRollback>

namespace zel {

using namespace protocol;

namespace {

// Bounds the password prompts in open(): rounds 0 to 9 may ask OnPassword and retry, so after ten
// prompts the eleventh wrong-password refusal is rethrown without asking.
constexpr int kMaxPasswordRounds = 10;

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
        // A destructor cannot report; the server closes the table with the session.
    }
}

// Always throws a RemoteError tagged with the table name, so callers such as exists() and
// callForRow() need no return after it.
void RemoteTable::fail(int code, const QString& message) const
{
    throw RemoteError(code, message, table_);
}

void RemoteTable::requireActive() const
{
    if (!isActive())
        fail(ErrorCode::InvalidState, QStringLiteral("The table %1 is not open").arg(table_));
}

// `what` names the setting in the message, for example "exclusive mode".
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

// The rollback puts the new name into index_ at once so fetch() sends it. If the fetch throws, the
// old name comes back, so index_ keeps matching the rows held.
void RemoteTable::setIndexName(const QString& name)
{
    if (name == index_)
        return;
    QScopedValueRollback keepUnlessFetched(index_, name);
    if (isActive())
        fetch();
    keepUnlessFetched.commit();
}

// A new expression only triggers a fetch while filtering is on. Otherwise it is just kept for a
// later open or setFiltered(true).
void RemoteTable::setFilter(const QString& expression)
{
    const bool changed = filter_ != expression;
    QScopedValueRollback keepUnlessFetched(filter_, expression);
    if (isActive() && filtered_ && changed)
        fetch();
    keepUnlessFetched.commit();
}

// Same rollback pattern as setIndexName: filtered_ only stays changed if the refetch succeeds or
// the table is closed.
void RemoteTable::setFiltered(bool filtered)
{
    if (filtered == filtered_)
        return;
    QScopedValueRollback keepUnlessFetched(filtered_, filtered);
    if (isActive())
        fetch();
    keepUnlessFetched.commit();
}

void RemoteTable::fire(const Event& event)
{
    if (event)
        event(*this);
}

// Rows build up in a local vector and replace rows_ only after the last batch. A failure in any
// batch therefore leaves the previous record set untouched.
void RemoteTable::readRows(wire::Reader& in, uint32_t handle)
{
    // One batch: its rows, then the number of rows still to come unless it is the last.
    std::vector<wire::Row> rows;
    auto readBatch = [&](wire::Reader& batch) -> uint32_t {
        const uint32_t count = batch.u32();
        // The limit applies per batch, before reserve, so a corrupt count cannot reserve a huge
        // buffer.
        if (count > wire::kMaxRows)
            throw ProtocolError("too many rows");
        rows.reserve(rows.size() + count);
        for (uint32_t i = 0; i < count; ++i)
            rows.push_back(wire::readRow(batch, int(stored_.size())));
        // Only the last batch ends right after its rows. Every other batch is followed by the
        // count still left on the server.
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
        // Each batch must shrink the remaining count, which keeps the loop finite. For example,
        // 500 to come and an answer of 300 left continues, while an answer of 500 left throws.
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
    // The request is rebuilt each round so that passwords added by the OnPassword handler are sent
    // on the retry.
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
            // retry stays false unless the handler sets it, so without a handler, or past the
            // limit, the refusal propagates.
            if (error.code() == ErrorCode::WrongPassword && session_.OnPassword && round < kMaxPasswordRounds)
                session_.OnPassword(session_, retry);
            if (!retry)
                throw;
        }
    }
    uint32_t handle = 0;
    // The answer holds the server's handle, then the field definitions, then the first batch of
    // rows.
    try {
        wire::Reader in(answer);
        handle = in.u32();
        stored_ = wire::readFieldDefs(in);
        readRows(in, handle);
    } catch (const ProtocolError&) {
        // A malformed answer is reported as a lost connection rather than as a protocol detail.
        fail(ErrorCode::ConnectionLost, remoteErrorText(ErrorCode::ConnectionLost));
    } catch (const EngineError&) {
        // A later batch was refused: the table is not kept open on the server.
        stored_.clear();
        try {
            // handle is still 0 if the refusal came before the handle was read, and then there is
            // nothing to close.
            if (handle != 0 && session_.Active()) {
                wire::Writer out;
                out.u32(handle);
                session_.Send(DATA_CLOSETABLE, out.take());
            }
        } catch (const EngineError&) {
            // The refusal is what the caller needs to hear; a lost link closed the table anyway.
        }
        throw;
    }
    // State is set only after every batch has arrived, so a failed open leaves the table inactive.
    handle_ = handle;
    state_ = DatasetState::Browse;
    pos_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    // Calculated fields are filled before the events, so afterOpen and afterScroll handlers can
    // read them.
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
    // Local state is reset first, so the table is inactive even if the close request fails.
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
    // An open table answers without asking the server. A Call failure propagates unchanged.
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
        // fail never returns, so no return value is needed after the catch.
        fail(ErrorCode::ConnectionLost, remoteErrorText(ErrorCode::ConnectionLost));
    }
}

void RemoteTable::fetch()
{
    // A pending edit or insert is posted first, so the fetched rows include it. moved() then
    // recalculates and fires afterScroll.
    browseMode();
    reload();
    moved();
}

void RemoteTable::reload()
{
    // The current id is taken before rows_ is replaced. It is 0 when there is no current record.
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
    // The cursor returns to the same record if it is still in the set, otherwise it goes to the
    // first row. For example, id 42 at index 3 of the new set gives pos_ 3 and bof_ false.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == current)
            pos_ = int(i);
    bof_ = pos_ <= 0;
    eof_ = rows_.empty();
}

// The answer must hold exactly one record in the stored-field layout; anything else becomes a
// lost-connection error.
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

void RemoteTable::refresh()
{
    requireActive();
    fetch();
}

void RemoteTable::addCalculatedField(const FieldDef& field)
{
    // Allowed only while closed, because calcValues_ is sized from calculated_ on every
    // calculate().
    requireClosed("calculated fields");
    calculated_.append(field);
}

} // namespace zel
