// The database server daemon. Started with the installation's DbServer folder
// as working folder; reads its addresses and ports from <program>.ini there.

#include "dbserver/IniFile.h"
#include "dbserver/Server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>
#include <cstdlib>

namespace {

zel::server::Server* runningServer = nullptr;

void onSignal(int)
{
    if (runningServer)
        runningServer->requestStop();
}

uint16_t portOf(const QString& text, uint16_t fallback)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? uint16_t(port) : fallback;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    using namespace zel::server;

    ServerOptions options;
    options.folder = QDir::currentPath();
    options.programName = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
    const QString ini = QDir(options.folder).filePath(options.programName + QStringLiteral(".ini"));
    const QString section = QStringLiteral("Server Parameters");
    options.mainAddress = readIniValue(ini, section, QStringLiteral("Server Address"), {});
    options.mainPort = portOf(readIniValue(ini, section, QStringLiteral("Server Port"), {}), 12005);
    options.adminAddress = readIniValue(ini, section, QStringLiteral("Administration Address"), {});
    options.adminPort = portOf(readIniValue(ini, section, QStringLiteral("Administration Port"), {}), 12006);

    std::signal(SIGPIPE, SIG_IGN);
    Server server(options);
    if (!server.start()) {
        QTextStream(stderr) << options.programName << ": cannot start; see " << options.programName << ".log\n";
        return 1;
    }
    runningServer = &server;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    const bool clean = server.run();
    runningServer = nullptr;
    // The state is saved; threads still stuck in a system call must not outlive the server object.
    if (!clean)
        std::_Exit(0);
    return 0;
}
