#pragma once
// A real server binary on loopback, in a fresh installation folder, on ports
// picked for the test. Stops it with SIGTERM when it goes out of scope.

#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "tests/engine/CodeOf.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace zeltest {

// The administrator a fresh installation accepts, and the database it serves.
inline const QString kAdmin = QString::fromLatin1(zel::kFirstConnectionUser);
inline const QString kAdminPassword = QString::fromLatin1(zel::kFirstConnectionPassword);
inline const QString kDatabase = QStringLiteral("EmpleadosZELMU");

// A TCP port on 127.0.0.1 that nothing listens on right now.
uint16_t freePort();
// The folder of the built programs (ZEL_BIN, or the build's bin folder).
QString binFolder();
// Sends the signal to the child while it runs; false, and nothing sent, once
// it has ended (its process id is then 0, which kill() reads as "my group").
bool signalChild(const QProcess& process, int signal);

class ServerProcess {
public:
    // Lays out <root>/DbServer with the server and its INI, and <root>/Datos.
    ServerProcess();
    ~ServerProcess();

    // Adds a key to the section [Server Parameters] of the server's INI (before start).
    void setParameter(const QString& key, const QString& value);
    // Lets plain links in on the administration port, which refuses them by default.
    void allowPlainAdministration() { setParameter(QStringLiteral("Administration Encryption Required"), QStringLiteral("0")); }

    // Fills the installation with the demo data (zeltool demo) for this server's ports.
    bool layOutDemo();
    // Starts the server and waits until it answers; false when it does not.
    bool start();
    // SIGTERM, then waits for the process; returns its exit code (-1 when it had to be killed).
    int stop();
    void kill();
    // Sends the signal while the server runs (SIGSTOP, SIGCONT...).
    bool signal(int signal) const { return process_ && signalChild(*process_, signal); }
    bool running() const;
    qint64 pid() const { return process_ ? process_->processId() : 0; }

    QString root() const { return dir_.path(); }
    QString serverFolder() const;
    QString dataFolder() const;
    QString statePath() const;
    QString keyPath() const;
    QString logText() const;
    uint16_t mainPort() const { return mainPort_; }
    uint16_t adminPort() const { return adminPort_; }

    // A session set up for this server (not opened); encrypted on the administration port.
    std::unique_ptr<zel::RemoteSession> session(bool adminPort, const QString& user, const QString& password) const;
    // An open administration session as the first administrator.
    std::unique_ptr<zel::RemoteSession> admin() const;
    // The first administrator's password now: the first-connection one, or,
    // once a console has rebuilt the accounts of a demo installation, the
    // demo table's password of its user admin (the same account).
    QString adminPassword() const;

private:
    QTemporaryDir dir_;
    uint16_t mainPort_ = 0;
    uint16_t adminPort_ = 0;
    std::unique_ptr<QProcess> process_;
};

// Runs zeltool with the arguments; returns exit code, fills stdout and stderr.
// Unless the arguments name a --known-servers file, zeltool gets a fresh one:
// every run is a first contact.
int runZeltool(const QStringList& args, QString* out = nullptr, QString* err = nullptr, int timeoutMs = 30000);

// Polls until condition holds or the limit passes; returns the last result.
bool waitUntil(const std::function<bool()>& condition, int limitMs = 10000);

} // namespace zeltest
