// zeltool user: a scripted application user on the server's normal port. Logs
// in, optionally opens a table of a server database as the console does (the
// tables' password given when the server asks for one), holds the session for
// the seconds of --hold (none unless given; "forever" until it is told to stop
// by SIGTERM / SIGINT), and logs out cleanly. With --ping, a link the server has cut (session
// removed, server deactivated) ends the command with the engine's error.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"
#include "tools/zeltool/RemoteLogin.h"

#include "engine/EngineError.h"
#include "engine/TablesPassword.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/RemoteError.h"
#include "engine/remote/RemoteTable.h"

#include <QTextStream>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

std::atomic<bool> stopRequested{false};

void onStop(int)
{
    stopRequested = true;
}

// The seconds of --hold: 0 when it is not given, -1 (until told to stop) for "forever".
double holdSeconds(const zeltool::CommandLine& line, const QCommandLineOption& hold)
{
    constexpr double longest = 1e9;  // about 31 years; the deadline must fit in milliseconds
    if (!line.isSet(hold))
        return 0;
    if (line.value(hold) == QLatin1String("forever"))
        return -1;
    bool ok = false;
    const double seconds = line.value(hold).toDouble(&ok);
    if (!ok || !(seconds >= 0 && seconds <= longest))
        throw zeltool::UsageError(QStringLiteral("bad value for --hold"));
    return seconds;
}

int holdSession(const zeltool::CommandLine& line, const zeltool::LoginOptions& login, const QString& table,
                const QString& database, double hold)
{
    zel::RemoteSession session;
    login.apply(line, session);
    std::signal(SIGTERM, onStop);
    std::signal(SIGINT, onStop);
    QTextStream out(stdout);
    session.Open();
    out << "session " << session.SessionId() << " open" << Qt::endl;
    session.OnPassword = [](zel::RemoteSession& asked, bool& retry) {
        asked.AddPassword(zel::tablesPassword());
        retry = true;
    };
    zel::RemoteTable remoteTable(session);
    if (!table.isEmpty()) {
        remoteTable.setDatabaseName(database);
        remoteTable.setTableName(table);
        remoteTable.open();
        out << "table " << table << " open, " << remoteTable.recordCount() << " records" << Qt::endl;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(hold * 1000));
    while (!stopRequested && (hold < 0 || std::chrono::steady_clock::now() < until)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (session.RemotePing && !session.Active())
            throw zel::EngineError(zel::codes::ConnectionLost, zel::remoteErrorText(zel::codes::ConnectionLost));
    }
    remoteTable.close();
    session.Close();
    out << "session closed" << Qt::endl;
    return zeltool::kSuccess;
}

} // namespace

namespace zeltool {

Command userCommand()
{
    const LoginOptions login;
    const QCommandLineOption table(QStringLiteral("table"), QStringLiteral("a table to open"), QStringLiteral("T"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("the server database of the table (default EmpleadosZELMU)"),
                                      QStringLiteral("D"), QStringLiteral("EmpleadosZELMU"));
    const QCommandLineOption hold(QStringLiteral("hold"),
                                  QStringLiteral("seconds to hold the session before logging out (default 0), or "
                                                 "forever: until SIGTERM or SIGINT (Ctrl+C)"),
                                  QStringLiteral("SECONDS|forever"));
    return {QStringLiteral("user"),
            QStringLiteral("user --port P {--user U [--password X] | --credentials FILE} [--address A] [--table T] "
                           "[--hold SECONDS|forever] [login options]"),
            QStringLiteral("Logs in on the server's normal port as an application user, optionally opens a table as "
                           "the console does, prints the session, holds it if asked, and logs out. Without --password or "
                           "--credentials the password is asked for on a terminal; --password is visible to other "
                           "users of this machine."),
            login.all() + QList<QCommandLineOption>{table, database, hold},
            0,
            0,
            QStringLiteral("user takes no arguments besides its options"),
            [=](const CommandLine& line) {
                return holdSession(line, login, line.value(table), line.value(database), holdSeconds(line, hold));
            }};
}

} // namespace zeltool
