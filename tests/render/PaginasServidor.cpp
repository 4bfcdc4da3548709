/*
 * Fills the server console's status and configuration pages with fixed sample data: four sessions,
 * listening addresses, uptime, six hours of history, and limits with authorised and blocked
 * addresses. Two local helpers build the session records and the synthetic history.
 * LlenarPaginaEstado shows the status reading first, then selects a session row, then hands the
 * history to the history panel.
 */
#include "tests/render/PaginasServidor.h"

#include "server/PaginaConfig.h"
#include "server/PaginaEstado.h"
#include "server/PanelHistoria.h"

#include <QTreeWidget>

#include <cmath>

namespace {

// Connected is 08:02:15 plus minutos minutes and last connected is 10:41:03 plus minutos times
// seven seconds; minutos 25 gives 08:27:15 and 10:43:58.
zel::RemoteSessionInfo sesion(int32_t id, const QString& usuario, const QString& direccion, bool cifrada,
                              const QString& ultima, int minutos)
{
    zel::RemoteSessionInfo s;
    s.id = id;
    s.user = usuario;
    s.address = direccion;
    s.encrypted = cifrada;
    s.lastAddress = ultima;
    s.connected = QDateTime(QDate(2024, 3, 18), QTime(8, 2, 15)).addSecs(minutos * 60);
    s.lastConnected = QDateTime(QDate(2024, 3, 18), QTime(10, 41, 3)).addSecs(minutos * 7);
    return s;
}

// Six hours of a working morning, one sample every ten seconds.
zel::protocol::RemoteHistory historiaDeUnaManana()
{
    zel::protocol::RemoteHistory h;
    h.intervalMs = 10000;
    const QDateTime inicio(QDate(2024, 3, 18), QTime(5, 0), Qt::UTC);
    h.startedAt = inicio;
    // 6 * 360 = 2160 samples ten seconds apart make 21600 s, six hours, so hora runs from 0 to
    // just under 6.
    for (int i = 0; i < 6 * 360; ++i) {
        zel::protocol::RemoteHistorySample m;
        m.time = inicio.addSecs(qint64(i) * 10);
        const double hora = i / 360.0;
        // At hora 0 this gives 2 sessions; it peaks at 12 near hora 3.46, where sin(hora / 2.2)
        // reaches 1.
        m.gauges.normalSessions = int32_t(std::lround(2 + 10 * std::max(0.0, std::sin(hora / 2.2))));
        // Sample 1800 is hora 5, so the admin session shows only in the last hour.
        m.gauges.adminSessions = i > 1800 ? 1 : 0;
        // Memory climbs from 30 to about 36 MB, with a 3 MB rise every 90th sample, once each
        // fifteen minutes.
        m.gauges.memoryMegabytes = 30 + 6 * hora + (i % 90 == 0 ? 3 : 0);
        // The test for 37 comes first, so a sample divisible by both 37 and 11, such as 0 or 407,
        // counts 2.
        m.counts.loginsAccepted = (i % 37 == 0) ? 2 : (i % 11 == 0 ? 1 : 0);
        // Samples 1501 to 1519 give a burst of refused passwords, 19 samples of 3 each.
        m.counts.loginsRefusedPassword = (i > 1500 && i < 1520) ? 3 : 0;
        h.samples.append(m);
    }
    // The reading's time falls 5 s after the last sample, and its gauges copy that sample's.
    h.now = h.samples.last().time.addSecs(5);
    h.gauges = h.samples.last().gauges;
    return h;
}

} // namespace

void LlenarPaginaEstado(TPaginaEstado& pagina)
{
    tLecturaEstado l;
    l.memoryMegabytes = 38.71875;
    l.mainAddress = QString();
    l.mainPort = 12005;
    l.adminAddress = QStringLiteral("192.168.1.2");
    l.adminPort = 12006;
    // The third session has an empty current address but a last address; the fourth belongs to
    // Admin.
    l.sessions = {sesion(11, QStringLiteral("MLOPEZ"), QStringLiteral("192.168.1.31"), false, QStringLiteral("192.168.1.31"), 25),
               sesion(7, QStringLiteral("JGARCIA"), QStringLiteral("192.168.1.20"), true, QStringLiteral("192.168.1.20"), 0),
               sesion(9, QStringLiteral("PSANCHEZ"), QString(), true, QStringLiteral("192.168.1.44"), 12),
               sesion(14, QStringLiteral("Admin"), QStringLiteral("192.168.1.2"), true, QStringLiteral("192.168.1.2"), 40)};
    // The count is taken from the list, 4 here, while connectedSessions below is set to 3.
    l.sessionCount = int32_t(l.sessions.size());
    l.upTime = 5400;
    l.connectedSessions = 3;
    pagina.Mostrar_Estado(l);
    // Index 1 is the second top-level row.
    pagina.SessionsListView->setCurrentItem(pagina.SessionsListView->topLevelItem(1));
    pagina.PanelHistoria->Mostrar(historiaDeUnaManana());
}

void LlenarPaginaConfig(TPaginaConfig& pagina)
{
    zel::RemoteServerConfig c;
    c.maxConnections = 1024;
    c.sessionTimeout = 3600;
    c.deadSessionInterval = 30;
    c.deadSessionExpires = 300;
    c.maxDeadSessions = 64;
    c.tempDirectory = QStringLiteral("/opt/EmpleadosZEL/DbServer/Temp");
    c.authorisedAddresses = {QStringLiteral("192.168.1.2"), QStringLiteral("192.168.1.20"),
                             QStringLiteral("192.168.1.31"), QStringLiteral("192.168.1.44"), QString()};
    c.blockedAddresses = {QStringLiteral("192.168.1.99")};
    pagina.Mostrar_Config(c);
}
