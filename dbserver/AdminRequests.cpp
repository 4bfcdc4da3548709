// The administration requests of the administration port.
#include "dbserver/Server.h"

#include "dbserver/AddressRules.h"
#include "dbserver/DataRecovery.h"
#include "core/FileError.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/HistoryProtocol.h"
#include "engine/remote/RemoteError.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <vector>

namespace zel::server {

using namespace protocol;

namespace {

// A name field of a request: an over-long one is refused, the link stays up.
QString readName(wire::Reader& in, const QString& what)
{
    // The text is read before the length check, so a refused name has already been taken from the
    // request.
    QString name = readRequestText(in);
    checkTextLength(name, kMaxNameBytes, what);
    return name;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString addressListText(const QStringList& list)
{
    return u'[' + list.join(QStringLiteral(", ")) + u']';
}

// "key: old -> new" for every setting that differs; address lists in full.
QString describeConfigChanges(const RemoteServerConfig& before, const RemoteServerConfig& after)
{
    QStringList changes;
    // Generic, so each numeric setting keeps its own type for arg(): maxConnections going from 10
    // to 20 adds "maxConnections: 10 -> 20".
    auto number = [&](const char* key, auto old, auto now) {
        if (old != now)
            changes.append(QStringLiteral("%1: %2 -> %3").arg(QLatin1String(key)).arg(old).arg(now));
    };
    // Handled apart from the numeric settings so that it reads yes/no rather than a number.
    if (before.loginsDenied != after.loginsDenied)
        changes.append(QStringLiteral("loginsDenied: %1 -> %2").arg(yesNo(before.loginsDenied), yesNo(after.loginsDenied)));
    number("maxConnections", before.maxConnections, after.maxConnections);
    number("sessionTimeout", before.sessionTimeout, after.sessionTimeout);
    number("deadSessionInterval", before.deadSessionInterval, after.deadSessionInterval);
    number("deadSessionExpires", before.deadSessionExpires, after.deadSessionExpires);
    number("maxDeadSessions", before.maxDeadSessions, after.maxDeadSessions);
    if (before.tempDirectory != after.tempDirectory)
        changes.append(QStringLiteral("tempDirectory: \"%1\" -> \"%2\"").arg(before.tempDirectory, after.tempDirectory));
    if (before.authorisedAddresses != after.authorisedAddresses)
        changes.append(QStringLiteral("authorised: %1 -> %2")
                           .arg(addressListText(before.authorisedAddresses), addressListText(after.authorisedAddresses)));
    if (before.blockedAddresses != after.blockedAddresses)
        changes.append(QStringLiteral("blocked: %1 -> %2")
                           .arg(addressListText(before.blockedAddresses), addressListText(after.blockedAddresses)));
    // The changes are joined with "; ", giving one line for the audit trail.
    return changes.isEmpty() ? QStringLiteral("no setting changed") : changes.join(QStringLiteral("; "));
}

// What an account request did, never with the password.
QString describeAccountChange(const QString& name, const std::optional<Account>& before, const Account& after)
{
    // A new account has no earlier state, so its settings are listed as they are now.
    if (!before)
        return QStringLiteral("account %1 created: administrator %2; max connections %3; password set")
            .arg(name, yesNo(after.admin))
            .arg(after.maxConnections);
    QStringList changes;
    if (before->admin != after.admin)
        changes.append(QStringLiteral("administrator %1 -> %2").arg(yesNo(before->admin), yesNo(after.admin)));
    if (before->maxConnections != after.maxConnections)
        changes.append(QStringLiteral("max connections %1 -> %2").arg(before->maxConnections).arg(after.maxConnections));
    // Only the fact of a change is given here, not the description text.
    if (before->description != after.description)
        changes.append(QStringLiteral("description changed"));
    // Always added: both request kinds carry a password, and the handler hashes and stores it
    // every time.
    changes.append(QStringLiteral("password set"));
    return QStringLiteral("account %1 changed: %2").arg(name, changes.join(QStringLiteral("; ")));
}

// Absent rights print as "none": a first grant of 3 reads "none -> 3", and a removal reads "3 ->
// none".
QString rightsText(std::optional<uint16_t> rights)
{
    return rights ? QString::number(*rights) : QStringLiteral("none");
}

} // namespace

// Applies a change to a copy of the state, saves that copy, and only then makes it current. A
// throw from the change (through fail) or from the save leaves state_ exactly as it was. Every
// call in this file is made with mutex_ held.
template <typename Change>
void Server::changeState(Change change)
{
    ServerState next = state_;
    change(next);
    try {
        // The new state is on disk before it becomes current, so a successful answer is never
        // given for a change the file does not hold.
        saveState(statePath_, next);
    } catch (const FileError& error) {
        log_.write(QStringLiteral("Cannot save the state file: ") + error.message());
        // The disk error goes to the log and also to the caller as a WriteError.
        throw RemoteError(codes::WriteError, QStringLiteral("The server could not store the change: ") + error.message());
    }
    state_ = std::move(next);
}

// Runs in two passes. The first switch handles requests that do slow work or use their own locks,
// and most of them return from inside it. Every other type falls through to the second switch,
// which runs under mutex_. REQUEST_STARTSERVER goes through both passes: recovery runs first,
// unlocked, and activation follows under the lock. Audit entries from the locked pass are
// collected and written only after the lock is let go.
QByteArray Server::handleAdmin(SessionRecord& caller, uint16_t type, wire::Reader& in)
{
    wire::Writer out;
    // Each refusal is thrown as a RemoteError and leaves through the caller of this method; no
    // answer is written.
    auto fail = [](int code, const QString& message) { throw RemoteError(code, message); };
    // Refuses any bit outside kAllRights.
    auto checkRights = [&](uint16_t rights) {
        if (rights & ~kAllRights)
            fail(codes::InvalidValue, QStringLiteral("Rights set %1 holds undefined rights").arg(rights));
    };
    switch (type) {
    case REQUEST_ADDUSER:
    case REQUEST_MODIFYUSER: {
        const RemoteUserInfo info = RemoteUserInfo::read(in);
        const QString password = readRequestText(in);
        // The whole request is read before any check runs.
        in.finish();
        info.check();
        checkTextLength(password, kMaxPasswordBytes, QStringLiteral("password"));
        if (info.name.trimmed().isEmpty())
            fail(codes::InvalidValue, QStringLiteral("A user account needs a name"));
        // Hashed before the account is looked up, so a request that is later refused still pays
        // for the hash.
        const QString hash = hasher_.hash(password); // slow: outside the lock
        std::optional<Account> before;
        Account after;
        {
            MutexLock lock(mutex_);
            changeState([&](ServerState& state) {
                Account* existing = state.findAccount(info.name);
                // Adding a name that exists and modifying one that does not are both refused
                // inside the change, which leaves the stored state untouched.
                if (type == REQUEST_ADDUSER && existing)
                    fail(codes::AccountExists, QStringLiteral("The user %1 already exists").arg(info.name));
                if (type == REQUEST_MODIFYUSER && !existing)
                    fail(codes::AccountNotFound, QStringLiteral("The user %1 does not exist").arg(info.name));
                Account account{info.name, hash, info.description, info.isAdmin, info.maxConnections};
                // Refuses to demote the only administrator. A count of 1 together with
                // existing->admin means this account is that administrator.
                if (existing && existing->admin && !info.isAdmin && state.administratorCount() == 1)
                    fail(codes::LastAdministrator, remoteErrorText(codes::LastAdministrator));
                if (existing) {
                    before = *existing;
                    // A modify keeps the name as it is stored, even if the request spelled it
                    // differently and findAccount still matched it.
                    account.name = existing->name;
                    *existing = account;
                } else {
                    state.accounts.append(account);
                }
                after = account;
            });
        }
        log_.write(QStringLiteral("%1 from %2 %3 the user %4 (administrator: %5; password set)")
                       .arg(caller.user, caller.address,
                            type == REQUEST_ADDUSER ? QStringLiteral("added") : QStringLiteral("modified"), info.name,
                            info.isAdmin ? QStringLiteral("yes") : QStringLiteral("no")));
        // Runs after the locked block has ended, like the other audit writes.
        audit(caller, before ? audit::kAccountChanged : audit::kAccountCreated,
              describeAccountChange(after.name, before, after));
        return {};
    }
    case REQUEST_GETLOG: {
        const int32_t maxLines = in.i32();
        const int32_t maxBytes = in.i32();
        in.finish();
        // Bounds are checked after reading, so an out-of-range value is refused with the value it
        // had.
        if (maxLines < 1 || maxLines > kMaxLogLines)
            fail(codes::InvalidValue, QStringLiteral("A log request asks for 1 to %1 lines, not %2").arg(kMaxLogLines).arg(maxLines));
        if (maxBytes < 1 || maxBytes > kMaxLogBytes)
            fail(codes::InvalidValue, QStringLiteral("A log request reads 1 to %1 bytes, not %2").arg(kMaxLogBytes).arg(maxBytes));
        out.texts(log_.tail(maxLines, maxBytes)); // outside the server's lock: the log has its own
        return out.take();
    }
    case REQUEST_GETHISTORY: {
        const QDateTime since = in.dateTime();
        const int32_t maxSamples = in.i32();
        in.finish();
        if (maxSamples < 1 || maxSamples > kMaxHistorySamples)
            fail(codes::InvalidValue, QStringLiteral("A history request asks for 1 to %1 samples, not %2")
                                          .arg(kMaxHistorySamples)
                                          .arg(maxSamples));
        history_.since(since, maxSamples).write(out); // outside the server's lock: the history has its own
        return out.take();
    }
    case REQUEST_GETAUDIT: {
        const QDateTime since = in.dateTime();
        const int32_t maxEntries = in.i32();
        in.finish();
        if (maxEntries < 1 || maxEntries > kMaxAuditEntries)
            fail(codes::InvalidValue, QStringLiteral("An audit request asks for 1 to %1 entries, not %2")
                                          .arg(kMaxAuditEntries)
                                          .arg(maxEntries));
        const QList<RemoteAuditEntry> entries = audit_.since(since, maxEntries); // the trail has its own lock
        // The entry count comes before the entries, in the order the trail returns them.
        out.u32(uint32_t(entries.size()));
        for (const RemoteAuditEntry& entry : entries)
            entry.write(out);
        return out.take();
    }
    case REQUEST_NOTEOPERATION: {
        const RemoteOperationNote note = RemoteOperationNote::read(in);
        in.finish();
        QString text;
        // Builds texts such as "started" or "ended: failed", followed by ": " and the result when
        // there is one.
        if (note.phase == OperationPhase::Started)
            text = QStringLiteral("started");
        else
            text = note.succeeded ? QStringLiteral("ended: succeeded") : QStringLiteral("ended: failed");
        if (!note.result.isEmpty())
            text += QStringLiteral(": ") + note.result;
        audit(caller, note.kind().toLatin1().constData(), text);
        return {};
    }
    case REQUEST_STOPSERVER: {
        in.finish();
        bool wasActive = false;
        {
            MutexLock lock(mutex_);
            // Remembered so that only a real change from active to inactive is audited.
            wasActive = active_;
            if (active_)
                deactivate();
            // The cancelled connections close their tables before the answer, so the
            // caller may work on the table files once it has it.
            const auto giveUpAt = Clock::now() + std::chrono::seconds(10);
            // Waits until every connection that serves data has finished, or until ten seconds
            // have passed, whichever comes first. On a timeout the answer is sent anyway.
            while (dataHosts_ > 0 && threadsDone_.waitUntil(lock, giveUpAt) == std::cv_status::no_timeout) {
            }
        }
        if (wasActive)
            audit(caller, audit::kServerDeactivated, QStringLiteral("server deactivated"));
        return {};
    }
    case REQUEST_STARTSERVER: {
        // Outside the lock: putting files back takes its time.
        bool active = false;
        {
            MutexLock lock(mutex_);
            // The flag is only sampled here; the locked pass checks it again before activating.
            active = active_;
        }
        if (!active) {
            // A non-empty refusal from the recovery stops activation with DatabaseInUse.
            if (const QString refusal = recoverInterruptedOperations(options_.folder, log_); !refusal.isEmpty())
                fail(codes::DatabaseInUse, refusal);
        }
        // Activation itself happens under the lock in the second switch.
        break;
    }
    // Every type not handled above, including unknown ones, goes on to the locked pass.
    default:
        break;
    }

    // Written once the lock is let go: the trail waits for the disk.
    struct PendingAudit {
        const char* kind;
        QString text;
    };
    // Filled under the lock and written after unlocking. A request that fails partway throws, and
    // the entries it had collected are dropped with it.
    std::vector<PendingAudit> audits;
    MutexLock lock(mutex_);
    switch (type) {
    case REQUEST_GETUSER: {
        const QString name = readName(in, QStringLiteral("user name"));
        in.finish();
        const Account* account = state_.findAccount(name);
        if (!account)
            fail(codes::AccountNotFound, QStringLiteral("The user %1 does not exist").arg(name));
        RemoteUserInfo{account->name, account->description, account->admin, account->maxConnections}.write(out);
        break;
    }
    case REQUEST_GETSESSIONS: {
        in.finish();
        int32_t count = 0;
        // Counts every session that is not on the administration port, whether or not it is
        // connected.
        for (const auto& [id, session] : sessions_)
            count += !session->adminPort;
        out.i32(count);
        break;
    }
    case REQUEST_GETSESSIONINFO: {
        const int32_t position = in.i32();
        in.finish();
        // Returns straight away with the lock still held by its guard; this request collects no
        // audit entry.
        return sessionInfo(position);
    }
    case REQUEST_GETMEMORYUSAGE:
        in.finish();
        out.f64(residentMegabytes());
        break;
    case REQUEST_GETMAINADDRESS:
        in.finish();
        out.text(options_.mainAddress);
        break;
    case REQUEST_GETMAINPORT:
        in.finish();
        out.i32(options_.mainPort);
        break;
    case REQUEST_GETADMINADDRESS:
        in.finish();
        out.text(options_.adminAddress);
        break;
    case REQUEST_GETADMINPORT:
        in.finish();
        out.i32(options_.adminPort);
        break;
    case REQUEST_GETUPTIME:
        in.finish();
        // -1 while the server is inactive, otherwise the whole seconds since activation.
        out.i64(active_ ? std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - activeSince_).count() : -1);
        break;
    case REQUEST_GETCONNECTEDSESSIONS: {
        in.finish();
        int32_t count = 0;
        for (const auto& [id, session] : sessions_)
            count += !session->adminPort && session->connected;
        out.i32(count);
        break;
    }
    case REQUEST_STARTSERVER:
        in.finish();
        // Checked again because another request may have activated the server after the first pass
        // looked. A second start then does nothing and writes no audit entry.
        if (!active_) {
            active_ = true;
            activeSince_ = Clock::now();
            log_.write(QStringLiteral("Server activated by %1").arg(caller.user));
            audits.push_back({audit::kServerActivated, QStringLiteral("server activated")});
        }
        break;
    case REQUEST_REMOVESESSION: {
        const int32_t id = in.i32();
        in.finish();
        QString removed;
        // The text is built before the removal, while the record still exists. A disconnected
        // session is shown by the last address it used.
        if (const auto found = sessions_.find(id); found != sessions_.end())
            removed = QStringLiteral("session %1 of %2 from %3 removed")
                          .arg(id)
                          .arg(found->second->user, found->second->connected
                                                        ? found->second->address
                                                        : QStringLiteral("Disconnected (%1)").arg(found->second->lastAddress));
        const bool wasFound = removeSession(id);
        // An unknown id writes no audit entry and is answered with false.
        if (wasFound)
            audits.push_back({audit::kSessionRemoved, removed});
        out.boolean(wasFound);
        break;
    }
    case REQUEST_GETCONFIG:
        in.finish();
        state_.config.write(out);
        break;
    case REQUEST_MODIFYCONFIG: {
        const RemoteServerConfig config = RemoteServerConfig::read(in);
        in.finish();
        config.check();
        // This machine is never refused on this port; anyone else must not lock himself out.
        if (!isLoopback(caller.address)
            && !addressAllowed(caller.address, config.authorisedAddresses, config.blockedAddresses))
            fail(codes::OwnAddressRefused,
                 QStringLiteral("The address lists would refuse %1, the address you administer from").arg(caller.address));
        // Copied before the change, so the audit text can compare the old settings with the new
        // ones.
        const RemoteServerConfig before = state_.config;
        changeState([&](ServerState& state) { state.config = config; });
        // Runs after state_ already holds the new configuration.
        makeTempFolder();
        log_.write(QStringLiteral("Configuration changed by %1 from %2").arg(caller.user, caller.address));
        audits.push_back({audit::kConfigSaved, describeConfigChanges(before, config)});
        // The address lists also get a log line of their own, written out in full.
        if (before.authorisedAddresses != config.authorisedAddresses || before.blockedAddresses != config.blockedAddresses)
            log_.write(QStringLiteral("%1 changed the address lists: authorised [%2], blocked [%3]")
                           .arg(caller.user, config.authorisedAddresses.join(u','), config.blockedAddresses.join(u',')));
        break;
    }
    case REQUEST_GETUSERNAMES: {
        in.finish();
        QStringList names;
        for (const Account& account : state_.accounts)
            names.append(account.name);
        out.texts(names);
        break;
    }
    case REQUEST_DELETEUSER: {
        const QString name = readName(in, QStringLiteral("user name"));
        in.finish();
        changeState([&](ServerState& state) {
            const Account* account = state.findAccount(name);
            if (!account)
                fail(codes::AccountNotFound, QStringLiteral("The user %1 does not exist").arg(name));
            // The last remaining administrator can never be deleted.
            if (account->admin && state.administratorCount() == 1)
                fail(codes::LastAdministrator, remoteErrorText(codes::LastAdministrator));
            // Removes every account whose name matches ignoring case. The user's database
            // authorisations are then dropped as well.
            state.accounts.removeIf([&](const Account& a) { return a.name.compare(name, Qt::CaseInsensitive) == 0; });
            state.removeAuthorisations(name);
        });
        log_.write(QStringLiteral("%1 from %2 deleted the user %3").arg(caller.user, caller.address, name));
        audits.push_back({audit::kAccountDeleted, QStringLiteral("account %1 deleted").arg(name)});
        break;
    }
    case REQUEST_GETDATABASEUSERNAMES: {
        const QString name = readName(in, QStringLiteral("database name"));
        in.finish();
        Database* database = state_.findDatabase(name);
        if (!database)
            fail(codes::DatabaseNotFound, QStringLiteral("The database %1 does not exist").arg(name));
        QStringList users;
        for (const Authorisation& entry : database->users)
            users.append(entry.user);
        out.texts(users);
        break;
    }
    case REQUEST_GETDATABASEUSER: {
        const QString name = readName(in, QStringLiteral("database name"));
        const QString user = readName(in, QStringLiteral("user name"));
        in.finish();
        Database* database = state_.findDatabase(name);
        if (!database)
            fail(codes::DatabaseNotFound, QStringLiteral("The database %1 does not exist").arg(name));
        const Authorisation* entry = database->findUser(user);
        if (!entry)
            fail(codes::AuthorisationNotFound,
                 QStringLiteral("The user %1 has no rights on the database %2").arg(user, name));
        RemoteDatabaseUser{database->name, entry->user, entry->rights}.write(out);
        break;
    }
    case REQUEST_ADDDATABASEUSER:
    case REQUEST_MODIFYDATABASEUSER:
    case REQUEST_DELETEDATABASEUSER: {
        RemoteDatabaseUser request;
        // A delete carries only the database and user names; the rights stay at their default and
        // are not checked.
        if (type == REQUEST_DELETEDATABASEUSER) {
            request.database = readRequestText(in);
            request.user = readRequestText(in);
        } else {
            request = RemoteDatabaseUser::read(in);
        }
        in.finish();
        request.check();
        if (type != REQUEST_DELETEDATABASEUSER)
            checkRights(request.rights);
        // Recorded inside the change for the audit line; it stays empty when the user had no entry
        // on that database.
        std::optional<uint16_t> rightsBefore;
        changeState([&](ServerState& state) {
            Database* database = state.findDatabase(request.database);
            if (!database)
                fail(codes::DatabaseNotFound, QStringLiteral("The database %1 does not exist").arg(request.database));
            Authorisation* entry = database->findUser(request.user);
            if (entry)
                rightsBefore = entry->rights;
            if (type == REQUEST_ADDDATABASEUSER) {
                const Account* account = state.findAccount(request.user);
                if (!account)
                    fail(codes::AccountNotFound, QStringLiteral("The user %1 does not exist").arg(request.user));
                if (entry)
                    fail(codes::AuthorisationExists, QStringLiteral("The user %1 already has rights on the database %2")
                                                         .arg(request.user, request.database));
                // The authorisation stores the account's stored spelling of the name.
                database->users.append({account->name, request.rights});
                // Leaves the change early; changeState still saves the state with the new entry.
                return;
            }
            if (!entry)
                fail(codes::AuthorisationNotFound,
                     QStringLiteral("The user %1 has no rights on the database %2").arg(request.user, request.database));
            if (type == REQUEST_MODIFYDATABASEUSER)
                entry->rights = request.rights;
            else
                database->users.removeIf([&](const Authorisation& a) { return &a == entry; });
        });
        if (type == REQUEST_DELETEDATABASEUSER)
            log_.write(QStringLiteral("%1 from %2 removed the rights of %3 on %4")
                           .arg(caller.user, caller.address, request.user, request.database));
        else
            log_.write(QStringLiteral("%1 from %2 gave %3 the rights %4 on %5")
                           .arg(caller.user, caller.address, request.user)
                           .arg(request.rights)
                           .arg(request.database));
        const std::optional<uint16_t> rightsAfter =
            type == REQUEST_DELETEDATABASEUSER ? std::nullopt : std::optional<uint16_t>(request.rights);
        // Rights changes are audited as account changes, for example "account clerk rights on
        // stock: none -> 3".
        audits.push_back({audit::kAccountChanged, QStringLiteral("account %1 rights on %2: %3 -> %4")
                                                      .arg(request.user, request.database, rightsText(rightsBefore),
                                                           rightsText(rightsAfter))});
        break;
    }
    default:
        fail(codes::UnknownRequest, remoteErrorText(codes::UnknownRequest));
    }
    // Released first because each audit write waits for the disk.
    lock.unlock();
    for (const PendingAudit& pending : audits)
        audit(caller, pending.kind, pending.text);
    return out.take();
}
} // namespace zel::server
