/*
 * Serves one user's data requests on one connection: handle() maps each request type to engine
 * calls on the tables this host has opened and encodes the reply. Each open table keeps its
 * database, a lock shared through the server for its file, its LocalTable and the queued batches
 * of its record set. Every engine call on a table runs while holding that lock, its turn. Rights
 * are checked on each request against the table's database. A record another connection holds is
 * retried, with the wait taken outside the turn.
 */
#include "dbserver/DataHost.h"

#include "dbserver/Server.h"
#include "engine/EngineError.h"
#include "engine/TableNames.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"
#include "engine/remote/ValueCodec.h"

#include <QScopeGuard>

#include <thread>

namespace zel::server {

using namespace protocol;

namespace {

// The most tables one DataHost may hold open at once.
constexpr size_t kMaxOpenTables = 256;
// Passwords one table-open request may offer, and the bytes of each.
constexpr qsizetype kMaxPasswords = 16;
constexpr qsizetype kMaxPasswordBytes = 256;

// Names of a data request: an over-long one is refused, the link stays up.
void checkNames(const QString& database, const QString& table, const QString& index)
{
    checkTextLength(database, kMaxNameBytes, QStringLiteral("database name"));
    checkTextLength(table, kMaxNameBytes, QStringLiteral("table name"));
    checkTextLength(index, kMaxNameBytes, QStringLiteral("index name"));
}
// The passwords of a table-open request; too many or too long ones are
// refused, the link stays up.
QStringList readPasswords(wire::Reader& in)
{
    const uint32_t count = in.listSize(frame::kMaxMessage);
    // The count is checked before any password is read.
    if (count > uint32_t(kMaxPasswords))
        throw RemoteError(codes::InvalidValue, QStringLiteral("A table may be opened with at most %1 passwords; %2 came")
                                                   .arg(kMaxPasswords)
                                                   .arg(count));
    QStringList passwords;
    for (uint32_t i = 0; i < count; ++i) {
        passwords.append(readRequestText(in));
        checkTextLength(passwords.last(), uint32_t(kMaxPasswordBytes), QStringLiteral("table password"));
    }
    return passwords;
}

// A record another connection is editing is tried this often, this far apart.
constexpr int kRecordLockRetries = 15;
// Attempts 0 to 15 give 16 tries with 15 waits between them, about 1.5 s in all.
constexpr auto kRecordLockWait = std::chrono::milliseconds(100);
// A record set travels in batches of about this size, each well inside one message.
constexpr qsizetype kBatchBytes = 4 << 20;
// The most one record set may take on the server while its batches wait.
constexpr qsizetype kMaxRecordSetBytes = qsizetype(256) << 20;

// Record locks tried once, without waiting: the wait happens outside the file's
// turn, so that the connection holding the record can finish meanwhile.
class SingleLockTry {
public:
    // The session's retry count is set to 0 for this object's lifetime and restored by the
    // destructor, also when work throws.
    explicit SingleLockTry(Session& session)
        : session_(session)
        , saved_(session.lockRetryCount())
    {
        session_.setLockRetryCount(0);
    }
    ~SingleLockTry() { session_.setLockRetryCount(saved_); }
    SingleLockTry(const SingleLockTry&) = delete;
    SingleLockTry& operator=(const SingleLockTry&) = delete;

private:
    Session& session_;
    int saved_;
};

// A remote client names tables only by their bare name inside the database's folder.
bool acceptableTableName(const QString& name)
{
    // Blank names, path separators, double quotes, "." and ".." are refused, as are names over 128
    // UTF-16 units.
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u'"')
        && name != QLatin1String(".") && name != QLatin1String("..") && name.size() <= 128;
}

} // namespace

DataHost::DataHost(Server& server, const QString& user, const QString& address)
    : server_(server)
    , user_(user)
    , address_(address)
    , session_(QStringLiteral("remote ") + user)
{
    // Other programs on the files (tools, the console's checks) get a longer wait.
    session_.setLockRetryCount(50);
    session_.setLockWaitTime(100);
    // This is paired with dataHostClosed() in the destructor.
    server_.dataHostOpened();
}

DataHost::~DataHost()
{
    // Each table is closed within its own turn, because other hosts share the lock of the same
    // file.
    for (auto& [handle, open] : tables_) {
        MutexLock turn(*open.lock);
        open.table->close();
    }
    tables_.clear();
    server_.dataHostClosed();
}

QString DataHost::folderOf(const QString& database)
{
    const QString folder = server_.databaseFolder(database);
    // An empty folder means the server knows no such database.
    if (folder.isEmpty())
        throw RemoteError(codes::DatabaseNotFound, QStringLiteral("The database %1 does not exist").arg(database));
    // Any request that reaches a database through folderOf() needs at least the read right.
    requireRight(database, RightRead);
    return folder;
}

void DataHost::requireRight(const QString& database, uint16_t right)
{
    // rightsOf() returns a bit mask; the request passes when the bit of right is set.
    if (!(server_.rightsOf(user_, database) & right))
        throw RemoteError(codes::NotAuthorised, remoteErrorText(codes::NotAuthorised));
}

DataHost::OpenTable& DataHost::tableOf(uint32_t handle, uint16_t neededRight)
{
    const auto found = tables_.find(handle);
    if (found == tables_.end())
        throw RemoteError(codes::TableNotOpen, QStringLiteral("The table is not open on the server"));
    // Rights are looked up again on every request, not kept from the time the table opened.
    requireRight(found->second.database, neededRight);
    return found->second;
}

void DataHost::writeCurrentRow(wire::Writer& out, LocalTable& table, const QList<FieldDef>& fields)
{
    // The layout of wire::writeRow, without building the row first.
    out.i64(table.recordId());
    for (const FieldDef& field : fields)
        wire::writeValue(out, table.fieldByName(field.name));
}

QByteArray DataHost::rowOf(LocalTable& table)
{
    wire::Writer out;
    writeCurrentRow(out, table, table.fields());
    return out.take();
}

void DataHost::goToRecord(LocalTable& table, qint64 id)
{
    // gotoRecordId() returns false when the record is gone, which becomes RecordDeleted naming the
    // table.
    if (!table.gotoRecordId(id))
        throw RemoteError(ErrorCode::RecordDeleted, QStringLiteral("The record was deleted by another user"),
                          table.tableName());
}

template <typename Work>
auto DataHost::withRecordLock(OpenTable& open, Work work)
{
    // Each try holds the turn with engine retries off, so a held record fails at once with
    // RecordLocked. The turn is released and the retry count restored before the sleep. Any other
    // error, or RecordLocked after 15 retries, propagates. The result of work is returned as it
    // comes.
    for (int attempt = 0;; ++attempt) {
        {
            MutexLock turn(*open.lock);
            const SingleLockTry once(session_);
            try {
                return work(*open.table);
            } catch (const EngineError& error) {
                if (error.code() != ErrorCode::RecordLocked || attempt >= kRecordLockRetries)
                    throw;
            }
        }
        std::this_thread::sleep_for(kRecordLockWait);
    }
}

QByteArray DataHost::recordSet(OpenTable& open)
{
    // Encoded in one turn on the file, so every batch belongs to the same record set.
    // A batch: u32 rows, the rows, and unless it is the last, u32 rows still to come.
    LocalTable& table = *open.table;
    // Batches left from an earlier record set are dropped first, even if this one then throws.
    open.batches.clear();
    struct Batch {
        QByteArray rows;
        uint32_t count = 0;
    };
    std::vector<Batch> batches;
    const QList<FieldDef> fields = table.fields();
    wire::Writer out;
    uint32_t count = 0;
    qsizetype total = 0;
    // Only row bytes count toward the limit. Rows of 1 MB each close a batch every 4 rows; the
    // 257th row exceeds 256 MB and throws.
    for (table.first(); !table.eof(); table.next()) {
        const qsizetype before = out.data().size();
        writeCurrentRow(out, table, fields);
        total += out.data().size() - before;
        if (total > kMaxRecordSetBytes)
            throw RemoteError(codes::InvalidValue,
                              QStringLiteral("The records of %1 take more than the %2 MB a remote table may fetch at "
                                             "once; narrow them with a filter")
                                  .arg(table.tableName())
                                  .arg(kMaxRecordSetBytes >> 20),
                              table.tableName());
        ++count;
        if (out.data().size() >= kBatchBytes) {
            batches.push_back({out.take(), count});
            out = wire::Writer();
            count = 0;
        }
    }
    // An empty record set still yields one batch with a count of 0, so the client always receives
    // a reply.
    if (count > 0 || batches.empty())
        batches.push_back({out.take(), count});

    // Three batches of 10, 10 and 5 rows carry tails of 15 and 5; the last batch carries no tail.
    uint32_t toCome = 0;
    for (const Batch& batch : batches)
        toCome += batch.count;
    const uint32_t toComeTotal = toCome;
    for (Batch& batch : batches) {
        toCome -= batch.count;
        wire::Writer head;
        head.u32(batch.count);
        QByteArray body = head.take();
        body.append(batch.rows);
        batch.rows.clear();
        if (&batch != &batches.back()) {
            wire::Writer tail;
            tail.u32(toCome);
            body.append(tail.data());
        }
        open.batches.push_back(std::move(body));
    }
    server_.counters().recordsRead += toComeTotal;
    // The first batch is the reply; the rest wait in open.batches for DATA_FETCHNEXT.
    QByteArray first = std::move(open.batches.front());
    open.batches.pop_front();
    return first;
}

QByteArray DataHost::handle(uint16_t type, wire::Reader& in)
{
    // EngineError and ProtocolError pass through unchanged, other std::exception types become
    // ReadError with their text, and anything else propagates as thrown.
    try {
        return run(type, in);
    } catch (const EngineError&) {
        throw;
    } catch (const ProtocolError&) {
        throw;
    } catch (const std::exception& error) {
        throw RemoteError(codes::ReadError, QString::fromUtf8(error.what()));
    }
}

QByteArray DataHost::run(uint16_t type, wire::Reader& in)
{
    wire::Writer out;
    switch (type) {
    case DATA_OPENTABLE: {
        const QString database = readRequestText(in);
        const QString name = readRequestText(in);
        const bool exclusive = in.boolean();
        const bool readOnly = in.boolean();
        const QString index = readRequestText(in);
        const QString filter = readRequestText(in);
        const bool filtered = in.boolean();
        const QStringList passwords = readPasswords(in);
        in.finish();
        checkNames(database, name, index);
        const QString folder = folderOf(database);
        // A table locked against everyone else is a kind of writing: a
        // read-only account may not keep others out of it.
        if (exclusive && !(server_.rightsOf(user_, database) & (RightInsert | RightUpdate | RightDelete)))
            throw RemoteError(codes::NotAuthorised,
                              QStringLiteral("Opening a table exclusively needs the right to insert, update or delete"));
        // The name is checked only after the database and its rights have been checked.
        if (!acceptableTableName(name))
            throw RemoteError(ErrorCode::TableNotFound, QStringLiteral("The table %1 does not exist").arg(name), name);
        if (tables_.size() >= kMaxOpenTables)
            throw RemoteError(codes::InvalidValue, QStringLiteral("Too many open tables"));
        // Keys are derived before the table's turn; the session holds the
        // password that fits only while the table opens.
        const QStringList fitting = server_.tablePasswords().choose(locateTable(folder, name).path, name, passwords,
                                                                    address_, user_);
        for (const QString& password : fitting)
            session_.addPassword(password);
        // The guard removes the passwords on every exit, including a failed open.
        const auto forget = qScopeGuard([this] { session_.removeAllPasswords(); });
        // The lock key is the folder plus the trimmed, lowercased name, so names that differ only
        // in case or surrounding blanks share one turn.
        OpenTable open{database, server_.tableLock(folder + u'/' + name.trimmed().toLower()), {}, {}};
        MutexLock turn(*open.lock);
        // A table a failure leaves here is closed within the turn.
        const auto closeInTurn = qScopeGuard([&open] { open.table.reset(); });
        open.table = std::make_unique<LocalTable>(session_);
        LocalTable& table = *open.table;
        table.setDatabaseName(folder);
        table.setTableName(name);
        table.setExclusive(exclusive);
        table.setReadOnly(readOnly);
        table.setIndexName(index);
        table.setFilter(filter);
        table.setFiltered(filtered);
        table.open();
        // A handle is used up only by a table that opened.
        const uint32_t handle = nextHandle_++;
        out.u32(handle);
        wire::writeFieldDefs(out, table.fields());
        QByteArray body = out.take();
        // The reply is the handle, the field definitions and then the first batch of the record
        // set.
        body.append(recordSet(open));
        tables_.emplace(handle, std::move(open));
        return body;
    }
    case DATA_EXISTS: {
        const QString database = readRequestText(in);
        const QString name = readRequestText(in);
        in.finish();
        checkNames(database, name, {});
        LocalTable table(session_);
        table.setDatabaseName(folderOf(database));
        table.setTableName(name);
        // && stops early, so exists() is never asked about a refused name.
        out.boolean(acceptableTableName(name) && table.exists());
        return out.take();
    }
    case DATA_CLOSETABLE: {
        const uint32_t handle = in.u32();
        in.finish();
        // Closing an unknown handle is not an error; the reply is simply empty.
        const auto found = tables_.find(handle);
        if (found != tables_.end()) {
            {
                MutexLock turn(*found->second.lock);
                found->second.table->close();
            }
            tables_.erase(found);
        }
        return {};
    }
    case DATA_FETCH: {
        const uint32_t handle = in.u32();
        const QString index = readRequestText(in);
        const QString filter = readRequestText(in);
        const bool filtered = in.boolean();
        in.finish();
        checkNames({}, {}, index);
        OpenTable& open = tableOf(handle, RightRead);
        MutexLock turn(*open.lock);
        LocalTable& table = *open.table;
        table.cancel(); // never write an edit the client did not post
        table.setIndexName(index);
        // The filter is reset only when it or its switch changed; switching filtering off first
        // means the new text is set on an unfiltered table.
        if (table.filter() != filter || table.filtered() != filtered) {
            table.setFiltered(false);
            table.setFilter(filter);
            table.setFiltered(filtered);
        }
        table.refresh();
        return recordSet(open);
    }
    case DATA_FETCHNEXT: {
        const uint32_t handle = in.u32();
        in.finish();
        OpenTable& open = tableOf(handle, RightRead);
        // No turn is needed here, because the batches were encoded during the fetch.
        if (open.batches.empty())
            throw RemoteError(ErrorCode::InvalidState, QStringLiteral("No record set is being fetched"));
        QByteArray batch = std::move(open.batches.front());
        open.batches.pop_front();
        return batch;
    }
    case DATA_RECORDCOUNT: {
        const uint32_t handle = in.u32();
        in.finish();
        OpenTable& open = tableOf(handle, RightRead);
        MutexLock turn(*open.lock);
        LocalTable& table = *open.table;
        // Any pending edit is discarded before the refresh, so the count is taken from the file.
        table.cancel();
        table.refresh();
        out.i32(table.recordCount());
        return out.take();
    }
    case DATA_EDIT: {
        const uint32_t handle = in.u32();
        const qint64 id = in.i64();
        in.finish();
        OpenTable& open = tableOf(handle, RightUpdate);
        return withRecordLock(open, [&](LocalTable& table) {
            table.cancel();
            goToRecord(table, id);
            // The record stays in edit state, with its lock, for a following DATA_UPDATE or
            // DATA_DELETE.
            table.edit();
            ++server_.counters().recordsRead;
            return rowOf(table);
        });
    }
    case DATA_CANCEL: {
        const uint32_t handle = in.u32();
        in.finish();
        const auto found = tables_.find(handle);
        if (found != tables_.end()) {
            MutexLock turn(*found->second.lock);
            found->second.table->cancel();
        }
        return {};
    }
    case DATA_INSERT: {
        const uint32_t handle = in.u32();
        const auto values = wire::readNamedValues(in);
        in.finish();
        OpenTable& open = tableOf(handle, RightInsert);
        MutexLock turn(*open.lock);
        LocalTable& table = *open.table;
        table.cancel();
        table.append();
        try {
            for (const auto& [name, value] : values)
                table.setFieldValue(name, value);
            table.post();
        } catch (...) {
            // The appended record is dropped on any failure before the error goes on.
            table.cancel();
            throw;
        }
        ++server_.counters().recordsWritten;
        return rowOf(table);
    }
    case DATA_UPDATE: {
        const uint32_t handle = in.u32();
        const qint64 id = in.i64();
        const auto values = wire::readNamedValues(in);
        in.finish();
        OpenTable& open = tableOf(handle, RightUpdate);
        return withRecordLock(open, [&](LocalTable& table) {
            // Normally the record is still locked from DATA_EDIT.
            if (table.state() != DatasetState::Edit || table.recordId() != id) {
                table.cancel();
                goToRecord(table, id);
                table.edit();
            }
            // A failed post keeps the edit and its lock, as on a local table.
            for (const auto& [name, value] : values)
                table.setFieldValue(name, value);
            table.post();
            ++server_.counters().recordsWritten;
            return rowOf(table);
        });
    }
    case DATA_DELETE: {
        const uint32_t handle = in.u32();
        const qint64 id = in.i64();
        in.finish();
        OpenTable& open = tableOf(handle, RightDelete);
        withRecordLock(open, [&](LocalTable& table) {
            // When this record is already being edited it is deleted directly, under the lock
            // DATA_EDIT took.
            if (table.state() != DatasetState::Edit || table.recordId() != id) {
                table.cancel();
                goToRecord(table, id);
            }
            table.deleteRecord();
            ++server_.counters().recordsWritten;
            // withRecordLock() returns what work returns, so a value is needed even though it is
            // not used.
            return 0;
        });
        return {};
    }
    default:
        throw RemoteError(codes::UnknownRequest, remoteErrorText(codes::UnknownRequest));
    }
}

} // namespace zel::server
