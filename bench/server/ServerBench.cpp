// Benchmarks of the server over loopback, each against a peer measured in the
// same run:
//   - administration requests per second (peer: the same over an encrypted,
//     compressed link);
//   - a 1,000-record table read through the server (peer: the same read of the
//     file through a local table); goal: within 3 times the local read;
//   - one full status refresh with 500 sessions, REQUEST_GETSESSIONS plus 500
//     REQUEST_GETSESSIONINFO (peer: 501 bare pings); goal: under 100 ms;
//   - opening and closing an encrypted session, key agreement included (peer:
//     the same over a plain link).
// And against an attacker, on a server of its own (127.0.x.y stand in for
// other machines), each beside its aim:
//   - password guessing at one administrator account from 1, 32 and 128
//     addresses: wrong guesses answered per second (aim <= 10; peer: good
//     logins per second), and meanwhile the login time of the administrator
//     at an address with no failures (aim <= 2 s);
//   - the administrator's login time during floods of idle sockets on the
//     administration port, of unfinished 16 MB records and of compressed
//     bodies of a read-only user (aim <= 2 s; peer: the same login with no
//     flood); the server's peak memory under 120 compressed bodies (aim <=
//     the 256 MB receive budget + 64 MB).

#include "bench/server/EmployeeTable.h"
#include "tests/server/Attackers.h"
#include "tests/server/ServerProcess.h"

#include "engine/EngineError.h"
#include "engine/LocalTable.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteTable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace zel;
using Seconds = std::chrono::duration<double>;

namespace {

const QString kDatabase = QStringLiteral("EmpleadosZELMU");

// Median wall time of runs of work, in seconds.
double median(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(Seconds(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median wall time of each piece of work, in seconds, running them in turns.
std::vector<double> medianInTurns(int runs, const std::vector<std::function<void()>>& works)
{
    std::vector<std::vector<double>> times(works.size());
    for (int i = 0; i < runs; ++i) {
        for (size_t w = 0; w < works.size(); ++w) {
            const auto start = std::chrono::steady_clock::now();
            works[w]();
            times[w].push_back(Seconds(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::vector<double> medians;
    for (auto& list : times) {
        std::sort(list.begin(), list.end());
        medians.push_back(list[list.size() / 2]);
    }
    return medians;
}

// Opens the table, reads every field of every record, closes it.
int readAll(Dataset& table)
{
    table.open();
    int values = 0;
    const QList<FieldDef> fields = table.fields();
    for (table.first(); !table.eof(); table.next())
        for (const FieldDef& field : fields)
            values += table.fieldByName(field.name).isValid() ? 1 : 0;
    table.close();
    return values;
}

// Seconds an encrypted administration login from the address takes.
double adminLogin(const zeltest::ServerProcess& server, const QString& user, const QString& password,
                  const QString& from)
{
    auto session = server.session(true, user, password);
    session->RemoteLocalAddress = from;
    session->RemoteTimeout = 60;
    const auto start = std::chrono::steady_clock::now();
    try {
        session->Open();
    } catch (const EngineError& error) {
        std::fprintf(stderr, "the administrator's login from %s failed: %d %s\n", qPrintable(from), error.code(),
                     qPrintable(error.message()));
        return 999;
    }
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

int underAttack()
{
    using namespace zeltest;
    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    const QString adminName = QString::fromLatin1(kFirstConnectionUser);
    const QString adminPassword = QString::fromLatin1(kFirstConnectionPassword);
    auto admin = server.admin();
    admin->AddRemoteUser(QStringLiteral("lector"), QStringLiteral("pw"), {}, false, 1000);
    admin->AddRemoteDatabaseUser(kDatabase, QStringLiteral("lector"), 1);

    // Good logins one at a time, the peer of the guesses.
    const int goodLogins = 20;
    const double goodTime = median(1, [&] {
        for (int i = 0; i < goodLogins; ++i)
            adminLogin(server, adminName, adminPassword, QStringLiteral("127.0.9.1"));
    });
    int network = 10;
    for (const int addresses : {1, 32, 128}) {
        // An administrator account of its own, so that no run inherits another's failures.
        const QString victim = QStringLiteral("jefe%1").arg(addresses);
        admin->AddRemoteUser(victim, QStringLiteral("right"), {}, true, 100);
        const QStringList from = loopbackAddresses(1, addresses, network++);
        std::atomic<int> answered{0};
        const auto start = std::chrono::steady_clock::now();
        Flood flood(std::max(32, addresses), [&](int thread, Flood& self) {
            while (!self.stopping()) {
                auto session = server.session(true, victim, QStringLiteral("wrong guess"));
                session->RemoteLocalAddress = from[thread % from.size()];
                session->RemoteTimeout = 60;
                try {
                    session->Open();
                } catch (const EngineError& error) {
                    if (error.code() == ErrorCode::BadLogin)
                        ++answered;
                }
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const double legitimate = adminLogin(server, victim, QStringLiteral("right"), QStringLiteral("127.0.9.2"));
        std::this_thread::sleep_for(std::chrono::seconds(6));
        const int guesses = answered;
        const double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
        flood.stop();
        std::printf("guessing at one account from %d %s: %.1f wrong guesses per second (aim <= 10); peer good "
                    "logins %.1f per second; the administrator from an address with no failures meanwhile logged in "
                    "in %.0f ms (aim <= 2000)\n",
                    addresses, addresses == 1 ? "address" : "addresses", guesses / elapsed, goodLogins / goodTime,
                    legitimate * 1000);
    }

    const double quiet = median(5, [&] { adminLogin(server, adminName, adminPassword, QStringLiteral("127.0.9.3")); });
    const struct {
        const char* name;
        int threads;
        Flood::Body attack;
    } floods[] = {
        {"300 idle sockets on the administration port from one address", 1,
         [&](int, Flood& flood) {
             holdIdleSockets(flood, server.adminPort(), loopbackAddresses(1, 1, network), 300);
         }},
        {"idle sockets on the administration port, 8 from each of 16 addresses", 1,
         [&](int, Flood& flood) {
             holdIdleSockets(flood, server.adminPort(), loopbackAddresses(1, 16, network + 1), 8);
         }},
        {"16 unfinished 16 MB records of a read-only user", 16,
         [&](int, Flood& flood) { holdUnfinishedRecord(flood, server, QStringLiteral("lector"), QStringLiteral("pw")); }},
        {"120 connections sending compressed bodies of 16 MB", 120,
         [&](int, Flood& flood) { sendInflatingBodies(flood, server, QStringLiteral("lector"), QStringLiteral("pw")); }},
    };
    int clean = 1;
    for (const auto& f : floods) {
        Flood flood(f.threads, f.attack);
        // The server's memory, sampled while the flood lasts.
        std::atomic<bool> sampling{true};
        double most = 0;
        std::thread sampler([&] {
            while (sampling) {
                most = std::max(most, residentMegabytes(server.pid()));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        while (flood.landedCount() < f.threads)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Measured once the flood holds what it can.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<double> times;
        for (int i = 0; i < 5; ++i)
            times.push_back(adminLogin(server, adminName, adminPassword, QStringLiteral("127.0.8.%1").arg(clean++)));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::sort(times.begin(), times.end());
        flood.stop();
        sampling = false;
        sampler.join();
        std::printf("the administrator's login during %s: median %.1f ms, slowest %.1f ms (aim <= 2000); peer with no "
                    "flood %.1f ms; the server's memory meanwhile at most %.0f MB (aim <= 256 + 64 MB)\n",
                    f.name, times[2] * 1000, times.back() * 1000, quiet * 1000, most);
    }
    std::printf("the server's peak memory over every attack: %.0f MB (aim <= 256 + 64 MB)\n", peakMegabytes(server.pid()));
    return 0;
}

} // namespace

int main()
{
    zeltest::ServerProcess server;
    zelbench::createEmployeeTable(server.dataFolder(), QStringLiteral("Empleados"), 1000);
    // The plain administration link is the measure the encrypted one is compared with.
    server.allowPlainAdministration();
    if (!server.start()) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    auto admin = server.session(true, QString::fromLatin1(kFirstConnectionUser),
                                QString::fromLatin1(kFirstConnectionPassword));
    admin->RemoteEncryption = false;
    admin->Open();

    // Administration requests per second.
    const int requests = 2000;
    const double adminTime = median(3, [&] {
        for (int i = 0; i < requests; ++i)
            admin->GetRemoteUpTime();
    });
    auto sealed = server.session(true, QString::fromLatin1(kFirstConnectionUser),
                                 QString::fromLatin1(kFirstConnectionPassword));
    sealed->RemoteEncryption = true;
    sealed->RemoteCompression = 6;
    sealed->Open();
    const double sealedTime = median(3, [&] {
        for (int i = 0; i < requests; ++i)
            sealed->GetRemoteUpTime();
    });
    std::printf("administration requests (REQUEST_GETUPTIME): %.0f per second; peer over an encrypted, compressed "
                "link %.0f per second; ratio %.2f\n",
                requests / adminTime, requests / sealedTime, sealedTime / adminTime);

    // 1,000-record read: remote against local, taken in turns so that both see
    // the same load from other programs on the machine.
    auto data = server.session(false, QString::fromLatin1(kFirstConnectionUser),
                               QString::fromLatin1(kFirstConnectionPassword));
    data->Open();
    auto packed = server.session(false, QString::fromLatin1(kFirstConnectionUser),
                                 QString::fromLatin1(kFirstConnectionPassword));
    packed->RemoteCompression = 6;
    packed->Open();
    auto remoteRead = [&](RemoteSession& session) {
        RemoteTable table(session);
        table.setDatabaseName(kDatabase);
        table.setTableName(QStringLiteral("Empleados"));
        readAll(table);
    };
    const std::vector<double> reads = medianInTurns(15, {
        [&] {
            LocalTable table;
            table.setDatabaseName(server.dataFolder());
            table.setTableName(QStringLiteral("Empleados"));
            table.setReadOnly(true);
            readAll(table);
        },
        [&] { remoteRead(*data); },
        [&] { remoteRead(*packed); },
    });
    const double localTime = reads[0];
    const double remoteTime = reads[1];
    const double compressedTime = reads[2];
    std::printf("1000-record read: local %.2f ms, remote %.2f ms (ratio %.2f, goal <= 3), remote compressed %.2f ms "
                "(ratio %.2f)\n",
                localTime * 1000, remoteTime * 1000, remoteTime / localTime, compressedTime * 1000,
                compressedTime / localTime);

    packed->Close();
    data->Close();

    // Full status refresh with 500 sessions.
    admin->AddRemoteUser(QStringLiteral("bench"), QStringLiteral("pw"), {}, false, 1000);
    std::vector<std::unique_ptr<RemoteSession>> sessions;
    for (int i = 0; i < 500; ++i) {
        sessions.push_back(server.session(false, QStringLiteral("bench"), QStringLiteral("pw")));
        sessions.back()->Open();
    }
    int rows = 0;
    const double refreshTime = median(5, [&] {
        rows = 0;
        const int count = admin->GetRemoteSessionCount();
        for (int position = 1; position <= count; ++position)
            rows += admin->GetRemoteSessionInfo(position).has_value() ? 1 : 0;
    });
    const double peerTime = median(5, [&] {
        for (int i = 0; i <= 500; ++i)
            admin->GetRemoteMainPort();
    });
    std::printf("status refresh with %d sessions: %.1f ms (goal < 100 ms); peer 501 REQUEST_GETMAINPORT %.1f ms; "
                "ratio %.2f\n",
                rows, refreshTime * 1000, peerTime * 1000, refreshTime / peerTime);
    sessions.clear();

    // Opening a session: the key agreement's share.
    auto openAndClose = [&](bool encrypt) {
        auto session = server.session(false, QString::fromLatin1(kFirstConnectionUser),
                                      QString::fromLatin1(kFirstConnectionPassword));
        session->RemoteEncryption = encrypt;
        session->Open();
        session->Close();
    };
    const std::vector<double> opens = medianInTurns(41, {[&] { openAndClose(false); }, [&] { openAndClose(true); }});
    std::printf("session open and close: plain %.2f ms, encrypted %.2f ms; ratio %.2f\n", opens[0] * 1000,
                opens[1] * 1000, opens[1] / opens[0]);
    admin->Close();
    server.stop();
    return underAttack();
}
