#pragma once
// Login options shared by the commands that talk to the database server:
// --address A --port P --user U --password X [--host H] [--plain]
// [--accept-new-key] [--known-servers FILE] [--compression N]
// [--timeout SECONDS] [--ping SECONDS] [--trace].
//
// Links are encrypted unless --plain is given (--encrypt is still accepted).
// The server's key is checked against the known-servers file: the first
// contact records it, a different key is refused unless --accept-new-key.

#include "engine/remote/Handshake.h"
#include "engine/remote/RemoteSession.h"
#include "tools/zeltool/KnownServers.h"

#include <QStringList>
#include <QTextStream>

namespace zeltool {

// Takes the login options out of args into the session; returns false (after
// printing why) when one is malformed or a required one is missing.
inline bool takeLoginOptions(QStringList& args, zel::RemoteSession& session)
{
    QTextStream err(stderr);
    bool haveUser = false;
    bool havePort = false;
    bool acceptNewKey = false;
    QString knownServersPath = defaultKnownServersPath();
    session.RemoteEncryption = true;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        auto value = [&](QString& out) {
            if (i + 1 >= args.size()) {
                err << "zeltool: " << option << " needs a value\n";
                return false;
            }
            out = args[++i];
            return true;
        };
        QString text;
        bool ok = true;
        if (option == QLatin1String("--address")) {
            ok = value(session.RemoteAddress);
        } else if (option == QLatin1String("--host")) {
            ok = value(session.RemoteHost);
        } else if (option == QLatin1String("--port")) {
            ok = value(text);
            const int port = text.toInt(&ok);
            ok = ok && port > 0 && port < 65536;
            session.RemotePort = uint16_t(port);
            havePort = ok;
        } else if (option == QLatin1String("--user")) {
            ok = value(session.RemoteUser);
            haveUser = ok;
        } else if (option == QLatin1String("--password")) {
            ok = value(session.RemotePassword);
        } else if (option == QLatin1String("--encrypt")) {
            session.RemoteEncryption = true;
        } else if (option == QLatin1String("--plain")) {
            session.RemoteEncryption = false;
        } else if (option == QLatin1String("--accept-new-key")) {
            acceptNewKey = true;
        } else if (option == QLatin1String("--known-servers")) {
            ok = value(knownServersPath);
        } else if (option == QLatin1String("--trace")) {
            session.RemoteTrace = true;
        } else if (option == QLatin1String("--compression")) {
            ok = value(text);
            const int level = text.toInt(&ok);
            ok = ok && level >= 0 && level <= 9;
            session.RemoteCompression = uint8_t(level);
        } else if (option == QLatin1String("--timeout")) {
            ok = value(text);
            const int seconds = text.toInt(&ok);
            ok = ok && seconds > 0 && seconds < 65536;
            session.RemoteTimeout = uint16_t(seconds);
        } else if (option == QLatin1String("--ping")) {
            ok = value(text);
            const int seconds = text.toInt(&ok);
            ok = ok && seconds > 0 && seconds < 65536;
            session.RemotePing = true;
            session.RemotePingInterval = uint16_t(seconds);
        } else {
            rest.append(option);
            continue;
        }
        if (!ok) {
            err << "zeltool: bad value for " << option << '\n';
            return false;
        }
    }
    if (!haveUser || !havePort) {
        err << "zeltool: --port and --user are required\n";
        return false;
    }
    if (session.RemoteAddress.isEmpty() && session.RemoteHost.isEmpty())
        session.RemoteAddress = QStringLiteral("127.0.0.1");
    session.OnServerKey = [known = KnownServers(knownServersPath), acceptNewKey](
                              zel::RemoteSession&, const QString& server, const QByteArray& key, QByteArray& expected) {
        const QByteArray recorded = known.keyOf(server);
        if (recorded == key || (!recorded.isEmpty() && !acceptNewKey)) {
            expected = recorded;
            return;
        }
        QTextStream err(stderr);
        try {
            known.remember(server, key);
            err << "zeltool: " << (recorded.isEmpty() ? "first contact with " : "new key accepted for ") << server
                << ", key " << zel::handshake::fingerprint(key) << " recorded in " << known.path() << '\n';
        } catch (const std::exception& error) {
            err << "zeltool: the key of " << server << " could not be recorded: " << error.what() << '\n';
        }
        expected = key;
    };
    args = rest;
    return true;
}

// The standard way a command reports an engine error: code and text, exit code 1.
inline int reportEngineError(int code, const QString& message)
{
    QTextStream(stderr) << "zeltool: error " << code << ": " << message << '\n';
    return 1;
}

} // namespace zeltool
