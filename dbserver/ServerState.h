#pragma once
// What the server keeps between runs: its configuration, user accounts,
// databases and the users' rights on them. Stored as JSON beside the INI and
// replaced atomically (temporary file, then rename) on every change.

#include "engine/remote/Protocol.h"

#include <QList>
#include <QString>

namespace zel::server {

struct Account {
    QString name;
    QString passwordHash; // crypto_pwhash_str
    QString description;
    bool admin = false;
    uint16_t maxConnections = 100;
};

struct Authorisation {
    QString user;
    uint16_t rights = 0;
};

struct Database {
    QString name;
    QString path; // relative paths are taken from the server's working folder
    QString description;
    QList<Authorisation> users;

    Authorisation* findUser(const QString& user);
};

struct ServerState {
    protocol::RemoteServerConfig config;
    // Carried over from older state files; never used as key material (the
    // link's keys come from the server's key pair, <program>.key).
    QString encryptionPassword;
    QList<Account> accounts;
    QList<Database> databases;

    Account* findAccount(const QString& name);
    // Administrator accounts that can log in (their password hash is usable).
    int administratorCount() const;
    Database* findDatabase(const QString& name);
    // Drops every authorisation of the user on every database.
    void removeAuthorisations(const QString& user);

    // A fresh installation's state: default configuration and the application's
    // database; the caller adds the first administrator.
    static ServerState initial(const QString& tempFolder);

    QByteArray toJson() const;
    // Throws FileError when the text is not a state file.
    static ServerState fromJson(const QByteArray& json);
};

inline const QString kApplicationDatabase = QStringLiteral("EmpleadosZELMU");
inline const QString kApplicationDataFolder = QStringLiteral("../Datos");

// Writes the state through a temporary file and a rename. Throws FileError.
void saveState(const QString& path, const ServerState& state);

} // namespace zel::server
