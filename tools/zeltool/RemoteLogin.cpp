/*
 * Turns the parsed command line into the settings of a RemoteSession and installs the server-key
 * check that runs when the session reports a key. apply validates the options and fills the
 * address, port, encryption and timing fields. It then attaches the key check and only after that
 * reads the password from a credentials file, the command line or the terminal.
 */
#include "tools/zeltool/RemoteLogin.h"

#include "engine/remote/Handshake.h"
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/CommandLine.h"
#include "tools/zeltool/Credenciales.h"
#include "tools/zeltool/KnownServers.h"

#include <QTextStream>

namespace zeltool {

ServerKeyPolicy ServerKeyOptions::policy(const CommandLine& line) const
{
    // An explicit --known-servers wins over defaultKnownServersPath, which consults the
    // environment.
    return {line.isSet(knownServers) ? line.value(knownServers) : defaultKnownServersPath(), line.isSet(acceptNewKey)};
}

QList<QCommandLineOption> LoginOptions::all() const
{
    return QList<QCommandLineOption>{address,     host,    port, user, password, credentials, encrypt, plain,
                                     compression, timeout, ping, trace}
           + keys.all();
}

void LoginOptions::apply(const CommandLine& line, zel::RemoteSession& session) const
{
    line.required(port);
    const bool fromFile = line.isSet(credentials);
    // A credentials file gives both the name and the password, so mixing it with --user or
    // --password is refused.
    if (fromFile && (line.isSet(user) || line.isSet(password)))
        throw UsageError(QStringLiteral("--credentials gives the user name and password; leave out --user and "
                                        "--password"));
    if (!fromFile)
        session.RemoteUser = line.required(user);
    session.RemotePort = uint16_t(line.number(port, 1, 65535, 0));
    session.RemoteAddress = line.value(address);
    session.RemoteHost = line.value(host);
    // With neither --address nor --host the loopback address is used; with only --host the address
    // stays empty.
    if (session.RemoteAddress.isEmpty() && session.RemoteHost.isEmpty())
        session.RemoteAddress = QStringLiteral("127.0.0.1");
    // Only --plain is read; --encrypt is accepted but has no effect.
    session.RemoteEncryption = !line.isSet(plain);
    session.RemoteTrace = line.isSet(trace);
    if (line.isSet(compression))
        session.RemoteCompression = uint8_t(line.number(compression, 0, 9, 0));
    if (line.isSet(timeout))
        session.RemoteTimeout = uint16_t(line.number(timeout, 1, 65535, 0));
    if (line.isSet(ping)) {
        session.RemotePing = true;
        session.RemotePingInterval = uint16_t(line.number(ping, 1, 65535, 0));
    }
    checkServerKey(session, keys.policy(line));
    // Last, so that nothing is asked for before the options are known to be good.
    if (fromFile) {
        const zel::tool::tCredenciales account = zel::tool::Leer_Credenciales(line.value(credentials), kFailure);
        session.RemoteUser = account.usuario;
        session.RemotePassword = account.contrasena;
    } else if (line.isSet(password)) {
        session.RemotePassword = line.value(password);
    } else if (zel::tool::Entrada_Terminal()) {
        session.RemotePassword = zel::tool::Pedir_Contrasena(session.RemoteUser, kFailure);
    }
}

void checkServerKey(zel::RemoteSession& session, const ServerKeyPolicy& policy)
{
    // The lambda holds its own KnownServers and flag by value, so it does not depend on policy
    // living on. It rereads the file each time it runs.
    session.OnServerKey = [known = KnownServers(policy.knownServers), accept = policy.acceptNewKey](
                              zel::RemoteSession&, const QString& server, const QByteArray& key, QByteArray& expected) {
        const QByteArray recorded = known.keyOf(server);
        // A matching key, or a different key when one is recorded and --accept-new-key is absent,
        // sets expected to the recorded key. The recording path below is skipped in both cases.
        if (recorded == key || (!recorded.isEmpty() && !accept)) {
            expected = recorded;
            return;
        }
        QTextStream err(stderr);
        try {
            known.remember(server, key);
            err << "zeltool: " << (recorded.isEmpty() ? "first contact with " : "new key accepted for ") << server
                << ", key " << zel::handshake::fingerprint(key) << " recorded in " << known.path() << '\n';
        } catch (const std::exception& error) {
            // The link is still checked against this key; only the record for next time is missing.
            err << "zeltool: the key of " << server << " could not be recorded: " << failureText(error) << '\n';
        }
        // expected takes the received key even when recording failed, so the first contact or an
        // accepted new key still goes ahead.
        expected = key;
    };
}

} // namespace zeltool
