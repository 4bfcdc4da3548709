// zeltool admin: sends one administration request to the server's
// administration port and prints the answer. Requests go by short name or by
// their protocol name (REQUEST_GETUPTIME):
//
//   user NAME | sessions | session POSITION | memory | mainaddress | mainport
//   adminaddress | adminport | uptime | connected | start | stop | remove ID
//   log [LINES] (the server log's last lines, 100 unless given, oldest first)
//   metrics (the counters in the Prometheus text format) | audit [--since TIME]
//   config | setconfig KEY=VALUE... | users | adduser NAME PASSWORD [--admin]
//   [--max N] [--description TEXT] | modifyuser (same) | deleteuser NAME
//   dbusers DATABASE | dbuser DATABASE USER | grant DATABASE USER RIGHTS
//   regrant DATABASE USER RIGHTS | revoke DATABASE USER
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"
#include "tools/zeltool/PrometheusText.h"
#include "tools/zeltool/RemoteLogin.h"

#include "core/ControlEscapes.h"

#include "engine/EngineError.h"
#include "engine/remote/Protocol.h"

#include <QTextStream>

#include <map>

namespace {

using zel::RemoteServerConfig;
using zel::RemoteSession;

// Booleans print as 1 or 0, the same form applySetting takes back for loginsDenied.
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void printConfig(QTextStream& out, const RemoteServerConfig& c)
{
    // One KEY=VALUE line per setting, with the keys applySetting accepts and address lists joined
    // by commas, so any line can be given back to setconfig.
    out << "loginsDenied=" << flag(c.loginsDenied) << '\n'
        << "maxConnections=" << c.maxConnections << '\n'
        << "sessionTimeout=" << c.sessionTimeout << '\n'
        << "deadSessionInterval=" << c.deadSessionInterval << '\n'
        << "deadSessionExpires=" << c.deadSessionExpires << '\n'
        << "maxDeadSessions=" << c.maxDeadSessions << '\n'
        << "tempDirectory=" << c.tempDirectory << '\n'
        << "authorised=" << c.authorisedAddresses.join(u',') << '\n'
        << "blocked=" << c.blockedAddresses.join(u',') << '\n';
}

// Applies KEY=VALUE to the configuration; false when the key or value is bad.
bool applySetting(RemoteServerConfig& c, const QString& setting)
{
    // No '=' (index -1) or an empty key ("=5", index 0) is refused; an empty value after the '='
    // is allowed.
    const qsizetype equals = setting.indexOf(u'=');
    if (equals <= 0)
        return false;
    const QString key = setting.left(equals);
    const QString value = setting.mid(equals + 1);
    bool ok = true;
    // The value is read as a number for every key; fits is used only by the numeric keys, so
    // tempDirectory=/tmp still succeeds. sessionTimeout=70000 parses but is above 65535 and is
    // refused; sessionTimeout=-1 does not parse.
    const uint number = value.toUInt(&ok);
    const bool fits = ok && number <= 65535;
    // Points each numeric key at its 16-bit field in c, so one branch covers all five.
    std::map<QString, uint16_t*> numbers = {
        {QStringLiteral("maxConnections"), &c.maxConnections},
        {QStringLiteral("sessionTimeout"), &c.sessionTimeout},
        {QStringLiteral("deadSessionInterval"), &c.deadSessionInterval},
        {QStringLiteral("deadSessionExpires"), &c.deadSessionExpires},
        {QStringLiteral("maxDeadSessions"), &c.maxDeadSessions},
    };
    if (const auto found = numbers.find(key); found != numbers.end()) {
        if (!fits)
            return false;
        *found->second = uint16_t(number);
        return true;
    }
    if (key == QLatin1String("loginsDenied")) {
        // Only 0 and 1 are taken: loginsDenied=2 fits 16 bits but is refused.
        if (!fits || number > 1)
            return false;
        c.loginsDenied = number == 1;
        return true;
    }
    if (key == QLatin1String("tempDirectory")) {
        c.tempDirectory = value;
        return true;
    }
    if (key == QLatin1String("authorised") || key == QLatin1String("blocked")) {
        // An empty value clears the list; otherwise it is split at commas with no trimming, so "a,
        // b" keeps the space before b.
        const QStringList list = value.isEmpty() ? QStringList() : value.split(u',');
        (key == QLatin1String("authorised") ? c.authorisedAddresses : c.blockedAddresses) = list;
        return true;
    }
    // Any other key is a bad setting.
    return false;
}

// Maps a protocol name, matched in any case so request_getuptime works too, to its short name; any
// other name is lowercased, so UPTIME becomes uptime and unknown names reach the final refusal in
// perform.
QString canonicalRequest(const QString& name)
{
    static const std::map<QString, QString> aliases = {
        {QStringLiteral("REQUEST_GETUSER"), QStringLiteral("user")},
        {QStringLiteral("REQUEST_GETSESSIONS"), QStringLiteral("sessions")},
        {QStringLiteral("REQUEST_GETSESSIONINFO"), QStringLiteral("session")},
        {QStringLiteral("REQUEST_GETMEMORYUSAGE"), QStringLiteral("memory")},
        {QStringLiteral("REQUEST_GETMAINADDRESS"), QStringLiteral("mainaddress")},
        {QStringLiteral("REQUEST_GETMAINPORT"), QStringLiteral("mainport")},
        {QStringLiteral("REQUEST_GETADMINADDRESS"), QStringLiteral("adminaddress")},
        {QStringLiteral("REQUEST_GETADMINPORT"), QStringLiteral("adminport")},
        {QStringLiteral("REQUEST_GETUPTIME"), QStringLiteral("uptime")},
        {QStringLiteral("REQUEST_GETCONNECTEDSESSIONS"), QStringLiteral("connected")},
        {QStringLiteral("REQUEST_STARTSERVER"), QStringLiteral("start")},
        {QStringLiteral("REQUEST_STOPSERVER"), QStringLiteral("stop")},
        {QStringLiteral("REQUEST_REMOVESESSION"), QStringLiteral("remove")},
        {QStringLiteral("REQUEST_GETCONFIG"), QStringLiteral("config")},
        {QStringLiteral("REQUEST_MODIFYCONFIG"), QStringLiteral("setconfig")},
        {QStringLiteral("REQUEST_GETLOG"), QStringLiteral("log")},
        {QStringLiteral("REQUEST_GETHISTORY"), QStringLiteral("metrics")},
        {QStringLiteral("REQUEST_GETAUDIT"), QStringLiteral("audit")},
    };
    const auto found = aliases.find(name.toUpper());
    return found != aliases.end() ? found->second : name.toLower();
}

// The account options of adduser and modifyuser: --admin, --max N, --description TEXT.
struct AccountOptions {
    // Registered on the command for every request, but administer refuses them on any request
    // other than adduser and modifyuser.
    QCommandLineOption admin{QStringLiteral("admin"), QStringLiteral("adduser, modifyuser: an administrator")};
    QCommandLineOption max{QStringLiteral("max"),
                           QStringLiteral("adduser, modifyuser: most connections at once (default 100)"),
                           QStringLiteral("N")};
    QCommandLineOption description{QStringLiteral("description"), QStringLiteral("adduser, modifyuser: description"),
                                   QStringLiteral("TEXT")};

    // All three, for registering them and for that refusal.
    QList<QCommandLineOption> all() const { return {admin, max, description}; }
};

// audit --since TIME.
struct AuditOptions {
    // Registered for every request; administer refuses it on any but audit.
    QCommandLineOption since{QStringLiteral("since"),
                             QStringLiteral("audit: entries after TIME (ISO 8601: 2026-03-01T08:00, local time unless "
                                            "it ends in Z or an offset)"),
                             QStringLiteral("TIME")};
};

QDateTime parseSince(const QString& text)
{
    // Tries the form with milliseconds first, then without; text neither form reads is a usage
    // error starting "--since takes".
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        throw zeltool::UsageError(QStringLiteral("--since takes a date and time such as 2026-03-01T08:00, not ") + text);
    return time;
}

void printAudit(QTextStream& out, const QList<zel::protocol::RemoteAuditEntry>& entries)
{
    // One line per entry, five fields split by tabs: the local time with milliseconds, the kind,
    // the administrator, address:port and the text. Administrator, address and text go through
    // escapeControls; time, kind and port are printed as they are.
    for (const zel::protocol::RemoteAuditEntry& e : entries)
        out << e.time.toLocalTime().toString(Qt::ISODateWithMs) << '\t' << e.kind << '\t'
            << escapeControls(e.administrator) << '\t' << escapeControls(e.address) << ':' << e.port << '\t'
            << escapeControls(e.text) << '\n';
}

void perform(RemoteSession& session, const QString& request, const QStringList& args,
             const zeltool::CommandLine& line, const AccountOptions& account, const AuditOptions& audit,
             QTextStream& out)
{
    // Checks only a least number of arguments, and extras are ignored; metrics and audit instead
    // require none, so "metrics extra" falls through to the final refusal.
    auto need = [&](qsizetype count) { return args.size() >= count; };
    if (request == QLatin1String("user") && need(1)) {
        const zel::RemoteUserInfo user = session.GetRemoteUser(args[0]);
        out << "name=" << user.name << "\nadmin=" << flag(user.isAdmin) << "\nmaxConnections=" << user.maxConnections
            << "\ndescription=" << user.description << '\n';
    } else if (request == QLatin1String("sessions")) {
        const int32_t count = session.GetRemoteSessionCount();
        out << count << " sessions\n";
        // Sessions are asked for by position 1..count; a position that returns no info is skipped,
        // so fewer lines than the count may follow.
        for (int32_t position = 1; position <= count; ++position) {
            const auto info = session.GetRemoteSessionInfo(position);
            if (!info)
                continue;
            // A session without a current address prints as Disconnected with its last address in
            // brackets.
            out << info->id << '\t' << info->user << '\t'
                << (info->address.isEmpty() ? QStringLiteral("Disconnected (%1)").arg(info->lastAddress) : info->address)
                << '\t' << (info->encrypted ? "encrypted" : "plain") << '\t'
                << info->connected.toLocalTime().toString(Qt::ISODate) << '\t'
                << info->lastConnected.toLocalTime().toString(Qt::ISODate) << '\n';
        }
    } else if (request == QLatin1String("session") && need(1)) {
        bool ok = false;
        // The position must parse as an integer; when the server returns no info, "not found" is
        // printed.
        const int position = args[0].toInt(&ok);
        if (!ok)
            throw zeltool::UsageError(QStringLiteral("session needs a position"));
        const auto info = session.GetRemoteSessionInfo(position);
        if (!info) {
            out << "not found\n";
        } else {
            out << "id=" << info->id << "\nuser=" << info->user << "\naddress=" << info->address
                << "\nlastAddress=" << info->lastAddress << "\nencrypted=" << flag(info->encrypted)
                << "\nconnected=" << info->connected.toLocalTime().toString(Qt::ISODate)
                << "\nlastConnected=" << info->lastConnected.toLocalTime().toString(Qt::ISODate) << '\n';
        }
    } else if (request == QLatin1String("memory")) {
        // Two decimals: 12.5 prints as 12.50 MB.
        out << QString::number(session.GetRemoteMemoryUsage(), 'f', 2) << " MB\n";
    } else if (request == QLatin1String("mainaddress")) {
        out << session.GetRemoteMainAddress() << '\n';
    } else if (request == QLatin1String("mainport")) {
        out << session.GetRemoteMainPort() << '\n';
    } else if (request == QLatin1String("adminaddress")) {
        out << session.GetRemoteAdminAddress() << '\n';
    } else if (request == QLatin1String("adminport")) {
        out << session.GetRemoteAdminPort() << '\n';
    } else if (request == QLatin1String("uptime")) {
        out << session.GetRemoteUpTime() << '\n';
    } else if (request == QLatin1String("connected")) {
        out << session.GetRemoteConnectedSessionCount() << '\n';
    } else if (request == QLatin1String("start")) {
        session.StartRemoteServer();
        out << "started\n";
    } else if (request == QLatin1String("stop")) {
        session.StopRemoteServer();
        out << "stopped\n";
    } else if (request == QLatin1String("remove") && need(1)) {
        bool ok = false;
        // The id must parse as an integer; "removed" or "not found" follows the server's answer.
        const int id = args[0].toInt(&ok);
        if (!ok)
            throw zeltool::UsageError(QStringLiteral("remove needs a session id"));
        out << (session.RemoveRemoteSession(id) ? "removed\n" : "not found\n");
    } else if (request == QLatin1String("log")) {
        bool ok = true;
        // 100 lines unless given; 0, a negative count, one above kMaxLogLines or text that is no
        // number is refused before the log is asked for.
        const int lines = args.isEmpty() ? 100 : args[0].toInt(&ok);
        if (!ok || lines < 1 || lines > zel::protocol::kMaxLogLines)
            throw zeltool::UsageError(QStringLiteral("log takes a number of lines from 1 to %1")
                                  .arg(zel::protocol::kMaxLogLines));
        for (const QString& line : session.GetRemoteLog(lines))
            out << line << '\n';
    } else if (request == QLatin1String("metrics") && args.isEmpty()) {
        // The Prometheus text is built here by prometheusText from a history reply for the current
        // UTC time and from the server's uptime.
        const zel::protocol::RemoteHistory history = session.GetRemoteHistory(QDateTime::currentDateTimeUtc(), 1);
        out << zeltool::prometheusText(history, session.GetRemoteUpTime());
    } else if (request == QLatin1String("audit") && args.isEmpty()) {
        // Without --since a null QDateTime goes to the server.
        const QDateTime since = line.isSet(audit.since) ? parseSince(line.value(audit.since)) : QDateTime();
        printAudit(out, session.GetRemoteAudit(since));
    } else if (request == QLatin1String("config")) {
        printConfig(out, session.GetRemoteServerConfig());
    } else if (request == QLatin1String("setconfig") && need(1)) {
        // Read, change, write: the current configuration is fetched, each setting is applied in
        // order (a later value for the same key wins, so maxConnections=5 maxConnections=7 gives
        // 7), and nothing is sent if any setting is bad. The configuration printed afterwards is
        // read back from the server.
        RemoteServerConfig config = session.GetRemoteServerConfig();
        for (const QString& setting : args)
            if (!applySetting(config, setting))
                throw zeltool::UsageError(QStringLiteral("bad setting ") + setting);
        session.ModifyRemoteServerConfig(config);
        printConfig(out, session.GetRemoteServerConfig());
    } else if (request == QLatin1String("users")) {
        for (const QString& name : session.GetRemoteUserNames())
            out << name << '\n';
    } else if ((request == QLatin1String("adduser") || request == QLatin1String("modifyuser")) && need(2)) {
        const bool admin = line.isSet(account.admin);
        // --max must lie in 0..65535 and is 100 when not given.
        const auto max = uint16_t(line.number(account.max, 0, 65535, 100));
        const QString description = line.value(account.description);
        // Both requests take NAME PASSWORD and the same options; only the call differs.
        if (request == QLatin1String("adduser"))
            session.AddRemoteUser(args[0], args[1], description, admin, max);
        else
            session.ModifyRemoteUser(args[0], args[1], description, admin, max);
        out << "done\n";
    } else if (request == QLatin1String("deleteuser") && need(1)) {
        session.DeleteRemoteUser(args[0]);
        out << "done\n";
    } else if (request == QLatin1String("dbusers") && need(1)) {
        for (const QString& name : session.GetRemoteDatabaseUserNames(args[0]))
            out << name << '\n';
    } else if (request == QLatin1String("dbuser") && need(2)) {
        out << session.GetRemoteDatabaseUser(args[0], args[1]) << '\n';
    } else if ((request == QLatin1String("grant") || request == QLatin1String("regrant")) && need(3)) {
        bool ok = false;
        // RIGHTS must be a number up to 65535, as it goes into 16 bits: 70000 is refused.
        const uint rights = args[2].toUInt(&ok);
        if (!ok || rights > 65535)
            throw zeltool::UsageError(QStringLiteral("rights must be a number 0..65535"));
        if (request == QLatin1String("grant"))
            session.AddRemoteDatabaseUser(args[0], args[1], uint16_t(rights));
        else
            session.ModifyRemoteDatabaseUser(args[0], args[1], uint16_t(rights));
        out << "done\n";
    } else if (request == QLatin1String("revoke") && need(2)) {
        session.DeleteRemoteDatabaseUser(args[0], args[1]);
        out << "done\n";
    } else {
        // Reached by unknown names and by known requests given too few arguments or, for metrics
        // and audit, any argument.
        throw zeltool::UsageError(QStringLiteral("unknown request or missing arguments: ") + request);
    }
}

void administer(const zeltool::CommandLine& line, const zeltool::LoginOptions& login, const AccountOptions& account,
                const AuditOptions& audit)
{
    QStringList args = line.arguments();
    // The first argument is the request, made canonical; the rest are its arguments.
    const QString request = canonicalRequest(args.takeFirst());
    // These option checks come before the session is made, so a misplaced --since or account
    // option fails without connecting.
    if (request != QLatin1String("audit") && line.isSet(audit.since))
        throw zeltool::UsageError(zeltool::spelled(audit.since) + QStringLiteral(" goes with audit"));
    const bool accountRequest = request == QLatin1String("adduser") || request == QLatin1String("modifyuser");
    if (!accountRequest)
        for (const QCommandLineOption& option : account.all())
            if (line.isSet(option))
                throw zeltool::UsageError(zeltool::spelled(option)
                                          + QStringLiteral(" goes with adduser and modifyuser"));
    RemoteSession session;
    // The login options set up the session before Open; perform then runs exactly one request on
    // it.
    login.apply(line, session);
    QTextStream out(stdout);
    session.Open();
    perform(session, request, args, line, account, audit, out);
    session.Close();
}

} // namespace

namespace zeltool {

Command adminCommand()
{
    // The option objects are made once and copied into the handler by [=], so the handler checks
    // the same options the command registers.
    const LoginOptions login;
    const AccountOptions account;
    const AuditOptions audit;
    return {QStringLiteral("admin"),
            QStringLiteral("admin --port P {--user U [--password X] | --credentials FILE} [--address A] [login options] "
                           "REQUEST [ARGS]"),
            QStringLiteral("Sends one administration request to the server's administration port and prints the "
                           "answer. REQUEST: user NAME | sessions | session POSITION | memory | mainaddress | mainport "
                           "| adminaddress | adminport | uptime | connected | start | stop | remove ID | log [LINES] | "
                           "metrics | audit [--since TIME] | config | setconfig KEY=VALUE... | users | adduser NAME PASSWORD | modifyuser NAME PASSWORD "
                           "| deleteuser NAME | dbusers DATABASE | dbuser DATABASE USER | grant DATABASE USER RIGHTS "
                           "| regrant DATABASE USER RIGHTS | revoke DATABASE USER, or its protocol name "
                           "(REQUEST_GETUPTIME). Without --password or --credentials the password is asked for on a "
                           "terminal; --password is visible to other users of this machine."),
            login.all() + account.all() + QList<QCommandLineOption>{audit.since},
            1,
            kAnyNumber,
            QStringLiteral("no request given"),
            [=](const CommandLine& line) {
                administer(line, login, account, audit);
                // Failures leave by exception; a normal return is success.
                return kSuccess;
            }};
}

} // namespace zeltool
