// The remote session's typed requests: the server's administration, its user
// accounts and the users' rights on its databases.
#include "engine/remote/RemoteSession.h"

namespace zel {

using namespace protocol;

namespace {

// The body of a request that carries no fields. It is passed to Call where the header's default
// body would also do.
QByteArray noFields()
{
    return {};
}

// The same limits the server applies, checked before anything is sent.
void checkName(const QString& name, const QString& what)
{
    checkTextLength(name, kMaxNameBytes, what);
}

// Checks both parts of an account request the server limits: the user record through its own
// check(), and the password against kMaxPasswordBytes.
void checkAccount(const RemoteUserInfo& info, const QString& password)
{
    info.check();
    checkTextLength(password, kMaxPasswordBytes, QStringLiteral("password"));
}

// This helper and the three after it each decode an answer holding exactly one value. After
// reading it they call finish on the reader. GetRemoteServerStatus reuses them to read its batched
// answers.
QString readText(const QByteArray& answer)
{
    wire::Reader in(answer);
    QString text = in.text();
    in.finish();
    return text;
}

int32_t readInteger(const QByteArray& answer)
{
    wire::Reader in(answer);
    const int32_t value = in.i32();
    in.finish();
    return value;
}

int64_t readUpTime(const QByteArray& answer)
{
    wire::Reader in(answer);
    const int64_t seconds = in.i64();
    in.finish();
    return seconds;
}

double readMegabytes(const QByteArray& answer)
{
    wire::Reader in(answer);
    const double megabytes = in.f64();
    in.finish();
    return megabytes;
}

// A leading boolean says whether a session record follows. When it is false, finish is called at
// once and nullopt is returned, so a missing session is not an error.
std::optional<RemoteSessionInfo> readSessionInfo(const QByteArray& answer)
{
    wire::Reader in(answer);
    if (!in.boolean()) {
        in.finish();
        return std::nullopt;
    }
    RemoteSessionInfo info = RemoteSessionInfo::read(in);
    in.finish();
    return info;
}

// The one-field body shared by the single session query and the batched position queries in
// GetRemoteServerStatus.
QByteArray positionFields(int32_t position)
{
    wire::Writer out;
    out.i32(position);
    return out.take();
}

} // namespace

// The name is checked locally before sending. The answer must hold one whole RemoteUserInfo
// record.
RemoteUserInfo RemoteSession::GetRemoteUser(const QString& name)
{
    checkName(name, QStringLiteral("user name"));
    wire::Writer out;
    out.text(name);
    const QByteArray answer = Call(REQUEST_GETUSER, out.take());
    wire::Reader in(answer);
    RemoteUserInfo info = RemoteUserInfo::read(in);
    in.finish();
    return info;
}

int32_t RemoteSession::GetRemoteSessionCount()
{
    const QByteArray answer = Call(REQUEST_GETSESSIONS, noFields());
    wire::Reader in(answer);
    const int32_t count = in.i32();
    in.finish();
    return count;
}

// Positions are counted from 1 up to the count from GetRemoteSessionCount.
std::optional<RemoteSessionInfo> RemoteSession::GetRemoteSessionInfo(int32_t position)
{
    return readSessionInfo(Call(REQUEST_GETSESSIONINFO, positionFields(position)));
}

double RemoteSession::GetRemoteMemoryUsage() { return readMegabytes(Call(REQUEST_GETMEMORYUSAGE)); }

QString RemoteSession::GetRemoteMainAddress() { return readText(Call(REQUEST_GETMAINADDRESS)); }
int32_t RemoteSession::GetRemoteMainPort() { return readInteger(Call(REQUEST_GETMAINPORT)); }
QString RemoteSession::GetRemoteAdminAddress() { return readText(Call(REQUEST_GETADMINADDRESS)); }
int32_t RemoteSession::GetRemoteAdminPort() { return readInteger(Call(REQUEST_GETADMINPORT)); }
int32_t RemoteSession::GetRemoteConnectedSessionCount() { return readInteger(Call(REQUEST_GETCONNECTEDSESSIONS)); }

int64_t RemoteSession::GetRemoteUpTime() { return readUpTime(Call(REQUEST_GETUPTIME)); }

RemoteServerStatus RemoteSession::GetRemoteServerStatus(const std::vector<frame::Message>& alongside,
                                                        std::vector<Answer>* alongsideAnswers)
{
    // Order matters. The answers below are read by index: 0 is memory, 1 and 2 the main address
    // and port, 3 and 4 the admin address and port, 5 the session count, 6 the up time and 7 the
    // connected count. A new request must be added here and read at its matching index.
    std::vector<frame::Message> requests = {{REQUEST_GETMEMORYUSAGE, {}},
                                            {REQUEST_GETMAINADDRESS, {}},
                                            {REQUEST_GETMAINPORT, {}},
                                            {REQUEST_GETADMINADDRESS, {}},
                                            {REQUEST_GETADMINPORT, {}},
                                            {REQUEST_GETSESSIONS, {}},
                                            {REQUEST_GETUPTIME, {}},
                                            {REQUEST_GETCONNECTEDSESSIONS, {}}};
    // The caller's requests are appended after the eight own ones, so their answers start at index
    // `own`. With two alongside requests, answers holds ten entries and alongsideAnswers receives
    // answers[8] and answers[9].
    const size_t own = requests.size();
    requests.insert(requests.end(), alongside.begin(), alongside.end());
    std::vector<Answer> answers = CallAll(requests);
    // The caller's answers are handed over before any own answer is checked. The caller therefore
    // still gets them, refused or not, even if a refusal among the first eight throws below.
    if (alongsideAnswers)
        alongsideAnswers->assign(std::make_move_iterator(answers.begin() + qsizetype(own)),
                                 std::make_move_iterator(answers.end()));
    RemoteServerStatus status;
    status.memoryMegabytes = readMegabytes(answers[0].accepted());
    status.mainAddress = readText(answers[1].accepted());
    status.mainPort = readInteger(answers[2].accepted());
    status.adminAddress = readText(answers[3].accepted());
    status.adminPort = readInteger(answers[4].accepted());
    status.sessionCount = readInteger(answers[5].accepted());
    status.upTime = readUpTime(answers[6].accepted());
    // Asked in the same breath; it only counts while the server is active.
    if (status.upTime != -1)
        status.connectedSessions = readInteger(answers[7].accepted());
    // The positions are only known once the count is: a second round trip.
    std::vector<frame::Message> positions;
    // With a session count of 0 this builds no requests, and the second CallAll is given an empty
    // list.
    for (int32_t position = 1; position <= status.sessionCount; ++position)
        positions.push_back({REQUEST_GETSESSIONINFO, positionFields(position)});
    // A position whose answer carries a false flag is skipped, so status.sessions can hold fewer
    // entries than sessionCount. A refused position throws through accepted().
    for (const Answer& answer : CallAll(positions))
        if (auto info = readSessionInfo(answer.accepted()))
            status.sessions.append(std::move(*info));
    return status;
}

void RemoteSession::StartRemoteServer() { Call(REQUEST_STARTSERVER); }
void RemoteSession::StopRemoteServer() { Call(REQUEST_STOPSERVER); }

// Returns the server's own yes or no on whether it found the session id. A session that was not
// found is not an error.
bool RemoteSession::RemoveRemoteSession(int32_t sessionId)
{
    wire::Writer out;
    out.i32(sessionId);
    const QByteArray answer = Call(REQUEST_REMOVESESSION, out.take());
    wire::Reader in(answer);
    const bool found = in.boolean();
    in.finish();
    return found;
}

RemoteServerConfig RemoteSession::GetRemoteServerConfig()
{
    const QByteArray answer = Call(REQUEST_GETCONFIG);
    wire::Reader in(answer);
    RemoteServerConfig config = RemoteServerConfig::read(in);
    in.finish();
    return config;
}

// The config is checked locally first, so values the server would reject never leave the client.
void RemoteSession::ModifyRemoteServerConfig(const RemoteServerConfig& config)
{
    config.check();
    wire::Writer out;
    config.write(out);
    Call(REQUEST_MODIFYCONFIG, out.take());
}

// maxLines and maxBytes are sent as asked. The reader's own bounds, kMaxLogLines and kMaxLogBytes,
// limit how much of the answer is accepted, whatever the server returns.
QStringList RemoteSession::GetRemoteLog(int32_t maxLines, int32_t maxBytes)
{
    wire::Writer out;
    out.i32(maxLines).i32(maxBytes);
    const QByteArray answer = Call(REQUEST_GETLOG, out.take());
    wire::Reader in(answer);
    QStringList lines = in.texts(uint32_t(kMaxLogLines), uint32_t(kMaxLogBytes));
    in.finish();
    return lines;
}

// Building the request is kept apart from Call so batch callers can put it in a CallAll and decode
// the matching answer with ReadHistory.
frame::Message RemoteSession::HistoryRequest(const QDateTime& since, int32_t maxSamples)
{
    wire::Writer out;
    out.dateTime(since).i32(maxSamples);
    return {REQUEST_GETHISTORY, out.take()};
}

RemoteHistory RemoteSession::ReadHistory(const QByteArray& fields)
{
    wire::Reader in(fields);
    RemoteHistory history = RemoteHistory::read(in);
    in.finish();
    return history;
}

// Uses the same encoding as the batched form, so the single request and the batch cannot drift
// apart.
RemoteHistory RemoteSession::GetRemoteHistory(const QDateTime& since, int32_t maxSamples)
{
    const frame::Message request = HistoryRequest(since, maxSamples);
    return ReadHistory(Call(request.type, request.body));
}

QList<RemoteAuditEntry> RemoteSession::GetRemoteAudit(const QDateTime& since, int32_t maxEntries)
{
    wire::Writer out;
    out.dateTime(since).i32(maxEntries);
    const QByteArray answer = Call(REQUEST_GETAUDIT, out.take());
    wire::Reader in(answer);
    // The entry count is bounded by kMaxAuditEntries before it is used to reserve space. This
    // keeps the list's allocation within that bound whatever count the server sends.
    const uint32_t count = in.listSize(uint32_t(kMaxAuditEntries));
    QList<RemoteAuditEntry> entries;
    entries.reserve(qsizetype(count));
    for (uint32_t i = 0; i < count; ++i)
        entries.append(RemoteAuditEntry::read(in));
    in.finish();
    return entries;
}

void RemoteSession::NoteRemoteOperation(const RemoteOperationNote& note)
{
    wire::Writer out;
    note.write(out);
    Call(REQUEST_NOTEOPERATION, out.take());
}

QStringList RemoteSession::GetRemoteUserNames()
{
    const QByteArray answer = Call(REQUEST_GETUSERNAMES);
    wire::Reader in(answer);
    QStringList names = in.texts();
    in.finish();
    return names;
}

// The body is the user record followed by the password. Only the request type differs from
// ModifyRemoteUser, and both run the same local checks first.
void RemoteSession::AddRemoteUser(const QString& name, const QString& password, const QString& description,
                                  bool isAdmin, uint16_t maxConnections)
{
    const RemoteUserInfo info{name, description, isAdmin, maxConnections};
    checkAccount(info, password);
    wire::Writer out;
    info.write(out);
    out.text(password);
    Call(REQUEST_ADDUSER, out.take());
}

void RemoteSession::ModifyRemoteUser(const QString& name, const QString& password, const QString& description,
                                     bool isAdmin, uint16_t maxConnections)
{
    const RemoteUserInfo info{name, description, isAdmin, maxConnections};
    checkAccount(info, password);
    wire::Writer out;
    info.write(out);
    out.text(password);
    Call(REQUEST_MODIFYUSER, out.take());
}

void RemoteSession::DeleteRemoteUser(const QString& name)
{
    checkName(name, QStringLiteral("user name"));
    wire::Writer out;
    out.text(name);
    Call(REQUEST_DELETEUSER, out.take());
}

QStringList RemoteSession::GetRemoteDatabaseUserNames(const QString& database)
{
    checkName(database, QStringLiteral("database name"));
    wire::Writer out;
    out.text(database);
    const QByteArray answer = Call(REQUEST_GETDATABASEUSERNAMES, out.take());
    wire::Reader in(answer);
    QStringList names = in.texts();
    in.finish();
    return names;
}

uint16_t RemoteSession::GetRemoteDatabaseUser(const QString& database, const QString& user)
{
    // A throwaway entry with rights 0 is built only to run the local checks on both names. The
    // server answers with a full entry, of which only the rights are returned.
    RemoteDatabaseUser{database, user, 0}.check();
    wire::Writer out;
    out.text(database).text(user);
    const QByteArray answer = Call(REQUEST_GETDATABASEUSER, out.take());
    wire::Reader in(answer);
    const RemoteDatabaseUser entry = RemoteDatabaseUser::read(in);
    in.finish();
    return entry.rights;
}

void RemoteSession::AddRemoteDatabaseUser(const QString& database, const QString& user, uint16_t rights)
{
    const RemoteDatabaseUser entry{database, user, rights};
    entry.check();
    wire::Writer out;
    entry.write(out);
    Call(REQUEST_ADDDATABASEUSER, out.take());
}

void RemoteSession::ModifyRemoteDatabaseUser(const QString& database, const QString& user, uint16_t rights)
{
    const RemoteDatabaseUser entry{database, user, rights};
    entry.check();
    wire::Writer out;
    entry.write(out);
    Call(REQUEST_MODIFYDATABASEUSER, out.take());
}

// As in the lookup, rights 0 exists only for the check. The body sent is just the two names.
void RemoteSession::DeleteRemoteDatabaseUser(const QString& database, const QString& user)
{
    RemoteDatabaseUser{database, user, 0}.check();
    wire::Writer out;
    out.text(database).text(user);
    Call(REQUEST_DELETEDATABASEUSER, out.take());
}

} // namespace zel
