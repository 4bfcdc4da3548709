// The server's life: state loaded or created, ports opened, the accept loop,
// the orderly stop; and what connections ask of the shared state.
#include "dbserver/Server.h"

#include "dbserver/DataRecovery.h"
#include "core/FileError.h"
#include "engine/EngineError.h"

#include "engine/remote/FirstConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zel::server {

using namespace protocol;

namespace {

// A listening socket on address:port. Throws EngineError (CannotConnect).
int listenOn(const QString& address, uint16_t port)
{
    // An address that is empty or only spaces binds every IPv4 interface. Anything else must parse
    // as a dotted IPv4 address, or the call throws before a socket exists.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (address.trimmed().isEmpty())
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (::inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &local.sin_addr) != 1)
        throw EngineError(ErrorCode::CannotConnect, QStringLiteral("%1 is not an IPv4 address").arg(address));
    // The socket is non-blocking, so acceptOn can call accept4 in a loop until it fails with
    // nothing left to take. Close-on-exec keeps the socket out of any child process.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The listen backlog is 512 pending connections. A failure in either bind or listen closes the
    // socket and throws.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 512) != 0) {
        // errno is turned into text before close runs, because close may change errno.
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        throw EngineError(ErrorCode::CannotConnect, QStringLiteral("cannot listen on %1:%2 (%3)")
                                                        .arg(address.isEmpty() ? QStringLiteral("*") : address)
                                                        .arg(port)
                                                        .arg(reason));
    }
    return fd;
}

// The state stored at path. Throws FileError.
ServerState readState(const QString& path)
{
    // Failing to open the file becomes a FileError that carries the path. The contents are read
    // whole and then parsed by ServerState::fromJson.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString(), path);
    return ServerState::fromJson(file.readAll());
}

} // namespace

// Every file name comes from folder and programName. For example, folder /srv/db and name dbserver
// give /srv/db/dbserver.log, .audit, .state, .key and .history. history_ reads the gauges through
// a callback into this object.
Server::Server(ServerOptions options)
    : options_(std::move(options))
    , log_(QDir(options_.folder).filePath(options_.programName + QStringLiteral(".log")))
    , audit_(QDir(options_.folder).filePath(options_.programName + QStringLiteral(".audit")))
    , statePath_(QDir(options_.folder).filePath(options_.programName + QStringLiteral(".state")))
    , keyPath_(QDir(options_.folder).filePath(options_.programName + QStringLiteral(".key")))
    , history_(QDir(options_.folder).filePath(options_.programName + QStringLiteral(".history")),
               options_.historyInterval, counters_, [this] { return gauges(); }, log_)
{
    // This is the self-pipe used to stop the server. requestStop writes to it and run's poll
    // wakes. If pipe2 fails, both ends stay -1 and requestStop writes nothing.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = pipeFds[0];
        wakeWrite_ = pipeFds[1];
    }
}

// Only descriptors that were actually opened (0 or above) are closed.
Server::~Server()
{
    for (int fd : {mainListen_, adminListen_, wakeRead_, wakeWrite_})
        if (fd >= 0)
            ::close(fd);
}

bool Server::start()
{
    // No other thread runs yet; the lock only satisfies the check.
    MutexLock lock(mutex_);
    // An existing state file is used only if it can be read and has an administrator. Either
    // failure returns false before any key is loaded or port is opened.
    if (QFile::exists(statePath_)) {
        try {
            state_ = readState(statePath_);
        } catch (const std::exception& error) {
            // Never replace a state file that could not be read: it holds the accounts.
            log_.write(QStringLiteral("Cannot read the state file %1: %2").arg(statePath_, QString::fromUtf8(error.what())));
            return false;
        }
        // The operator's way out is resetAdministrator, which is reached through --reset-admin.
        if (state_.administratorCount() == 0) {
            log_.write(QStringLiteral("The state file %1 has no administrator account that can log in; run the "
                                      "server once with --reset-admin to recreate the account %2")
                           .arg(statePath_, QString::fromLatin1(kFirstConnectionUser)));
            return false;
        }
    } else {
        // On first start the state is saved before the ports open. It holds the first-connection
        // account with all rights on the application database and the working folder's Temp as its
        // temporary folder.
        state_ = ServerState::initial(QDir(options_.folder).absoluteFilePath(QStringLiteral("Temp")));
        Account admin;
        admin.name = QString::fromLatin1(kFirstConnectionUser);
        admin.passwordHash = hasher_.hash(QString::fromLatin1(kFirstConnectionPassword));
        admin.admin = true;
        admin.maxConnections = 100;
        state_.accounts.append(admin);
        state_.findDatabase(kApplicationDatabase)->users.append({admin.name, kAllRights});
        try {
            saveState(statePath_, state_);
        } catch (const FileError& error) {
            log_.write(QStringLiteral("Cannot create the state file %1: %2").arg(statePath_, error.message()));
            return false;
        }
        log_.write(QStringLiteral("First start: account %1 created").arg(admin.name));
    }
    try {
        QString note;
        // loadOrCreate may fill note, for example when it made a new key. The key's fingerprint is
        // logged at every start.
        serverKey_ = handshake::ServerKey::loadOrCreate(keyPath_, &note);
        if (!note.isEmpty())
            log_.write(note);
        log_.write(QStringLiteral("Server key fingerprint: %1").arg(handshake::fingerprint(serverKey_->publicKey())));
    } catch (const std::exception& error) {
        // Never replace a key that could not be read: every client knows it.
        log_.write(QString::fromUtf8(error.what()));
        return false;
    }
    try {
        // The normal port opens first. If the administration port then fails, the normal socket
        // stays open until the destructor closes it.
        mainListen_ = listenOn(options_.mainAddress, options_.mainPort);
    } catch (const EngineError& error) {
        log_.write(QStringLiteral("Normal port: ") + error.message());
        return false;
    }
    try {
        adminListen_ = listenOn(options_.adminAddress, options_.adminPort);
    } catch (const EngineError& error) {
        log_.write(QStringLiteral("Administration port: ") + error.message());
        return false;
    }
    // Both ports are ours: no other server of this folder is writing its state.
    removeUnfinishedStateFiles();
    history_.load();
    // Users come in only once an interrupted restore or check has been put right.
    active_ = recoverInterruptedOperations(options_.folder, log_).isEmpty();
    // Both clocks count from the moment of start, not from construction.
    activeSince_ = Clock::now();
    lastExpiry_ = Clock::now();
    makeTempFolder();
    history_.start();
    log_.write(QStringLiteral("Server started: normal %1:%2, administration %3:%4")
                   .arg(options_.mainAddress.isEmpty() ? QStringLiteral("*") : options_.mainAddress)
                   .arg(options_.mainPort)
                   .arg(options_.adminAddress.isEmpty() ? QStringLiteral("*") : options_.adminAddress)
                   .arg(options_.adminPort));
    return true;
}

void Server::makeTempFolder()
{
    // A relative tempDirectory is resolved under the working folder; an absolute one is used as
    // is. An empty setting does nothing. Failing to create the folder is only logged and does not
    // stop the start.
    const QString folder = state_.config.tempDirectory.trimmed();
    if (!folder.isEmpty() && !QDir().mkpath(QDir(options_.folder).absoluteFilePath(folder)))
        log_.write(QStringLiteral("Cannot create the temporary folder %1").arg(folder));
}

void Server::removeUnfinishedStateFiles()
{
    // A state rewrite cut short (the process killed) leaves its temporary
    // file, password hashes and all: .<program>.state.XXXXXX; so does a save
    // of the history.
    const QFileInfo state(statePath_);
    // Each ? matches one character, so with the name dbserver only names like
    // .dbserver.state.a1B2c3 are matched.
    const QString pattern = u'.' + state.fileName() + QStringLiteral(".??????");
    const QString historyPattern = u'.' + options_.programName + QStringLiteral(".history.??????");
    // Hidden is needed because the names begin with a dot. NoSymLinks leaves a symbolic link with
    // a matching name untouched.
    const QFileInfoList leftovers = state.dir().entryInfoList({pattern, historyPattern},
                                                              QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& leftover : leftovers) {
        if (QFile::remove(leftover.absoluteFilePath()))
            log_.write(QStringLiteral("Removed %1, left by a state change that was cut short").arg(leftover.fileName()));
        else
            log_.write(QStringLiteral("Cannot remove %1, left by a state change that was cut short")
                           .arg(leftover.absoluteFilePath()));
    }
}

// The only call here is write, so the method can run inside a signal handler. A failed write is
// ignored: a full pipe already holds a byte that wakes poll.
void Server::requestStop()
{
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    }
}

// This works on the file rather than on state_. A missing file starts from a fresh initial state.
// A read failure is thrown again with the path in its message, and a failed save throws FileError
// to the caller.
void Server::resetAdministrator()
{
    ServerState state = ServerState::initial(QDir(options_.folder).absoluteFilePath(QStringLiteral("Temp")));
    if (QFile::exists(statePath_)) {
        try {
            state = readState(statePath_);
        } catch (const FileError& problem) {
            throw FileError(QStringLiteral("Cannot read the state file %1: %2").arg(statePath_, problem.message()),
                            statePath_, problem.code());
        }
    }
    const QString name = QString::fromLatin1(kFirstConnectionUser);
    Account* admin = state.findAccount(name);
    if (!admin) {
        state.accounts.append(Account{name, {}, {}, true, 100});
        admin = &state.accounts.last();
    }
    // An existing account keeps its other fields; only its password and administrator flag are
    // reset.
    admin->passwordHash = hasher_.hash(QString::fromLatin1(kFirstConnectionPassword));
    admin->admin = true;
    Database* database = state.findDatabase(kApplicationDatabase);
    // Rights are added only when the account has no entry yet. An existing entry keeps its rights,
    // even if they are fewer than kAllRights.
    if (database && !database->findUser(admin->name))
        database->users.append({admin->name, kAllRights});
    saveState(statePath_, state);
    log_.write(QStringLiteral("Account %1 reset to an administrator with the first-connection password from the "
                              "server's terminal").arg(admin->name));
}

// The 250 ms poll time-out makes session expiry and thread reaping run about four times a second
// even when nothing arrives. Any event on the wake pipe stops the loop before pending connections
// are accepted. A poll error other than EINTR also ends serving.
bool Server::run()
{
    for (;;) {
        pollfd fds[3] = {{mainListen_, POLLIN, 0}, {adminListen_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 3, 250);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[2].revents)
            break;
        if (fds[0].revents & POLLIN)
            acceptOn(mainListen_, false);
        if (fds[1].revents & POLLIN)
            acceptOn(adminListen_, true);
        expireDeadSessions(true);
        connectionThreads_.reap();
    }
    return stopServing();
}

// The helpers stop before mutex_ is taken. Setting stopping_ makes acceptOn and serve refuse
// newcomers, and shutting down every channel unblocks the threads waiting on the network.
bool Server::stopServing()
{
    history_.stop();
    throttle_.stop();
    tablePasswords_.stop();
    MutexLock lock(mutex_);
    stopping_ = true;
    for (const auto& channel : channels_)
        channel->shutdown();
    const auto giveUpAt = Clock::now() + std::chrono::seconds(10);
    // The loop wakes each time serve lowers threads_ and notifies. It ends at zero threads or
    // after 10 seconds, whichever comes first.
    while (threads_ > 0 && threadsDone_.waitUntil(lock, giveUpAt) == std::cv_status::no_timeout) {
    }
    const bool allDone = threads_ == 0;
    if (!allDone)
        log_.write(QStringLiteral("Waiting for %1 connections to close").arg(threads_));
    // The lock must be released, because threads finishing serve take mutex_ to decrement
    // threads_. Joining while holding it would wait forever.
    lock.unlock();
    connectionThreads_.joinAll();
    lock.lock();
    // A failed save is only logged; the result still reports only whether every thread finished in
    // time.
    try {
        saveState(statePath_, state_);
    } catch (const FileError& error) {
        log_.write(QStringLiteral("Cannot save the state file: ") + error.message());
    }
    log_.write(QStringLiteral("Server stopped"));
    return allDone;
}

void Server::audit(const char* kind, const QString& administrator, const QString& address, uint16_t port,
                   const QString& text)
{
    protocol::RemoteAuditEntry entry;
    entry.kind = QString::fromLatin1(kind);
    entry.administrator = administrator;
    entry.address = address;
    entry.port = port;
    entry.text = text;
    try {
        audit_.append(entry);
    } catch (const FileError& error) {
        // The administrator name and the text are shortened only in the log line; the entry passed
        // to append keeps them in full.
        log_.write(QStringLiteral("Cannot write the audit trail (%1 by %2: %3): %4")
                       .arg(entry.kind, administrator.left(64), text.left(256), error.message()));
    }
}

protocol::RemoteGauges Server::gauges()
{
    protocol::RemoteGauges gauges;
    // Memory is read before the lock is taken.
    gauges.memoryMegabytes = residentMegabytes();
    MutexLock lock(mutex_);
    for (const auto& [id, session] : sessions_) {
        if (session->adminPort) {
            ++gauges.adminSessions;
        } else {
            ++gauges.normalSessions;
            // Adding the bool connected counts only live links. For example, three normal sessions
            // with one disconnected give normalSessions 3 and normalConnected 2. Administration
            // sessions are counted whether connected or not.
            gauges.normalConnected += session->connected;
        }
    }
    return gauges;
}

std::shared_ptr<Mutex> Server::tableLock(const QString& key)
{
    MutexLock lock(mutex_);
    // The map holds weak pointers, so a table's Mutex lives only while some caller keeps the
    // returned pointer. After that, the next call creates a new one.
    std::shared_ptr<Mutex> found = tableLocks_[key].lock();
    if (!found) {
        found = std::make_shared<Mutex>();
        tableLocks_[key] = found;
    }
    // Forget the locks of tables nobody has open any more.
    if (tableLocks_.size() > 256)
        std::erase_if(tableLocks_, [](const auto& entry) { return entry.second.expired(); });
    return found;
}

void Server::dataHostOpened()
{
    MutexLock lock(mutex_);
    ++dataHosts_;
}

void Server::dataHostClosed()
{
    MutexLock lock(mutex_);
    --dataHosts_;
    // Notifying threadsDone_ wakes anyone waiting for the count of data hosts to fall.
    threadsDone_.notifyAll();
}

uint16_t Server::rightsOf(const QString& user, const QString& database)
{
    MutexLock lock(mutex_);
    Database* found = state_.findDatabase(database);
    // The answer is 0 when the database is unknown, when the account no longer exists even if its
    // authorisation remains, or when there is no entry for the user.
    if (!found || !state_.findAccount(user))
        return 0;
    const Authorisation* entry = found->findUser(user);
    return entry ? entry->rights : 0;
}

QString Server::databaseFolder(const QString& database)
{
    MutexLock lock(mutex_);
    const Database* found = state_.findDatabase(database);
    if (!found)
        return {};
    // A relative path is resolved under the working folder and then cleaned. For example, folder
    // /srv/db with path data/../x gives /srv/db/x. An unknown database gives an empty string.
    return QDir::cleanPath(QDir(options_.folder).absoluteFilePath(found->path));
}
} // namespace zel::server
