/*
 * Looks up, serialises and parses the server's persistent state, and writes it to disk. toJson
 * writes every field under fixed keys together with a version number. fromJson checks that
 * version, starts from initial's defaults and fills in what the file holds, dropping nameless and
 * duplicate accounts, databases and authorisations. Every name lookup here is case-insensitive,
 * and saveState writes the JSON through an AtomicFile restricted to the owner.
 */
#include "dbserver/ServerState.h"

#include "dbserver/PasswordHasher.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>

namespace zel::server {

namespace {

// fromJson refuses any other value. A missing version reads as 0 and is refused as well.
constexpr int kStateVersion = 1;

QJsonArray toArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// A value that is not an array gives an empty list, and any item that is not a string becomes an
// empty string.
QStringList toList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

// A missing value, a value outside 0 to 65535, or a value that is not an integer gives the
// fallback. For example, 70000 or the string "10" both yield the fallback.
uint16_t toU16(const QJsonValue& value, uint16_t fallback)
{
    const int number = value.toInt(-1);
    return number < 0 || number > 65535 ? fallback : uint16_t(number);
}

} // namespace

// The returned pointer points into users and stays valid only until that list changes.
Authorisation* Database::findUser(const QString& user)
{
    for (Authorisation& entry : users)
        if (entry.user.compare(user, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

Account* ServerState::findAccount(const QString& name)
{
    for (Account& account : accounts)
        if (account.name.compare(name, Qt::CaseInsensitive) == 0)
            return &account;
    return nullptr;
}

// An administrator whose hash PasswordHasher::usable rejects does not count.
int ServerState::administratorCount() const
{
    return int(std::count_if(accounts.begin(), accounts.end(),
                             [](const Account& a) { return a.admin && PasswordHasher::usable(a.passwordHash); }));
}

Database* ServerState::findDatabase(const QString& name)
{
    for (Database& database : databases)
        if (database.name.compare(name, Qt::CaseInsensitive) == 0)
            return &database;
    return nullptr;
}

void ServerState::removeAuthorisations(const QString& user)
{
    for (Database& database : databases)
        database.users.removeIf(
            [&](const Authorisation& entry) { return entry.user.compare(user, Qt::CaseInsensitive) == 0; });
}

// There are no accounts. authorisedAddresses holds the single entry "*", blockedAddresses is
// empty, and the application database starts with no authorisations.
ServerState ServerState::initial(const QString& tempFolder)
{
    ServerState state;
    state.config.loginsDenied = false;
    state.config.maxConnections = 1024;
    state.config.sessionTimeout = 3600;
    state.config.deadSessionInterval = 30;
    state.config.deadSessionExpires = 300;
    state.config.maxDeadSessions = 64;
    state.config.tempDirectory = tempFolder;
    state.config.authorisedAddresses = {QStringLiteral("*")};
    state.databases.append({kApplicationDatabase, kApplicationDataFolder, QStringLiteral("Empleados ZEL"), {}});
    return state;
}

QByteArray ServerState::toJson() const
{
    QJsonObject configObject{
        {QStringLiteral("loginsDenied"), config.loginsDenied},
        {QStringLiteral("maxConnections"), config.maxConnections},
        {QStringLiteral("sessionTimeout"), config.sessionTimeout},
        {QStringLiteral("deadSessionInterval"), config.deadSessionInterval},
        {QStringLiteral("deadSessionExpires"), config.deadSessionExpires},
        {QStringLiteral("maxDeadSessions"), config.maxDeadSessions},
        {QStringLiteral("tempDirectory"), config.tempDirectory},
        {QStringLiteral("authorisedAddresses"), toArray(config.authorisedAddresses)},
        {QStringLiteral("blockedAddresses"), toArray(config.blockedAddresses)},
    };
    QJsonArray accountArray;
    for (const Account& account : accounts)
        accountArray.append(QJsonObject{
            {QStringLiteral("name"), account.name},
            {QStringLiteral("passwordHash"), account.passwordHash},
            {QStringLiteral("description"), account.description},
            {QStringLiteral("admin"), account.admin},
            {QStringLiteral("maxConnections"), account.maxConnections},
        });
    QJsonArray databaseArray;
    for (const Database& database : databases) {
        QJsonArray users;
        for (const Authorisation& entry : database.users)
            users.append(QJsonObject{{QStringLiteral("user"), entry.user}, {QStringLiteral("rights"), entry.rights}});
        databaseArray.append(QJsonObject{
            {QStringLiteral("name"), database.name},
            {QStringLiteral("path"), database.path},
            {QStringLiteral("description"), database.description},
            {QStringLiteral("users"), users},
        });
    }
    const QJsonObject root{
        {QStringLiteral("version"), kStateVersion},
        {QStringLiteral("encryptionPassword"), encryptionPassword},
        {QStringLiteral("config"), configObject},
        {QStringLiteral("accounts"), accountArray},
        {QStringLiteral("databases"), databaseArray},
    };
    // The document is written with QJsonDocument's default indented layout.
    return QJsonDocument(root).toJson();
}

ServerState ServerState::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Both unparsable text and a top-level array or other non-object throw.
    if (document.isNull() || !document.isObject())
        throw FileError(QStringLiteral("the state file is not valid JSON: ") + parseError.errorString(), {});
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("version")).toInt() != kStateVersion)
        throw FileError(QStringLiteral("the state file has an unknown version"), {});
    // The defaults supply the fallbacks for toU16 below. Databases are cleared so that the
    // application database comes only from the file.
    ServerState state = initial({});
    state.databases.clear();
    // When the key is missing, the value from initial is kept.
    state.encryptionPassword = root.value(QStringLiteral("encryptionPassword")).toString(state.encryptionPassword);
    const QJsonObject c = root.value(QStringLiteral("config")).toObject();
    // Unlike the numbers, these fields have no default from initial. A missing loginsDenied reads
    // as false, a missing tempDirectory as empty, and missing address lists as empty lists, so the
    // "*" entry from initial is not kept.
    state.config.loginsDenied = c.value(QStringLiteral("loginsDenied")).toBool();
    state.config.maxConnections = toU16(c.value(QStringLiteral("maxConnections")), state.config.maxConnections);
    state.config.sessionTimeout = toU16(c.value(QStringLiteral("sessionTimeout")), state.config.sessionTimeout);
    state.config.deadSessionInterval =
        toU16(c.value(QStringLiteral("deadSessionInterval")), state.config.deadSessionInterval);
    state.config.deadSessionExpires =
        toU16(c.value(QStringLiteral("deadSessionExpires")), state.config.deadSessionExpires);
    state.config.maxDeadSessions = toU16(c.value(QStringLiteral("maxDeadSessions")), state.config.maxDeadSessions);
    state.config.tempDirectory = c.value(QStringLiteral("tempDirectory")).toString();
    state.config.authorisedAddresses = toList(c.value(QStringLiteral("authorisedAddresses")));
    state.config.blockedAddresses = toList(c.value(QStringLiteral("blockedAddresses")));
    for (const QJsonValue& value : root.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject a = value.toObject();
        Account account;
        account.name = a.value(QStringLiteral("name")).toString();
        account.passwordHash = a.value(QStringLiteral("passwordHash")).toString();
        account.description = a.value(QStringLiteral("description")).toString();
        account.admin = a.value(QStringLiteral("admin")).toBool();
        // A missing or out-of-range connection limit becomes 100, the same as Account's default.
        account.maxConnections = toU16(a.value(QStringLiteral("maxConnections")), 100);
        // The first of several names that differ only in case wins. For example, "ADMIN" followed
        // by "admin" keeps only "ADMIN".
        if (!account.name.isEmpty() && !state.findAccount(account.name))
            state.accounts.append(account);
    }
    for (const QJsonValue& value : root.value(QStringLiteral("databases")).toArray()) {
        const QJsonObject d = value.toObject();
        Database database;
        database.name = d.value(QStringLiteral("name")).toString();
        database.path = d.value(QStringLiteral("path")).toString();
        database.description = d.value(QStringLiteral("description")).toString();
        for (const QJsonValue& userValue : d.value(QStringLiteral("users")).toArray()) {
            const QJsonObject u = userValue.toObject();
            const QString user = u.value(QStringLiteral("user")).toString();
            // An authorisation without a user, or repeating one already listed in this database,
            // is dropped. Missing rights become 0.
            if (!user.isEmpty() && !database.findUser(user))
                database.users.append({user, toU16(u.value(QStringLiteral("rights")), 0)});
        }
        // Nameless databases and later case-insensitive duplicates are dropped, in the same way as
        // accounts.
        if (!database.name.isEmpty() && !state.findDatabase(database.name))
            state.databases.append(database);
    }
    return state;
}

void saveState(const QString& path, const ServerState& state)
{
    // Holds the password hashes: the owner's alone.
    AtomicFile file(path);
    // The steps run in this order: restrict the file to its owner, write the whole state, then
    // commit.
    file.restrictToOwner();
    file.write(state.toJson());
    file.commit();
}

} // namespace zel::server
