/*
 * Runs the real server binary for a test. The constructor copies the binary into a temporary
 * installation and writes its INI with two ports from freePort(). start() launches it and polls
 * until the administration port accepts a connection and the log shows a new start line; stop(),
 * or the destructor, ends it with SIGTERM and kills it if it has not stopped within 15 s.
 * session() and admin() build client sessions against those ports, setParameter() appends to the
 * INI and belongs before start(), and runZeltool() and waitUntil() drive the command-line client
 * and poll for a condition.
 */
#include "tests/server/ServerProcess.h"

#include "engine/EngineError.h"
#include "engine/remote/Channel.h"
#include "engine/remote/FirstConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <set>
#include <vector>
#include <thread>

namespace zeltest {

namespace {

// The server's file name, from which the folder's .ini, .log, .state and .key paths are built.
const QString kProgram = QStringLiteral("Dbsrvr_ZELEmployeesMU_Eng");

// The last lines of a server log, for a failed test's output.
QString lastLines(const QString& log)
{
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Keeps at most the last ten non-empty lines: with 25 lines the list starts at index 15, and
    // with 4 lines it starts at 0.
    return lines.mid(std::max<qsizetype>(0, lines.size() - 10)).join(QLatin1Char('\n'));
}

} // namespace

uint16_t freePort()
{
    // Ports below the kernel's ephemeral range (32768 and up) are never handed
    // to another process's bind(0) or outgoing connection. A port handed out
    // here is held, until this process ends, by a lock on a file named after
    // it, so that tests running at the same time never pick the same port
    // between one's choice and its server's start.
    static std::set<uint16_t> given;
    // The lock descriptors are never closed, so each flock lasts until this process ends.
    static std::vector<int> locks;
    // Mixing in the process id makes test processes started at the same moment draw different
    // sequences.
    static std::mt19937 draw(std::random_device{}() ^ uint32_t(::getpid()));
    std::uniform_int_distribution<int> range(10000, 32000);
    const QByteArray folder = QDir(QDir::tempPath()).filePath(QStringLiteral("zel-test-ports")).toLocal8Bit();
    ::mkdir(folder.constData(), 0777);
    for (;;) {
        const auto port = uint16_t(range(draw));
        // The set skips ports this process has already handed out, without opening their lock
        // files again.
        if (given.count(port))
            continue;
        // When the file cannot be opened, lock is -1 and only the bind check below applies.
        int lock = ::open((folder + '/' + QByteArray::number(port)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            // EWOULDBLOCK means another process holds the lock on this port.
            const bool taken = errno == EWOULDBLOCK;
            ::close(lock);
            // A file system without locks: the bind below is the only check.
            if (taken)
                continue;
            lock = -1;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        local.sin_port = htons(port);
        // The bind on loopback only probes the port; the socket is closed right away, so nothing
        // holds the port until the server binds it.
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        ::close(fd);
        if (!free) {
            if (lock >= 0)
                ::close(lock);
            continue;
        }
        given.insert(port);
        if (lock >= 0)
            locks.push_back(lock);
        return port;
    }
}

bool signalChild(const QProcess& process, int signal)
{
    const auto pid = pid_t(process.processId());
    return pid > 0 && ::kill(pid, signal) == 0;
}

// Without ZEL_BIN, the running test binary's real path decides: for a binary at /build/tests/t the
// result is /build/tests/../bin, which is /build/bin.
QString binFolder()
{
    const QByteArray env = qgetenv("ZEL_BIN");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QDir(QFileInfo(self).absolutePath()).absoluteFilePath(QStringLiteral("../bin"));
}

// The two freePort() calls always give two different ports, because the set keeps each one from
// being handed out again.
ServerProcess::ServerProcess()
    : mainPort_(freePort())
    , adminPort_(freePort())
{
    QDir(root()).mkpath(QStringLiteral("DbServer"));
    QDir(root()).mkpath(QStringLiteral("Datos"));
    QFile::copy(QDir(binFolder()).filePath(kProgram), QDir(serverFolder()).filePath(kProgram));
    QFile ini(QDir(serverFolder()).filePath(kProgram + QStringLiteral(".ini")));
    ini.open(QIODevice::WriteOnly);
    // Both addresses are loopback, and both ports go into the single section that setParameter()
    // later appends to.
    ini.write(QStringLiteral("[Server Parameters]\r\nServer Address=127.0.0.1\r\nServer Port=%1\r\n"
                             "Administration Address=127.0.0.1\r\nAdministration Port=%2\r\n")
                  .arg(mainPort_)
                  .arg(adminPort_)
                  .toLatin1());
}

ServerProcess::~ServerProcess()
{
    if (running())
        stop();
}

QString ServerProcess::serverFolder() const { return QDir(root()).filePath(QStringLiteral("DbServer")); }
QString ServerProcess::dataFolder() const { return QDir(root()).filePath(QStringLiteral("Datos")); }
QString ServerProcess::statePath() const { return QDir(serverFolder()).filePath(kProgram + QStringLiteral(".state")); }

QString ServerProcess::keyPath() const { return QDir(serverFolder()).filePath(kProgram + QStringLiteral(".key")); }

void ServerProcess::setParameter(const QString& key, const QString& value)
{
    // The section is the last of the file the constructor writes.
    QFile ini(QDir(serverFolder()).filePath(kProgram + QStringLiteral(".ini")));
    // Append mode puts each key after the ones already written, inside the last section.
    ini.open(QIODevice::Append);
    ini.write(QStringLiteral("%1=%2\r\n").arg(key, value).toLatin1());
}

QString ServerProcess::logText() const
{
    // A log that does not exist yet reads as empty text.
    QFile log(QDir(serverFolder()).filePath(kProgram + QStringLiteral(".log")));
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll());
}

bool ServerProcess::layOutDemo()
{
    QString err;
    // The demo gets this server's ports and may take up to two minutes. Success also requires the
    // server binary to still be in its folder afterwards.
    const int code = runZeltool({QStringLiteral("demo"), root(), QStringLiteral("--port"), QString::number(mainPort_),
                                 QStringLiteral("--admin-port"), QString::number(adminPort_), QStringLiteral("--force")},
                                nullptr, &err, 120000);
    if (code != 0)
        qWarning("zeltool demo failed: %s", qPrintable(err));
    return code == 0 && QFile::exists(QDir(serverFolder()).filePath(kProgram));
}

bool ServerProcess::start()
{
    // Each start() makes a new QProcess, replacing the one from an earlier run.
    process_ = std::make_unique<QProcess>();
    process_->setWorkingDirectory(serverFolder());
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    // A test that dies (a crash, a sanitizer's stop, ctest's time-out) takes
    // its server with it, instead of leaving it holding ctest's output open.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The ports take connections before the server has finished starting
    // (it clears leftovers once both are its own): it has started when its
    // log says so as well.
    const QString startedLine = QStringLiteral("Server started:");
    // The log's size before the launch lets a start line left by an earlier run in the same folder
    // be ignored.
    const qsizetype logBefore = logText().size();
    process_->start(QDir(serverFolder()).filePath(kProgram), {});
    if (!process_->waitForStarted(10000))
        return false;
    const bool started = waitUntil([&] {
        // A process that has ended stops the polling; the check after the loop then reports it as
        // not started.
        if (process_->waitForFinished(0) || process_->state() != QProcess::Running)
            return true;
        try {
            zel::Socket::connectTo(QStringLiteral("127.0.0.1"), adminPort_, std::chrono::milliseconds(200));
        } catch (const zel::LinkDown&) {
            return false;
        }
        // A log that has shrunk was rotated meanwhile.
        const QString log = logText();
        // With a 500-character log before the launch, a start line found at 520 counts and one
        // found only at 100 does not. If the log has shrunk to 300, any position counts.
        // lastIndexOf gives -1 when the line is absent, which fails either way.
        return log.lastIndexOf(startedLine) >= (log.size() < logBefore ? 0 : logBefore);
    });
    if (started && process_->state() == QProcess::Running)
        return true;
    // Say why, for whoever reads the failed test's output.
    qWarning("The server on ports %u and %u did not start; the end of its log:\n%s", unsigned(mainPort_),
             unsigned(adminPort_), qPrintable(lastLines(logText())));
    return false;
}

int ServerProcess::stop()
{
    if (!process_)
        return -1;
    signalChild(*process_, SIGTERM);
    // A server that has not ended within 15 s is killed and then given 5 s more to be reaped.
    const bool finished = process_->waitForFinished(15000);
    if (!finished) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    // -1 covers a kill, a timeout and a crash, so only a clean exit reports the server's own
    // status.
    const int code = finished && process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    if (code != 0) {
        qWarning("The server on ports %u and %u %s; the end of its log:\n%s", unsigned(mainPort_),
                 unsigned(adminPort_),
                 !finished ? "did not stop within 15 s and was killed"
                 : process_->exitStatus() == QProcess::CrashExit ? "crashed while stopping"
                                                                  : "stopped with a failure status",
                 qPrintable(lastLines(logText())));
    }
    return code;
}

void ServerProcess::kill()
{
    if (process_) {
        // SIGKILL with no grace period and no log output, unlike stop().
        process_->kill();
        process_->waitForFinished(5000);
    }
}

bool ServerProcess::running() const
{
    return process_ && process_->state() == QProcess::Running;
}

std::unique_ptr<zel::RemoteSession> ServerProcess::session(bool adminPort, const QString& user,
                                                           const QString& password) const
{
    auto session = std::make_unique<zel::RemoteSession>();
    session->RemoteAddress = QStringLiteral("127.0.0.1");
    session->RemotePort = adminPort ? adminPort_ : mainPort_;
    session->RemoteUser = user;
    session->RemotePassword = password;
    session->RemoteTimeout = 20;
    session->RemoteEncryption = adminPort;
    return session;
}

// Tries the first-connection password and, on a bad login only, the demo table's admin password;
// any other error is rethrown.
std::unique_ptr<zel::RemoteSession> ServerProcess::admin() const
{
    const QString user = QString::fromLatin1(zel::kFirstConnectionUser);
    auto session = this->session(true, user, QString::fromLatin1(zel::kFirstConnectionPassword));
    try {
        session->Open();
    } catch (const zel::EngineError& error) {
        if (error.code() != zel::ErrorCode::BadLogin)
            throw;
        session = this->session(true, user, QStringLiteral("admin"));
        session->Open();
    }
    return session;
}

QString ServerProcess::adminPassword() const
{
    // Opens a fresh administration session each time, just to learn which of the two passwords
    // works.
    return admin()->RemotePassword;
}

int runZeltool(const QStringList& args, QString* out, QString* err, int timeoutMs)
{
    QProcess process;
    // The temporary folder lives until this function returns, so the known-servers file is deleted
    // after each run.
    QTemporaryDir keys;
    if (!args.contains(QStringLiteral("--known-servers"))) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZEL_KNOWN_SERVERS"), keys.filePath(QStringLiteral("known_servers")));
        process.setProcessEnvironment(environment);
    }
    process.start(QDir(binFolder()).filePath(QStringLiteral("zeltool")), args);
    // On a timeout, zeltool is killed and -1 returned without filling out or err.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = QString::fromUtf8(process.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool waitUntil(const std::function<bool()>& condition, int limitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        // The condition is tested before the deadline, so it runs at least once even with a zero
        // limit; between tries the loop sleeps 50 ms.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace zeltest
