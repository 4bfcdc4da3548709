#pragma once
// How zeltool logs in on the database server. The login options of user and
// admin: --address A --port P --user U [--password X] | --credentials FILE
// [--host H] [--plain] [--accept-new-key] [--known-servers FILE]
// [--compression N] [--timeout SECONDS] [--ping SECONDS] [--trace].
//
// Without --password or --credentials the password is asked for when
// standard input is a terminal, and is empty otherwise.
//
// Links are encrypted unless --plain is given (--encrypt is still accepted).
// The server's key is checked against the known-servers file: the first
// contact records it, a different key is refused unless --accept-new-key.

#include "engine/remote/RemoteSession.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace zeltool {

class CommandLine;

// Where the server keys met are kept, and whether a key other than the
// recorded one is accepted (and recorded).
struct ServerKeyPolicy {
    QString knownServers;
    bool acceptNewKey = false;
};

// --known-servers FILE and --accept-new-key, taken by every command that logs in.
struct ServerKeyOptions {
    QCommandLineOption knownServers{QStringLiteral("known-servers"),
                                    QStringLiteral("the file of the server keys met (default $ZEL_KNOWN_SERVERS, "
                                                   "else ~/.config/zel/known_servers)"),
                                    QStringLiteral("FILE")};
    QCommandLineOption acceptNewKey{QStringLiteral("accept-new-key"),
                                    QStringLiteral("accept and record a server key other than the one recorded")};

    QList<QCommandLineOption> all() const { return {knownServers, acceptNewKey}; }
    // The policy the options given choose.
    ServerKeyPolicy policy(const CommandLine& line) const;
};

// The login options of the commands that talk to the server as a user or an administrator.
struct LoginOptions {
    QCommandLineOption address{QStringLiteral("address"), QStringLiteral("server address (default 127.0.0.1)"),
                               QStringLiteral("A")};
    QCommandLineOption host{QStringLiteral("host"), QStringLiteral("server host name, instead of --address"),
                            QStringLiteral("H")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("server port"), QStringLiteral("P")};
    QCommandLineOption user{QStringLiteral("user"), QStringLiteral("user name"), QStringLiteral("U")};
    QCommandLineOption password{QStringLiteral("password"),
                                QStringLiteral("password; visible to other users of this machine in the process "
                                               "list, so prefer --credentials or the prompt"),
                                QStringLiteral("X")};
    QCommandLineOption credentials{QStringLiteral("credentials"),
                                   QStringLiteral("user name and password on two lines, instead of --user and "
                                                  "--password; mode 600"),
                                   QStringLiteral("FILE")};
    QCommandLineOption encrypt{QStringLiteral("encrypt"), QStringLiteral("encrypted link (the default)")};
    QCommandLineOption plain{QStringLiteral("plain"), QStringLiteral("link not encrypted")};
    QCommandLineOption compression{QStringLiteral("compression"), QStringLiteral("compression level, 0 to 9"),
                                   QStringLiteral("N")};
    QCommandLineOption timeout{QStringLiteral("timeout"), QStringLiteral("seconds to wait for an answer"),
                               QStringLiteral("SECONDS")};
    QCommandLineOption ping{QStringLiteral("ping"), QStringLiteral("check the link every SECONDS"),
                            QStringLiteral("SECONDS")};
    QCommandLineOption trace{QStringLiteral("trace"), QStringLiteral("trace the requests")};
    ServerKeyOptions keys;

    QList<QCommandLineOption> all() const;
    // Sets session up from the options given, asking for the password on a
    // terminal when neither --password nor --credentials gives it. Throws
    // UsageError when one is malformed or --port or --user is missing, and
    // CommandError when the credentials file or the terminal fails.
    void apply(const CommandLine& line, zel::RemoteSession& session) const;
};

// Makes session meet the server's key as policy says: the first key met and
// an accepted new one are recorded (and told on stderr), another is refused.
void checkServerKey(zel::RemoteSession& session, const ServerKeyPolicy& policy);

} // namespace zeltool
