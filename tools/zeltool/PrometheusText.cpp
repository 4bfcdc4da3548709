/*
 * Renders the server's totals and gauges as Prometheus exposition text. MetricsWriter only appends
 * lines in call order, so each family call must come before its samples. prometheusText writes the
 * counters from history.totals first and then the gauges. It clamps negative gauge readings to
 * zero before they become unsigned.
 */
#include "tools/zeltool/PrometheusText.h"

#include <QStringList>

namespace zeltool {

namespace {

// Every name is prefixed with zel_server_ here, so callers pass only the suffix.
class MetricsWriter {
public:
    // A metric's # HELP and # TYPE lines.
    void family(const char* name, const char* type, const char* help)
    {
        lines_.append(QStringLiteral("# HELP zel_server_%1 %2").arg(QLatin1String(name), QLatin1String(help)));
        lines_.append(QStringLiteral("# TYPE zel_server_%1 %2").arg(QLatin1String(name), QLatin1String(type)));
    }
    // One sample: labels like port="normal", or none.
    void value(const char* name, const QString& labels, const QString& number)
    {
        // Braces appear only when labels are given. For example, "sessions" with port="normal" and
        // 3 gives zel_server_sessions{port="normal"} 3, while no labels give zel_server_sessions
        // 3.
        lines_.append(QStringLiteral("zel_server_%1%2 %3")
                          .arg(QLatin1String(name), labels.isEmpty() ? QString() : u'{' + labels + u'}', number));
    }
    void value(const char* name, const QString& labels, uint64_t number)
    {
        value(name, labels, QString::number(number));
    }
    QString text() const { return lines_.join(u'\n') + u'\n'; }

private:
    QStringList lines_;
};

} // namespace

QString prometheusText(const zel::protocol::RemoteHistory& history, int64_t uptimeSeconds)
{
    const zel::protocol::RemoteCounters& t = history.totals;
    MetricsWriter m;
    m.family("logins_accepted_total", "counter", "Logins accepted on both ports since the server started.");
    m.value("logins_accepted_total", {}, t.loginsAccepted);
    m.family("logins_refused_total", "counter", "Logins refused since the server started, by cause.");
    // The four refusal causes share one HELP and TYPE pair and differ only by the cause label.
    m.value("logins_refused_total", QStringLiteral("cause=\"password\""), t.loginsRefusedPassword);
    m.value("logins_refused_total", QStringLiteral("cause=\"address\""), t.loginsRefusedAddress);
    m.value("logins_refused_total", QStringLiteral("cause=\"throttled\""), t.loginsRefusedThrottled);
    m.value("logins_refused_total", QStringLiteral("cause=\"other\""), t.loginsRefusedOther);
    m.family("requests_total", "counter", "Requests served since the server started.");
    m.value("requests_total", {}, t.requests);
    m.family("received_bytes_total", "counter", "Bytes received on every connection since the server started.");
    m.value("received_bytes_total", {}, t.bytesIn);
    m.family("sent_bytes_total", "counter", "Bytes sent on every connection since the server started.");
    m.value("sent_bytes_total", {}, t.bytesOut);
    m.family("records_read_total", "counter", "Table records sent to clients since the server started.");
    m.value("records_read_total", {}, t.recordsRead);
    m.family("records_written_total", "counter",
             "Table records inserted, updated or deleted by clients since the server started.");
    m.value("records_written_total", {}, t.recordsWritten);

    m.family("sessions", "gauge", "Sessions now, by port; on the normal port connected or not.");
    // The gauges are signed. std::max with 0 keeps a negative reading from wrapping to a huge
    // unsigned value.
    m.value("sessions", QStringLiteral("port=\"normal\""), uint64_t(std::max(0, history.gauges.normalSessions)));
    m.value("sessions", QStringLiteral("port=\"administration\""), uint64_t(std::max(0, history.gauges.adminSessions)));
    m.family("connected_sessions", "gauge", "Connected sessions on the normal port now.");
    m.value("connected_sessions", {}, uint64_t(std::max(0, history.gauges.normalConnected)));
    m.family("memory_bytes", "gauge", "Resident memory of the server process.");
    // Megabytes become bytes by multiplying by 1048576. For example, 1.5 gives 1572864, and any
    // fraction left is truncated by the conversion.
    m.value("memory_bytes", {}, uint64_t(std::max(0.0, history.gauges.memoryMegabytes) * 1024.0 * 1024.0));
    m.family("active", "gauge", "1 while the server lets users log in, 0 while it is deactivated.");
    // Activity comes from the uptime alone: -1 gives 0, and zero or more gives 1.
    m.value("active", {}, uint64_t(uptimeSeconds >= 0 ? 1 : 0));
    m.family("start_time_seconds", "gauge", "When the server process started, in seconds since the epoch.");
    // Milliseconds are divided by 1000 and printed with three decimals, so 1500 ms becomes 1.500.
    // The string overload keeps the fraction.
    m.value("start_time_seconds", {}, QString::number(double(history.startedAt.toMSecsSinceEpoch()) / 1000.0, 'f', 3));
    return m.text();
}

} // namespace zeltool
