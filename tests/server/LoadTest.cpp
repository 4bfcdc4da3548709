// A bounded load: 100 scripted clients at once, each logging in, reading the
// table, adding a record and logging out again, for a few seconds. Nothing may
// fail and every record added must be in the file afterwards.

#include "tests/server/ServerProcess.h"

#include "engine/EngineError.h"
#include "engine/LocalTable.h"
#include "engine/remote/RemoteTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace zel;
using zeltest::ServerProcess;
using zeltest::kDatabase;

namespace {

// Each client runs in its own thread and opens a new session every round, so up to this many
// logins reach the server at once.
constexpr int kClients = 100;
// The threads run for this much wall time, so the number of rounds depends on machine speed and
// only a minimum is checked below.
constexpr auto kDuration = std::chrono::seconds(4);
const QString kTable = QStringLiteral("Carga");

// Builds the table directly in the server's data folder, which is why the test calls it before
// start().
void createTable(const QString& folder)
{
    LocalTable table;
    table.setDatabaseName(folder);
    table.setTableName(kTable);
    table.fieldDefinitions() = {{QStringLiteral("IdRegistro"), FieldType::AutoInc},
                                {QStringLiteral("sCliente"), FieldType::String, 40}};
    table.indexDefinitions() = {{QStringLiteral("Id"), {QStringLiteral("IdRegistro")}, true, true}};
    table.createTable({});
}

} // namespace

TEST(ServerLoad, HundredClientsLoseNothing)
{
    ServerProcess server;
    createTable(server.dataFolder());
    ASSERT_TRUE(server.start());
    {
        // The admin handle lives only in this block, so it goes out of scope before the clients
        // start.
        auto admin = server.admin();
        admin->AddRemoteUser(QStringLiteral("carga"), QStringLiteral("pw"), {}, false, 1000);
        // Rights 15 sets the read, insert, update and delete bits, as
        // RemoteTables.EnforcesRightsPerBit uses them.
        admin->AddRemoteDatabaseUser(kDatabase, QStringLiteral("carga"), 15);
    }

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<QString> added;
    QStringList failures;
    std::atomic<int> rounds{0};
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client) {
        // Captures the client number by value and the shared state by reference. added and
        // failures are touched only under the mutex, while stop and rounds are atomic.
        clients.emplace_back([&, client] {
            for (int round = 0; !stop; ++round) {
                // The mark is unique per client and round; for example, client 7 in round 3 writes
                // 7-3. The set of marks can therefore be compared with the set of stored values.
                const QString mark = QStringLiteral("%1-%2").arg(client).arg(round);
                try {
                    auto session = server.session(false, QStringLiteral("carga"), QStringLiteral("pw"));
                    // Every third client asks for compression level 6 and every fourth for
                    // encryption. Multiples of 12, such as client 0, use both, so all four link
                    // kinds are under load.
                    session->RemoteCompression = uint8_t(client % 3 == 0 ? 6 : 0);
                    session->RemoteEncryption = client % 4 == 0;
                    session->Open();
                    RemoteTable table(*session);
                    table.setDatabaseName(kDatabase);
                    table.setTableName(kTable);
                    table.open();
                    const int before = table.recordCount();
                    table.append();
                    table.setFieldValue(QStringLiteral("sCliente"), mark);
                    table.post();
                    {
                        // A mark is recorded only after post() returns, so a record counts as
                        // added only once it was accepted.
                        std::lock_guard lock(mutex);
                        added.insert(mark);
                    }
                    table.refresh();
                    // Other clients insert at the same time, so the refreshed count may rise by
                    // more than one. A rise of less than one means this client's own record was
                    // not read back.
                    if (table.recordCount() < before + 1)
                        throw std::runtime_error("a record went missing from the read");
                    table.close();
                    session->Close();
                    ++rounds;
                } catch (const EngineError& error) {
                    std::lock_guard lock(mutex);
                    failures.append(QStringLiteral("%1: %2 %3").arg(mark).arg(error.code()).arg(error.message()));
                    return;
                } catch (const std::exception& error) {
                    std::lock_guard lock(mutex);
                    failures.append(mark + QStringLiteral(": ") + QString::fromUtf8(error.what()));
                    return;
                }
            }
        });
    }
    std::this_thread::sleep_for(kDuration);
    // Each thread checks the flag only at the start of a round, so it finishes the round in
    // progress before join returns.
    stop = true;
    for (auto& client : clients)
        client.join();

    // Only the first five failures are printed, to keep the message short.
    EXPECT_TRUE(failures.isEmpty()) << failures.mid(0, 5).join(u'\n').toStdString();
    // The total over all threads must reach the client count, a minimum that a stalled server
    // would miss.
    EXPECT_GE(rounds.load(), kClients);
    EXPECT_TRUE(server.running());

    auto admin = server.admin();
    EXPECT_EQ(admin->GetRemoteSessionCount(), 0); // every client logged out
    LocalTable local;
    local.setDatabaseName(server.dataFolder());
    local.setTableName(kTable);
    // Reads the file itself rather than going through the server, to check what reached the disk.
    local.setReadOnly(true);
    local.open();
    std::set<QString> stored;
    for (local.first(); !local.eof(); local.next())
        stored.insert(local.fieldByName(QStringLiteral("sCliente")).toString());
    // Set equality also catches a value in the file that no client reported, such as one stored by
    // a post whose round then threw.
    EXPECT_EQ(stored, added);
    std::cout << rounds.load() << " client rounds in " << kDuration.count() << " s\n";
}
