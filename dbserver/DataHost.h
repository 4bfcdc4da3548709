#pragma once
// The tables one normal-port connection has open on the server, and the data
// requests that work on them. The user's rights on the table's database are
// looked up on every request, so a change of rights applies at once. An edit
// holds the record's lock on the server from DATA_EDIT to the post or cancel,
// as editing a local table does.

#include "core/Mutex.h"
#include "engine/LocalTable.h"
#include "engine/Session.h"
#include "engine/remote/Wire.h"

#include <QString>

#include <deque>
#include <map>
#include <memory>

namespace zel::server {

class Server;

class DataHost {
public:
    // A connection of user from address.
    DataHost(Server& server, const QString& user, const QString& address);
    ~DataHost();
    DataHost(const DataHost&) = delete;
    DataHost& operator=(const DataHost&) = delete;

    // Runs one data request; throws EngineError for the client.
    QByteArray handle(uint16_t type, wire::Reader& in);

private:
    struct OpenTable {
        QString database;
        std::shared_ptr<Mutex> lock; // the file's turn among this server's connections
        std::unique_ptr<LocalTable> table PT_GUARDED_BY(*lock);
        // The batches of the last record set not yet fetched, ready to send.
        std::deque<QByteArray> batches;
    };

    QByteArray run(uint16_t type, wire::Reader& in);
    OpenTable& tableOf(uint32_t handle, uint16_t neededRight);
    void requireRight(const QString& database, uint16_t right);
    // The folder of a database the user may read; throws otherwise.
    QString folderOf(const QString& database);
    // The table's record set in batches: returns the first, keeps the rest in open.batches.
    QByteArray recordSet(OpenTable& open) REQUIRES(*open.lock);
    // The current record as the client keeps it.
    static void writeCurrentRow(wire::Writer& out, LocalTable& table, const QList<FieldDef>& fields);
    static QByteArray rowOf(LocalTable& table);
    static void goToRecord(LocalTable& table, qint64 id);
    // Runs work(table) in the file's turn, retrying while another connection holds the record.
    template <typename Work>
    auto withRecordLock(OpenTable& open, Work work);

    Server& server_;
    QString user_;
    QString address_;
    // Holds table passwords only while a table opens.
    zel::Session session_;
    std::map<uint32_t, OpenTable> tables_;
    uint32_t nextHandle_ = 1;
};

} // namespace zel::server
