/*
 * Encodes and decodes the handshake and administration records with wire::Writer and wire::Reader,
 * reading fields in the same order they are written. Request texts are read with only the message
 * as their bound. An over-long value is then refused through check() or checkTextLength() with
 * codes::InvalidValue, instead of being treated as a malformed message. Every reply starts with
 * the status written by writeStatus() and read back by readStatus().
 */
#include "engine/remote/Protocol.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/Frame.h"
#include "engine/remote/RemoteError.h"

namespace zel::protocol {

namespace {

// This is the largest status message in UTF-8 bytes; writeStatus() cuts to it and readStatus()
// reads with it as the bound.
constexpr uint32_t kMaxMessageText = 8192;
// How much of an over-long value an error message quotes.
constexpr qsizetype kQuotedChars = 24;

[[noreturn]] void refuse(const QString& message)
{
    throw RemoteError(codes::InvalidValue, message);
}

void checkAddressCount(qsizetype count, const QString& what)
{
    // Used both on the read path, before any entries are read, and by check() on a list already
    // built.
    if (count > qsizetype(kMaxAddressEntries))
        refuse(QStringLiteral("The list of %1 may hold at most %2 entries; this one has %3")
                   .arg(what)
                   .arg(kMaxAddressEntries)
                   .arg(count));
}

QStringList readAddressList(wire::Reader& in, const QString& what)
{
    // listSize is given the whole message as its bound; the tighter kMaxAddressEntries check
    // follows.
    const uint32_t count = in.listSize(frame::kMaxMessage);
    // Refused before its entries are read: no memory is spent on a list that is refused anyway.
    checkAddressCount(count, what);
    QStringList list;
    // Reserving comes after the count check, so at most kMaxAddressEntries slots are allocated.
    list.reserve(qsizetype(count));
    for (uint32_t i = 0; i < count; ++i)
        list.append(readRequestText(in));
    return list;
}

void checkAddressList(const QStringList& list, const QString& what)
{
    checkAddressCount(list.size(), what);
    for (const QString& entry : list)
        if (entry.size() > kMaxAddressChars)
            refuse(QStringLiteral("The entry \"%1...\" of the %2 is longer than %3 characters")
                       .arg(entry.left(kQuotedChars), what)
                       .arg(kMaxAddressChars));
}

} // namespace

QString readRequestText(wire::Reader& in)
{
    // Bounded only by the largest frame, so any text the message can hold is read whole.
    return in.text(frame::kMaxMessage);
}

void checkTextLength(const QString& value, uint32_t maxBytes, const QString& what)
{
    // Length is measured in UTF-8: 200 letters of two bytes each make 400 bytes and fail a
    // 256-byte limit.
    const qsizetype bytes = value.toUtf8().size();
    if (bytes > qsizetype(maxBytes))
        refuse(QStringLiteral("The %1 is too long: %2 bytes, at most %3 are allowed (letters beyond plain ASCII "
                              "take two or more)")
                   .arg(what)
                   .arg(bytes)
                   .arg(maxBytes));
}

const char* messageName(uint16_t type)
{
    // The reply bit is cleared so that a reply names its request: 0x8109 gives REQUEST_GETUPTIME.
    switch (type & ~kReplyBit) {
    case Hello: return "HELLO";
    case HelloAck: return "HELLO_ACK";
    case Login: return "LOGIN";
    case LoginAck: return "LOGIN_ACK";
    case Logout: return "LOGOUT";
    case Ping: return "PING";
    case KeyConfirm: return "KEY_CONFIRM";
    case REQUEST_GETUSER: return "REQUEST_GETUSER";
    case REQUEST_GETSESSIONS: return "REQUEST_GETSESSIONS";
    case REQUEST_GETSESSIONINFO: return "REQUEST_GETSESSIONINFO";
    case REQUEST_GETMEMORYUSAGE: return "REQUEST_GETMEMORYUSAGE";
    case REQUEST_GETMAINADDRESS: return "REQUEST_GETMAINADDRESS";
    case REQUEST_GETMAINPORT: return "REQUEST_GETMAINPORT";
    case REQUEST_GETADMINADDRESS: return "REQUEST_GETADMINADDRESS";
    case REQUEST_GETADMINPORT: return "REQUEST_GETADMINPORT";
    case REQUEST_GETUPTIME: return "REQUEST_GETUPTIME";
    case REQUEST_GETCONNECTEDSESSIONS: return "REQUEST_GETCONNECTEDSESSIONS";
    case REQUEST_STARTSERVER: return "REQUEST_STARTSERVER";
    case REQUEST_STOPSERVER: return "REQUEST_STOPSERVER";
    case REQUEST_REMOVESESSION: return "REQUEST_REMOVESESSION";
    case REQUEST_GETCONFIG: return "REQUEST_GETCONFIG";
    case REQUEST_MODIFYCONFIG: return "REQUEST_MODIFYCONFIG";
    case REQUEST_GETUSERNAMES: return "REQUEST_GETUSERNAMES";
    case REQUEST_ADDUSER: return "REQUEST_ADDUSER";
    case REQUEST_MODIFYUSER: return "REQUEST_MODIFYUSER";
    case REQUEST_DELETEUSER: return "REQUEST_DELETEUSER";
    case REQUEST_GETDATABASEUSERNAMES: return "REQUEST_GETDATABASEUSERNAMES";
    case REQUEST_GETDATABASEUSER: return "REQUEST_GETDATABASEUSER";
    case REQUEST_ADDDATABASEUSER: return "REQUEST_ADDDATABASEUSER";
    case REQUEST_MODIFYDATABASEUSER: return "REQUEST_MODIFYDATABASEUSER";
    case REQUEST_DELETEDATABASEUSER: return "REQUEST_DELETEDATABASEUSER";
    case REQUEST_GETLOG: return "REQUEST_GETLOG";
    case REQUEST_GETHISTORY: return "REQUEST_GETHISTORY";
    case REQUEST_GETAUDIT: return "REQUEST_GETAUDIT";
    case REQUEST_NOTEOPERATION: return "REQUEST_NOTEOPERATION";
    case DATA_OPENTABLE: return "DATA_OPENTABLE";
    case DATA_CLOSETABLE: return "DATA_CLOSETABLE";
    case DATA_FETCH: return "DATA_FETCH";
    case DATA_INSERT: return "DATA_INSERT";
    case DATA_UPDATE: return "DATA_UPDATE";
    case DATA_DELETE: return "DATA_DELETE";
    case DATA_RECORDCOUNT: return "DATA_RECORDCOUNT";
    case DATA_EDIT: return "DATA_EDIT";
    case DATA_CANCEL: return "DATA_CANCEL";
    case DATA_EXISTS: return "DATA_EXISTS";
    case DATA_FETCHNEXT: return "DATA_FETCHNEXT";
    default: return "";
    }
}

void HelloRequest::write(wire::Writer& out) const
{
    // The field order must match HelloRequest::read(): magic, encrypt flag, compression level,
    // key.
    out.u32(kHelloMagic).boolean(encrypt).u8(compression).bytes(clientKey);
}

HelloRequest HelloRequest::read(wire::Reader& in)
{
    // The magic is checked first, so a peer speaking something else is dropped before any other
    // field is read.
    if (in.u32() != kHelloMagic)
        throw ProtocolError("not a client of this protocol");
    HelloRequest hello;
    hello.encrypt = in.boolean();
    hello.compression = in.u8();
    // Levels 0 to 9 are accepted; 10 or more breaks the link with ProtocolError.
    if (hello.compression > 9)
        throw ProtocolError("compression level out of range");
    hello.clientKey = in.bytes(kLinkPublicKeySize);
    // The key's exact length matters only when encryption was asked for.
    if (hello.encrypt && size_t(hello.clientKey.size()) != kLinkPublicKeySize)
        throw ProtocolError("client key has the wrong size");
    in.finish();
    return hello;
}

void HelloAnswer::write(wire::Writer& out) const
{
    writeStatus(out, status, message);
    out.bytes(serverKey).bytes(serverEphemeralKey);
}

HelloAnswer HelloAnswer::read(wire::Reader& in)
{
    HelloAnswer answer;
    // readStatus() fills message only for a non-zero status; the two keys follow in either case.
    answer.status = readStatus(in, answer.message);
    answer.serverKey = in.bytes(kLinkPublicKeySize);
    answer.serverEphemeralKey = in.bytes(kLinkPublicKeySize);
    in.finish();
    return answer;
}

void LoginRequest::write(wire::Writer& out) const
{
    out.text(user).text(password);
}

LoginRequest LoginRequest::read(wire::Reader& in)
{
    LoginRequest login;
    // Lengths are the server's to judge: an over-long name is a refused login, not a broken link.
    login.user = readRequestText(in);
    login.password = readRequestText(in);
    in.finish();
    return login;
}

void RemoteUserInfo::write(wire::Writer& out) const
{
    out.text(name).text(description).boolean(isAdmin).u16(maxConnections);
}

RemoteUserInfo RemoteUserInfo::read(wire::Reader& in)
{
    RemoteUserInfo user;
    user.name = readRequestText(in);
    user.description = readRequestText(in);
    user.isAdmin = in.boolean();
    user.maxConnections = in.u16();
    // Unlike HelloRequest::read(), no finish() is called here, so whether bytes may follow is left
    // to the caller. Limits are checked by check(), not here.
    return user;
}

void RemoteUserInfo::check() const
{
    checkTextLength(name, kMaxNameBytes, QStringLiteral("user name"));
    checkTextLength(description, kMaxDescriptionBytes, QStringLiteral("description of the user"));
}

void RemoteSessionInfo::write(wire::Writer& out) const
{
    out.i32(id).dateTime(connected).dateTime(lastConnected).text(user).text(address).boolean(encrypted).text(
        lastAddress);
}

RemoteSessionInfo RemoteSessionInfo::read(wire::Reader& in)
{
    RemoteSessionInfo info;
    info.id = in.i32();
    // Shown to people: in the computer's local time, like every date-time the engine gives.
    info.connected = in.dateTime().toLocalTime();
    info.lastConnected = in.dateTime().toLocalTime();
    // Unlike request texts, these are bounded as they are read, at kMaxNameBytes.
    info.user = in.text(kMaxNameBytes);
    info.address = in.text(kMaxNameBytes);
    info.encrypted = in.boolean();
    info.lastAddress = in.text(kMaxNameBytes);
    return info;
}

void RemoteServerConfig::write(wire::Writer& out) const
{
    out.boolean(loginsDenied)
        .u16(maxConnections)
        .u16(sessionTimeout)
        .u16(deadSessionInterval)
        .u16(deadSessionExpires)
        .u16(maxDeadSessions)
        .text(tempDirectory)
        .texts(authorisedAddresses)
        .texts(blockedAddresses);
}

RemoteServerConfig RemoteServerConfig::read(wire::Reader& in)
{
    RemoteServerConfig config;
    config.loginsDenied = in.boolean();
    config.maxConnections = in.u16();
    config.sessionTimeout = in.u16();
    config.deadSessionInterval = in.u16();
    config.deadSessionExpires = in.u16();
    config.maxDeadSessions = in.u16();
    // Read at any length; check() later holds it to kMaxTempDirectoryChars.
    config.tempDirectory = readRequestText(in);
    config.authorisedAddresses = readAddressList(in, QStringLiteral("authorised addresses"));
    config.blockedAddresses = readAddressList(in, QStringLiteral("blocked addresses"));
    return config;
}

void RemoteServerConfig::check() const
{
    // The folder is counted in UTF-16 units, so its limit is in characters, not bytes as for
    // names.
    if (tempDirectory.size() > kMaxTempDirectoryChars)
        refuse(QStringLiteral("The temporary folder may have at most %1 characters").arg(kMaxTempDirectoryChars));
    // Both lists get the same count and per-entry checks as when they are read.
    checkAddressList(authorisedAddresses, QStringLiteral("authorised addresses"));
    checkAddressList(blockedAddresses, QStringLiteral("blocked addresses"));
}

void RemoteDatabaseUser::write(wire::Writer& out) const
{
    out.text(database).text(user).u16(rights);
}

RemoteDatabaseUser RemoteDatabaseUser::read(wire::Reader& in)
{
    RemoteDatabaseUser entry;
    entry.database = readRequestText(in);
    entry.user = readRequestText(in);
    entry.rights = in.u16();
    return entry;
}

void RemoteDatabaseUser::check() const
{
    checkTextLength(database, kMaxNameBytes, QStringLiteral("database name"));
    checkTextLength(user, kMaxNameBytes, QStringLiteral("user name"));
}

void writeStatus(wire::Writer& out, int32_t code, const QString& message)
{
    out.i32(code);
    // Success carries no message, and readStatus() reads none for code 0, so both sides depend on
    // this rule.
    if (code == 0)
        return;
    // A message quoting some long value is cut to what the reader accepts.
    QString text = message;
    // Halves the characters until the UTF-8 fits: a 20000-byte ASCII text goes to 10000, then
    // 5000, well under the limit.
    while (text.toUtf8().size() > qsizetype(kMaxMessageText))
        text.truncate(text.size() / 2);
    out.text(text);
}

int32_t readStatus(wire::Reader& in, QString& message)
{
    const int32_t code = in.i32();
    // A non-zero code is read with kMaxMessageText as its bound, mirroring the cut in
    // writeStatus(); message is left untouched on success.
    if (code != 0)
        message = in.text(kMaxMessageText);
    return code;
}

} // namespace zel::protocol
