// The database server daemon. Started with the installation's DbServer folder
// as working folder; reads its addresses and ports from <program>.ini there.

#include "core/DireccionesIP.h"
#include "core/FileError.h"
#include "core/IniFile.h"
#include "dbserver/Server.h"
#include "engine/remote/FirstConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <malloc.h>
#include <cstdlib>

namespace {

// Read by the signal handler on whichever thread the signal lands.
std::atomic<zel::server::Server*> runningServer{nullptr};
static_assert(std::atomic<zel::server::Server*>::is_always_lock_free);

void onSignal(int)
{
    if (zel::server::Server* server = runningServer.load())
        server->requestStop();
}

uint16_t portOf(const zel::IniFile& ini, const QString& key, uint16_t fallback)
{
    bool ok = false;
    const int port = zel::IniFile::parseInteger(ini.readString(QStringLiteral("Server Parameters"), key, {}), &ok);
    return ok && port > 0 && port < 65536 ? uint16_t(port) : fallback;
}

// The addresses and ports the console also reads from the same file, with the
// console's values for missing keys, so that both always agree.
void readAddresses(zel::server::ServerOptions& options, QString& problem)
{
    const QString path = QDir(options.folder).filePath(options.programName + QStringLiteral(".ini"));
    const QString section = QStringLiteral("Server Parameters");
    try {
        const zel::IniFile ini(path);
        options.mainAddress = QuitarCerosIP(ini.readString(section, QStringLiteral("Server Address"), {}).left(15));
        options.mainPort = portOf(ini, QStringLiteral("Server Port"), 12013);
        options.adminAddress =
            QuitarCerosIP(ini.readString(section, QStringLiteral("Administration Address"), {}).left(15));
        options.adminPort = portOf(ini, QStringLiteral("Administration Port"), 12014);
        options.adminEncryptionRequired =
            ini.readBool(section, QStringLiteral("Administration Encryption Required"), options.adminEncryptionRequired);
        options.mainEncryptionRequired =
            ini.readBool(section, QStringLiteral("Server Encryption Required"), options.mainEncryptionRequired);
        // Milliseconds between two samples of the history; tests make it short.
        bool ok = false;
        const int interval =
            zel::IniFile::parseInteger(ini.readString(section, QStringLiteral("History Interval"), {}), &ok);
        if (ok && interval > 0)
            options.historyInterval = std::chrono::milliseconds(interval);
    } catch (const zel::FileError& error) {
        problem = QStringLiteral("Cannot read %1 (%2); using the ports 12005 and 12006 on every address")
                      .arg(path, error.message());
        options.mainAddress.clear();
        options.mainPort = 12005;
        options.adminAddress.clear();
        options.adminPort = 12006;
    }
}

// Recovery when no administrator can log in: asks on the terminal, then
// recreates the first-connection account in the state file. The server does
// not start; it is started again normally afterwards.
int resetAdministrator(zel::server::Server& server, const zel::server::ServerOptions& options)
{
    QTextStream out(stdout);
    QTextStream in(stdin);
    out << "This makes the account " << zel::kFirstConnectionUser
        << " an administrator again with the first-connection password, in the state of the server in "
        << options.folder << ".\nStop the running server first. Go on? [y/N] " << Qt::flush;
    const QString answer = in.readLine().trimmed().toLower();
    if (answer != QStringLiteral("y") && answer != QStringLiteral("yes")) {
        out << "Nothing changed.\n";
        return 2;
    }
    try {
        server.resetAdministrator();
    } catch (const std::exception& error) {
        QTextStream(stderr) << options.programName << ": " << QString::fromUtf8(error.what()) << '\n';
        return 1;
    }
    out << "Done: log in as " << zel::kFirstConnectionUser
        << " with the first-connection password and change it.\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    using namespace zel::server;

    ServerOptions options;
    options.folder = QDir::currentPath();
    options.programName = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
    QString problem;
    readAddresses(options, problem);

    std::signal(SIGPIPE, SIG_IGN);
    // Buffers of a megabyte and more (records, inflated bodies, record sets)
    // go back to the system when freed, so the memory the receive budget
    // bounds is the memory the server holds, not what its heaps keep after.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    Server server(options);
    if (app.arguments().contains(QStringLiteral("--reset-admin")))
        return resetAdministrator(server, options);
    if (!problem.isEmpty())
        server.log().write(problem);
    // A stop asked for while starting is served as soon as the ports are open.
    runningServer = &server;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    if (!server.start()) {
        runningServer = nullptr;
        QTextStream(stderr) << options.programName << ": cannot start; see " << options.programName << ".log\n";
        return 1;
    }
    server.run();
    runningServer = nullptr;
    return 0;
}
