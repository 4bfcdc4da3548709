// Many application users at once on loopback, as a workgroup uses the server:
// each client logs in once with an account of its own from an address of its
// own (127.0.30.x stand in for the office's machines), then opens a table and
// reads 100 records, over and over for a fixed time that starts once every
// client is logged in (the logins are timed on their own). For 1 (the peer), 10, 50
// and 100 clients it prints throughput, p50 and p99 of a read cycle and of a
// login, the server's CPU time per read cycle, errors, and the sessions left
// on the server once every client has logged out.
//   bench_server_load [SECONDS_PER_LEVEL]

#include "bench/server/EmployeeTable.h"
#include "tests/server/Attackers.h"
#include "tests/server/ServerProcess.h"

#include "engine/EngineError.h"
#include "engine/remote/RemoteTable.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zel;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

namespace {

constexpr int kRecords = 100;
constexpr int kMaxClients = 100;

QString accountOf(int client)
{
    return QStringLiteral("carga%1").arg(client, 3, 10, QLatin1Char('0'));
}

// CPU seconds the process has used, user and system.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces, start past its ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[at];
}

struct ClientTimes {
    double login = 0;
    std::vector<double> cycles;
    int errors = 0;
};

// Opens the table, reads every field of its records, closes it.
void readCycle(RemoteSession& session)
{
    RemoteTable table(session);
    table.setDatabaseName(zeltest::kDatabase);
    table.setTableName(QStringLiteral("Empleados"));
    table.setReadOnly(true);
    table.open();
    const QList<FieldDef> fields = table.fields();
    int read = 0;
    for (table.first(); !table.eof() && read < kRecords; table.next(), ++read)
        for (const FieldDef& field : fields)
            (void)table.fieldByName(field.name);
    table.close();
}

void runClient(const zeltest::ServerProcess& server, int client, Seconds span, std::barrier<>& start,
               std::barrier<>& loggedIn, ClientTimes& times)
{
    auto session = server.session(false, accountOf(client), QStringLiteral("pw"));
    session->RemoteLocalAddress = QStringLiteral("127.0.30.%1").arg(client + 1);
    session->RemoteTimeout = 60;
    start.arrive_and_wait();
    try {
        const auto begin = Clock::now();
        session->Open();
        times.login = Seconds(Clock::now() - begin).count();
        // The cycles are timed once everybody is in, apart from the storm of logins.
        loggedIn.arrive_and_wait();
        const auto end = Clock::now() + span;
        while (Clock::now() < end) {
            const auto cycleStart = Clock::now();
            readCycle(*session);
            times.cycles.push_back(Seconds(Clock::now() - cycleStart).count());
        }
        session->Close();
    } catch (const EngineError& error) {
        if (times.login == 0)
            loggedIn.arrive_and_drop();
        ++times.errors;
        std::fprintf(stderr, "client %d: %d %s\n", client, error.code(), qPrintable(error.message()));
    }
}

struct Level {
    double cyclesPerSecond = 0;
    double cycleP50 = 0;
    double cycleP99 = 0;
    double loginP50 = 0;
    double loginP99 = 0;
    double serverCpuPerCycle = 0;
    int errors = 0;
};

Level runLevel(const zeltest::ServerProcess& server, int clients, Seconds span)
{
    std::vector<ClientTimes> times(static_cast<size_t>(clients));
    std::barrier start(clients + 1);
    std::barrier loggedIn(clients + 1);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] { runClient(server, c, span, start, loggedIn, times[size_t(c)]); });
    start.arrive_and_wait();
    loggedIn.arrive_and_wait();
    const double cpuBefore = cpuSeconds(server.pid());
    const auto begin = Clock::now();
    for (std::thread& thread : threads)
        thread.join();
    const double elapsed = Seconds(Clock::now() - begin).count();
    const double cpu = cpuSeconds(server.pid()) - cpuBefore;

    Level level;
    std::vector<double> cycles, logins;
    for (const ClientTimes& t : times) {
        cycles.insert(cycles.end(), t.cycles.begin(), t.cycles.end());
        if (t.errors == 0)
            logins.push_back(t.login);
        level.errors += t.errors;
    }
    level.cyclesPerSecond = double(cycles.size()) / elapsed;
    level.cycleP50 = percentile(cycles, 0.50);
    level.cycleP99 = percentile(cycles, 0.99);
    level.loginP50 = percentile(logins, 0.50);
    level.loginP99 = percentile(logins, 0.99);
    level.serverCpuPerCycle = cycles.empty() ? 0 : cpu / double(cycles.size());
    return level;
}

// Sessions still on the server, given a moment to see the last logouts.
int sessionsLeft(RemoteSession& admin)
{
    int left = admin.GetRemoteSessionCount();
    for (int i = 0; i < 50 && left > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = admin.GetRemoteSessionCount();
    }
    return left;
}

} // namespace

int main(int argc, char** argv)
{
    const Seconds span(argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0);
    zeltest::ServerProcess server;
    zelbench::createEmployeeTable(server.dataFolder(), QStringLiteral("Empleados"), kRecords);
    if (!server.start()) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    auto admin = server.admin();
    for (int c = 0; c < kMaxClients; ++c) {
        admin->AddRemoteUser(accountOf(c), QStringLiteral("pw"), {}, false, 4);
        admin->AddRemoteDatabaseUser(zeltest::kDatabase, accountOf(c), 1);
    }
    const int idle = admin->GetRemoteSessionCount();

    const Level peer = runLevel(server, 1, span);
    std::printf("load, 1 client (the peer): %.0f read cycles per second, cycle p50 %.2f ms p99 %.2f ms, login "
                "%.1f ms, server CPU %.3f ms per cycle\n",
                peer.cyclesPerSecond, peer.cycleP50 * 1000, peer.cycleP99 * 1000, peer.loginP50 * 1000,
                peer.serverCpuPerCycle * 1000);
    int failed = peer.errors;
    for (const int clients : {10, 50, kMaxClients}) {
        const Level level = runLevel(server, clients, span);
        const int left = sessionsLeft(*admin) - idle;
        failed += level.errors;
        std::printf("load, %d clients reading %d records each cycle: %.0f cycles per second (%.2f of the peer), "
                    "cycle p50 %.2f ms p99 %.2f ms (aim <= 50 ms at 100 clients; p99 %.1f of the peer's), login "
                    "p50 %.1f ms p99 %.1f ms, server CPU %.3f ms per cycle (%.2f of the peer's), errors %d, "
                    "sessions left %d (aim 0)\n",
                    clients, kRecords, level.cyclesPerSecond, level.cyclesPerSecond / peer.cyclesPerSecond,
                    level.cycleP50 * 1000, level.cycleP99 * 1000, level.cycleP99 / peer.cycleP99,
                    level.loginP50 * 1000, level.loginP99 * 1000, level.serverCpuPerCycle * 1000,
                    level.serverCpuPerCycle / peer.serverCpuPerCycle, level.errors, left);
    }
    admin->Close();
    server.stop();
    return failed == 0 ? 0 : 1;
}
