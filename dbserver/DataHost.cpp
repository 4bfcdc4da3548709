#include "dbserver/DataHost.h"

#include "dbserver/Server.h"
#include "engine/EngineError.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"
#include "engine/remote/ValueCodec.h"

namespace zel::server {

using namespace protocol;

namespace {

constexpr size_t kMaxOpenTables = 256;

// A remote client names tables only by their bare name inside the database's folder.
bool acceptableTableName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u'"')
        && name != QLatin1String(".") && name != QLatin1String("..") && name.size() <= 128;
}

} // namespace

DataHost::DataHost(Server& server, const QString& user)
    : server_(server)
    , user_(user)
    , session_(QStringLiteral("remote ") + user)
{
    // Other programs on the files (tools, the console's checks) get a longer wait.
    session_.setLockRetryCount(50);
    session_.setLockWaitTime(100);
    server_.dataHostOpened();
}

DataHost::~DataHost()
{
    for (auto& [handle, open] : tables_) {
        std::lock_guard turn(*open.lock);
        open.table->close();
    }
    tables_.clear();
    server_.dataHostClosed();
}

void DataHost::requireRight(const QString& database, uint16_t right)
{
    if (!(server_.rightsOf(user_, database) & right))
        throw RemoteError(codes::NotAuthorised, remoteErrorText(codes::NotAuthorised));
}

DataHost::OpenTable& DataHost::tableOf(uint32_t handle, uint16_t neededRight)
{
    const auto found = tables_.find(handle);
    if (found == tables_.end())
        throw RemoteError(codes::TableNotOpen, QStringLiteral("The table is not open on the server"));
    requireRight(found->second.database, neededRight);
    return found->second;
}

QByteArray DataHost::rows(LocalTable& table)
{
    wire::Writer out;
    const QList<FieldDef> fields = table.fields();
    out.u32(uint32_t(table.recordCount()));
    uint32_t written = 0;
    for (table.first(); !table.eof(); table.next()) {
        wire::Row row;
        row.id = table.recordId();
        for (const FieldDef& field : fields)
            row.values.append(table.fieldByName(field.name));
        wire::writeRow(out, row);
        ++written;
    }
    QByteArray body = out.take();
    // The count written first must match what the walk found.
    wire::Writer count;
    count.u32(written);
    body.replace(0, 4, count.data());
    return body;
}

QByteArray DataHost::handle(uint16_t type, wire::Reader& in)
{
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
        const QString database = in.text(kMaxNameBytes);
        const QString name = in.text(kMaxNameBytes);
        const bool exclusive = in.boolean();
        const bool readOnly = in.boolean();
        const QString index = in.text(kMaxNameBytes);
        const QString filter = in.text(wire::kMaxText);
        const bool filtered = in.boolean();
        const QStringList passwords = in.texts(64);
        in.finish();
        const QString folder = server_.databaseFolder(database);
        if (folder.isEmpty())
            throw RemoteError(codes::DatabaseNotFound, QStringLiteral("The database %1 does not exist").arg(database));
        requireRight(database, RightRead);
        if (!acceptableTableName(name))
            throw RemoteError(ErrorCode::TableNotFound, QStringLiteral("The table %1 does not exist").arg(name), name);
        if (tables_.size() >= kMaxOpenTables)
            throw RemoteError(codes::InvalidValue, QStringLiteral("Too many open tables"));
        for (const QString& password : passwords)
            session_.addPassword(password);
        auto lock = server_.tableLock(folder + u'/' + name.trimmed().toLower());
        std::lock_guard turn(*lock);
        auto table = std::make_unique<LocalTable>(session_);
        table->setDatabaseName(folder);
        table->setTableName(name);
        table->setExclusive(exclusive);
        table->setReadOnly(readOnly);
        table->setIndexName(index);
        table->setFilter(filter);
        table->setFiltered(filtered);
        table->open();
        const uint32_t handle = nextHandle_++;
        out.u32(handle);
        wire::writeFieldDefs(out, table->fields());
        QByteArray body = out.take();
        body.append(rows(*table));
        tables_.emplace(handle, OpenTable{database, lock, std::move(table)});
        return body;
    }
    case DATA_CLOSETABLE: {
        const uint32_t handle = in.u32();
        in.finish();
        const auto found = tables_.find(handle);
        if (found != tables_.end()) {
            {
                std::lock_guard turn(*found->second.lock);
                found->second.table->close();
            }
            tables_.erase(found);
        }
        return {};
    }
    case DATA_FETCH: {
        const uint32_t handle = in.u32();
        const QString index = in.text(kMaxNameBytes);
        const QString filter = in.text(wire::kMaxText);
        const bool filtered = in.boolean();
        in.finish();
        OpenTable& open = tableOf(handle, RightRead);
        std::lock_guard turn(*open.lock);
        LocalTable& table = *open.table;
        table.setIndexName(index);
        if (table.filter() != filter || table.filtered() != filtered) {
            table.setFiltered(false);
            table.setFilter(filter);
            table.setFiltered(filtered);
        }
        table.refresh();
        return rows(table);
    }
    case DATA_RECORDCOUNT: {
        const uint32_t handle = in.u32();
        in.finish();
        OpenTable& open = tableOf(handle, RightRead);
        std::lock_guard turn(*open.lock);
        LocalTable& table = *open.table;
        table.refresh();
        out.i32(table.recordCount());
        return out.take();
    }
    case DATA_INSERT:
    case DATA_UPDATE: {
        const uint32_t handle = in.u32();
        const qint64 id = type == DATA_UPDATE ? in.i64() : 0;
        const auto values = wire::readNamedValues(in);
        in.finish();
        OpenTable& open = tableOf(handle, type == DATA_INSERT ? RightInsert : RightUpdate);
        std::lock_guard turn(*open.lock);
        LocalTable& table = *open.table;
        if (type == DATA_UPDATE) {
            if (!table.gotoRecordId(id))
                throw RemoteError(ErrorCode::RecordDeleted,
                                  QStringLiteral("The record was deleted by another user"), table.tableName());
            table.edit();
        } else {
            table.append();
        }
        try {
            for (const auto& [name, value] : values)
                table.setFieldValue(name, value);
            table.post();
        } catch (...) {
            table.cancel();
            throw;
        }
        wire::Row row;
        row.id = table.recordId();
        for (const FieldDef& field : table.fields())
            row.values.append(table.fieldByName(field.name));
        wire::writeRow(out, row);
        return out.take();
    }
    case DATA_DELETE: {
        const uint32_t handle = in.u32();
        const qint64 id = in.i64();
        in.finish();
        OpenTable& open = tableOf(handle, RightDelete);
        std::lock_guard turn(*open.lock);
        LocalTable& table = *open.table;
        if (!table.gotoRecordId(id))
            throw RemoteError(ErrorCode::RecordDeleted, QStringLiteral("The record was deleted by another user"),
                              table.tableName());
        table.deleteRecord();
        return {};
    }
    default:
        throw RemoteError(codes::UnknownRequest, remoteErrorText(codes::UnknownRequest));
    }
}

} // namespace zel::server
