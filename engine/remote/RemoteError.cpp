/*
 * Turns an engine error code into the fixed English text that goes with a RemoteError. Each known
 * code from ErrorCodes.h has its own sentence, and every text starts with "Remote session:". The
 * session code's fail() helper pairs this text with the code when it throws a RemoteError. It also
 * covers server-side refusals as well as client-side failures, so an answer carrying only a code
 * can still be shown in words.
 */
#include "engine/remote/RemoteError.h"

#include "engine/remote/ErrorCodes.h"

namespace zel {

QString remoteErrorText(int code)
{
    switch (code) {
    case codes::CannotConnect:
        return QStringLiteral("Remote session: cannot connect to the database server");
    case codes::ConnectionLost:
        return QStringLiteral("Remote session: connection to the database server lost");
    case codes::LoginsRefused:
        return QStringLiteral("Remote session: the server does not accept new logins");
    case codes::TooManyConnections:
        return QStringLiteral("Remote session: maximum number of connections reached");
    case codes::AddressNotAllowed:
        return QStringLiteral("Remote session: connections from this address are not allowed");
    case codes::BadUserOrPassword:
        return QStringLiteral("Remote session: invalid user name or password");
    case codes::NotAuthorised:
        return QStringLiteral("Remote session: the user is not authorised for this operation");
    case codes::NotAdministrationLogin:
        return QStringLiteral("Remote session: the user may not log in on the administration port");
    case codes::UnknownRequest:
        return QStringLiteral("Remote session: invalid or unknown request");
    case codes::ProtocolVersion:
        return QStringLiteral("Remote session: the server speaks another protocol version");
    case codes::TooManyFailedLogins:
        return QStringLiteral("Remote session: too many failed logins from this address or for this user; try again later");
    case codes::LastAdministrator:
        return QStringLiteral("Remote session: the last administrator account cannot be deleted or lose its "
                              "administration right");
    case codes::OwnAddressRefused:
        return QStringLiteral("Remote session: the change would refuse connections from the address you "
                              "administer from");
    case codes::ServerBusy:
        return QStringLiteral("Remote session: the server has no memory left for this request; try again later");
    case codes::ServerKeyChanged:
        return QStringLiteral("Remote session: the server's key is not the one known for this server");
    case codes::EncryptionRequired:
        return QStringLiteral("Remote session: the server accepts only encrypted connections on this port");
    // Any code without its own case still gets a text: the prefix and the bare number. For
    // example, code 42 gives "Remote session: error 42". An unknown server code therefore never
    // produces an empty message.
    default:
        return QStringLiteral("Remote session: error %1").arg(code);
    }
}

} // namespace zel
