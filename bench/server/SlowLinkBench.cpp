// The server over a slower link than loopback: a relay of our own holds every
// chunk 10 ms each way (20 ms round trip). For an application user's login,
// a 1,000-record read and the console's whole connection (login, status and
// configuration pages, the structure check and the accounts step, driven
// through the console's own window), it prints the round trips and the time,
// beside the same over plain loopback (the peer).
//   bench_slow_link [--trace]   (--trace: the console's requests on standard error)

#include "bench/server/DelayRelay.h"
#include "bench/server/EmployeeTable.h"
#include "tests/mainwindow/Consola.h"
#include "tests/server/ServerProcess.h"

#include "app/Principal.h"
#include "engine/remote/RemoteTable.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"
#include "server/ConexionServidor.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

using namespace zel;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

namespace {

constexpr std::chrono::milliseconds kOneWay{10};
const QString kTable = QStringLiteral("Lectura");

struct Measure {
    int roundTrips = 0;
    double seconds = 0;
};

template <class Work>
Measure measure(zelbench::DelayRelay* relay, Work work)
{
    if (relay)
        relay->resetCount();
    const auto start = Clock::now();
    work();
    Measure m;
    m.seconds = Seconds(Clock::now() - start).count();
    m.roundTrips = relay ? relay->roundTrips() : 0;
    return m;
}

void printLine(const char* what, const Measure& slow, const Measure& direct, const char* aim)
{
    std::printf("%s over a 20 ms round trip: %d round trips, %.1f ms (%.2f of the peer's %.1f ms on plain "
                "loopback; round trips x 20 ms = %.0f ms) %s\n",
                what, slow.roundTrips, slow.seconds * 1000, slow.seconds / direct.seconds, direct.seconds * 1000,
                slow.roundTrips * 20.0, aim);
}

// An application user's login and a 1,000-record read, through the relay and directly.
int userReads()
{
    zeltest::ServerProcess server;
    zelbench::createEmployeeTable(server.dataFolder(), kTable, 1000);
    if (!server.start()) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    zelbench::DelayRelay relay(server.mainPort(), kOneWay);
    auto through = [&](zelbench::DelayRelay* r) {
        auto session = server.session(false, zeltest::kAdmin, zeltest::kAdminPassword);
        if (r)
            session->RemotePort = r->port();
        return session;
    };
    Measure login[2], read[2];
    for (int pass = 0; pass < 2; ++pass) {
        zelbench::DelayRelay* r = pass == 0 ? &relay : nullptr;
        auto session = through(r);
        login[pass] = measure(r, [&] { session->Open(); });
        read[pass] = measure(r, [&] {
            RemoteTable table(*session);
            table.setDatabaseName(zeltest::kDatabase);
            table.setTableName(kTable);
            table.setReadOnly(true);
            table.open();
            for (table.first(); !table.eof(); table.next())
                (void)table.fieldByName(QStringLiteral("mNotas"));
            table.close();
        });
        session->Close();
    }
    printLine("login of an application user", login[0], login[1], "");
    printLine("1000-record read", read[0], read[1], "(aim <= 3 round trips)");
    server.stop();
    return 0;
}

// The console's connection to a demo installation: the first one rebuilds the
// accounts; the second is the one measured.
int consoleConnection(bool trace)
{
    PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
    InstalarFormAvisos();
    zeltest::ServerProcess server;
    if (!server.layOutDemo() || !server.start()) {
        std::fprintf(stderr, "the demo server did not start\n");
        return 1;
    }
    zelbench::DelayRelay mainRelay(server.mainPort(), kOneWay);
    zelbench::DelayRelay adminRelay(server.adminPort(), kOneWay);
    ScriptedDialogs answers;
    Measure connection[2];
    for (int pass = 0; pass < 2; ++pass) {
        const bool slow = pass == 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            zeltest::Consola console(slow ? mainRelay.port() : server.mainPort(),
                                     slow ? adminRelay.port() : server.adminPort());
            TFormPrincipal& window = console.abrir();
            Clock::time_point start;
            zeltest::alAbrirse<TFormConexionServidor>([&](TFormConexionServidor* d) {
                d->edPassword->clear();
                QTest::keyClicks(d->edPassword, server.adminPassword());
                mainRelay.resetCount();
                adminRelay.resetCount();
                start = Clock::now();
                QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
            });
            answers.clear();
            window.SesionAdmin().RemoteTrace = trace && slow && attempt == 1;
            window.SesionBd().RemoteTrace = trace && slow && attempt == 1;
            zeltest::pulsar(window, window.AccConectar);
            connection[pass].seconds = Seconds(Clock::now() - start).count();
            connection[pass].roundTrips = slow ? mainRelay.roundTrips() + adminRelay.roundTrips() : 0;
            if (!window.SesionAdmin().Active()) {
                std::fprintf(stderr, "the console did not connect\n");
                return 1;
            }
            window.SesionAdmin().Close();
        }
    }
    printLine("the console's connection (after the first-connection rebuild)", connection[0], connection[1],
              "(aim <= 10 round trips)");
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reads = userReads();
    const int console = consoleConnection(app.arguments().contains(QStringLiteral("--trace")));
    return reads == 0 && console == 0 ? 0 : 1;
}
