// zeltool user: a scripted application user on the server's normal port. Logs
// in, optionally opens a table of a server database as the console does (the
// tables' password given when the server asks for one), then holds the
// session for the given time or until it is told to stop (SIGTERM / SIGINT),
// and logs out cleanly. With --ping, a link the server has cut (session
// removed, server deactivated) ends the command with the engine's error.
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

} // namespace

int runUser(const QStringList& arguments)
{
    QStringList args = arguments;
    zel::RemoteSession session;
    if (!zeltool::takeLoginOptions(args, session))
        return 2;
    QString table;
    QString database = QStringLiteral("EmpleadosZELMU");
    double hold = -1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--table") && hasValue) {
            table = args[++i];
        } else if (args[i] == QLatin1String("--database") && hasValue) {
            database = args[++i];
        } else if (args[i] == QLatin1String("--hold") && hasValue) {
            bool ok = false;
            hold = args[++i].toDouble(&ok);
            if (!ok || hold < 0) {
                QTextStream(stderr) << "zeltool: bad value for --hold\n";
                return 2;
            }
        } else {
            QTextStream(stderr) << "zeltool: unknown argument " << args[i] << '\n';
            return 2;
        }
    }
    std::signal(SIGTERM, onStop);
    std::signal(SIGINT, onStop);
    QTextStream out(stdout);
    try {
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
                return zeltool::reportEngineError(zel::codes::ConnectionLost,
                                                  zel::remoteErrorText(zel::codes::ConnectionLost));
        }
        remoteTable.close();
        session.Close();
        out << "session closed" << Qt::endl;
    } catch (const zel::EngineError& error) {
        return zeltool::reportEngineError(error.code(), error.message());
    }
    return 0;
}
