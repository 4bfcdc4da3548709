// zeltool admin metrics and audit against the real server: the metrics parse
// with an independent Prometheus text parser and name every counter; the
// audit trail prints one entry a line, since a time.
#include "tests/server/ServerProcess.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using zeltest::kAdmin;
using zeltest::runZeltool;
using zeltest::ServerProcess;

// Debian's python3, where python3-prometheus-client installs.
QString python()
{
    // The absolute path when it exists, else python3 looked up on PATH.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Parses the text with prometheus_client and prints "name type" per family
// and "sample name{labels} value" per sample.
const char* const kParser = R"(
import sys
from prometheus_client.parser import text_string_to_metric_families
for family in text_string_to_metric_families(sys.stdin.read()):
    print("family", family.name, family.type)
    for s in family.samples:
        labels = ",".join(k + "=" + v for k, v in sorted(s.labels.items()))
        print("sample", s.name + "{" + labels + "}", s.value)
)";

// One server is started for the whole suite and shared by its tests, so counts and audit entries
// one test leaves are seen by the next.
class ZeltoolMonitoring : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new ServerProcess;
        ASSERT_TRUE(server_->start());
    }
    static void TearDownTestSuite()
    {
        // Deletes the shared server once all tests of the suite have run.
        delete server_;
        server_ = nullptr;
    }

    // Prefixes a request with admin --port P --user kAdmin --password X, X being the server's
    // administrator password.
    static QStringList admin(const QStringList& request)
    {
        return QStringList{QStringLiteral("admin"), QStringLiteral("--port"), QString::number(server_->adminPort()),
                           QStringLiteral("--user"), kAdmin, QStringLiteral("--password"), server_->adminPassword()}
               + request;
    }

    static ServerProcess* server_;
};

ServerProcess* ZeltoolMonitoring::server_ = nullptr;

TEST_F(ZeltoolMonitoring, MetricsParseAndNameEveryCounter)
{
    // A refused login first, so one cause counts.
    QString out, err;
    // Its exit status is not checked; only the refusal matters. The sample check below expects
    // 1.0, so this must be the shared server's only refused password login when metrics is read.
    runZeltool({QStringLiteral("admin"), QStringLiteral("--port"), QString::number(server_->adminPort()),
                QStringLiteral("--user"), kAdmin, QStringLiteral("--password"), QStringLiteral("wrong-one"),
                QStringLiteral("uptime")});
    ASSERT_EQ(runZeltool(admin({QStringLiteral("metrics")}), &out, &err), 0) << err.toStdString();

    QProcess parser;
    // Runs kParser under python; the metrics text goes to its standard input.
    parser.start(python(), {QStringLiteral("-c"), QString::fromLatin1(kParser)});
    ASSERT_TRUE(parser.waitForStarted());
    parser.write(out.toUtf8());
    // Closing the write channel ends the parser's stdin, which sys.stdin.read() waits for.
    parser.closeWriteChannel();
    ASSERT_TRUE(parser.waitForFinished(30000));
    const QString parsed = QString::fromUtf8(parser.readAllStandardOutput());
    // A parse error makes the script exit non-zero; its stderr and the raw text are then shown.
    ASSERT_EQ(parser.exitCode(), 0) << parser.readAllStandardError().toStdString() << out.toStdString();

    // Counter families lose their _total in the parser's names.
    for (const char* counter : {"logins_accepted", "logins_refused", "requests", "received_bytes", "sent_bytes",
                                "records_read", "records_written"})
        EXPECT_TRUE(parsed.contains(QStringLiteral("family zel_server_%1 counter\n").arg(QLatin1String(counter))))
            << counter << '\n' << parsed.toStdString();
    // Gauge families keep their names as they are.
    for (const char* gauge : {"sessions", "connected_sessions", "memory_bytes", "active", "start_time_seconds"})
        EXPECT_TRUE(parsed.contains(QStringLiteral("family zel_server_%1 gauge\n").arg(QLatin1String(gauge))))
            << gauge;
    // The refusal above, under cause=password; the parser prints values as floats, hence 1.0.
    EXPECT_TRUE(parsed.contains(QStringLiteral("sample zel_server_logins_refused_total{cause=password} 1.0\n")))
        << parsed.toStdString();
    // One administration session: the one that asked for the metrics.
    EXPECT_TRUE(parsed.contains(QStringLiteral("sample zel_server_sessions{port=administration} 1.0\n")));
    // A sample without labels prints as {}.
    EXPECT_TRUE(parsed.contains(QStringLiteral("sample zel_server_active{} 1.0\n")));
    // Every line is a comment with HELP or TYPE, or a sample.
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(QLatin1String("# HELP zel_server_")) || line.startsWith(QLatin1String("# TYPE zel_server_"))
                    || line.startsWith(QLatin1String("zel_server_")))
            << line.toStdString();
}

TEST_F(ZeltoolMonitoring, AuditPrintsOneEntryALineSinceATime)
{
    QString out, err;
    // Changing sessionTimeout leaves a config-saved entry in the audit trail.
    ASSERT_EQ(runZeltool(admin({QStringLiteral("setconfig"), QStringLiteral("sessionTimeout=777")}), &out, &err), 0)
        << err.toStdString();
    ASSERT_EQ(runZeltool(admin({QStringLiteral("audit")}), &out, &err), 0) << err.toStdString();
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QRegularExpression entry(QStringLiteral(R"(^\S+\t[a-z-]+\t[^\t]*\t[0-9.]*:\d+\t.*$)"));
    for (const QString& line : lines)
        EXPECT_TRUE(entry.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("config-saved\tAdmin\t127.0.0.1:"))) << out.toStdString();
    // The entry's text shows the new value after an arrow.
    EXPECT_TRUE(out.contains(QLatin1String("-> 777"))) << out.toStdString();

    // Nothing after a time still to come.
    ASSERT_EQ(runZeltool(admin({QStringLiteral("audit"), QStringLiteral("--since"),
                                QDateTime::currentDateTime().addSecs(3600).toString(Qt::ISODate)}),
                         &out, &err),
              0)
        << err.toStdString();
    // With a time an hour ahead of now no entry qualifies, so nothing is printed.
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();

    struct Bad {
        QStringList args;
        const char* said;
    };
    // Usage errors exit with 2, each with the stated message part: a --since that is no ISO date,
    // --since on another request, and metrics with an argument it does not take.
    const std::vector<Bad> refused = {
        {{QStringLiteral("audit"), QStringLiteral("--since"), QStringLiteral("yesterday")}, "--since takes"},
        {{QStringLiteral("uptime"), QStringLiteral("--since"), QStringLiteral("2026-01-01")}, "goes with audit"},
        {{QStringLiteral("metrics"), QStringLiteral("extra")}, "unknown request or missing arguments"},
    };
    for (const Bad& bad : refused) {
        EXPECT_EQ(runZeltool(admin(bad.args), &out, &err), 2) << bad.said;
        EXPECT_TRUE(err.contains(QLatin1String(bad.said))) << err.toStdString();
    }
}

} // namespace
