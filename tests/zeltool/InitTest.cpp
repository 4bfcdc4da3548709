// zeltool init: an empty installation that the real server serves with the
// first-connection login, and that never replaces an installation's data.
#include "tests/server/ServerProcess.h"

#include "engine/LocalTable.h"
#include "engine/Session.h"
#include "engine/TablesPassword.h"
#include "engine/remote/RemoteTable.h"
#include "users/CuentasUsuarios.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using zeltest::kAdmin;
using zeltest::kAdminPassword;
using zeltest::runZeltool;
using zeltest::ServerProcess;

// The server's INI file name. Each test here deletes it from the server folder first, so init
// finds no INI and has to write one itself; the ServerIni refusal case plants a file of this name
// instead.
const QString kIniName = QStringLiteral("Dbsrvr_ZELEmployeesMU_Eng.ini");

QStringList initArguments(const ServerProcess& server)
{
    // Builds init ROOT --port P --admin-port A from this ServerProcess, so init is given the same
    // ports the test server is later started with.
    return {QStringLiteral("init"), server.root(), QStringLiteral("--port"), QString::number(server.mainPort()),
            QStringLiteral("--admin-port"), QString::number(server.adminPort())};
}

// The records of a table of the installation's data folder, with one field of each.
QStringList recordsOf(const QString& dataFolder, const QString& tableName, const QString& field)
{
    // Opens the table straight from the folder through a session of its own, adding the tables
    // password before open. fieldByName is only reached for a record that exists, so on an empty
    // table any field name, like the "none" passed below, gives an empty list without being looked
    // up.
    zel::Session session(QStringLiteral("InitTest"));
    session.addPassword(zel::tablesPassword());
    zel::LocalTable table(session);
    table.setDatabaseName(dataFolder);
    table.setTableName(tableName);
    table.open();
    QStringList values;
    for (table.first(); !table.eof(); table.next())
        values << table.fieldByName(field).toString();
    return values;
}

TEST(ZeltoolInit, EmptyInstallationServesTheFirstConnectionLogin)
{
    ServerProcess server;
    // The server's folder holds only its program; init writes the INI.
    ASSERT_TRUE(QFile::remove(QDir(server.serverFolder()).filePath(kIniName)));
    QString out, err;
    // Init must succeed within 120000 ms; on failure its stderr is printed.
    ASSERT_EQ(runZeltool(initArguments(server), &out, &err, 120000), 0) << err.toStdString();

    // The users table holds exactly one record, the administrator, with kAdminPassword in
    // sPassword as given.
    EXPECT_EQ(recordsOf(server.dataFolder(), QStringLiteral("BdRedUsuarios"), QStringLiteral("sUsuario")),
              QStringList{kAdmin});
    EXPECT_EQ(recordsOf(server.dataFolder(), QStringLiteral("BdRedUsuarios"), QStringLiteral("sPassword")),
              QStringList{kAdminPassword});
    // Exactly one configuration record must exist.
    EXPECT_EQ(recordsOf(server.dataFolder(), QStringLiteral("BdRedConfig"), QStringLiteral("sVersionAdmin")).size(), 1);
    const QStringList tables = QDir(server.dataFolder()).entryList({QStringLiteral("*.dat")}, QDir::Files);
    // More than 10 tables means init wrote more than the two tables it fills.
    EXPECT_GT(tables.size(), 10);
    for (const QString& file : tables) {
        // Strips ".dat": "BdRedUsuarios.dat" gives "BdRedUsuarios".
        const QString name = file.chopped(4);
        if (name != QLatin1String("BdRedUsuarios") && name != QLatin1String("BdRedConfig")) {
            EXPECT_TRUE(recordsOf(server.dataFolder(), name, QStringLiteral("none")).isEmpty()) << name.toStdString();
        }
    }
    // Init leaves these two out of the installation root.
    EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("Readme.rtf"))));
    EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("AdminEmpleadosZel"))));

    ASSERT_TRUE(server.start());
    auto admin = server.session(true, kAdmin, kAdminPassword);
    ASSERT_NO_THROW(admin->Open());
    // Expects 0 even with this administration session open, so a fresh installation reports no
    // connected sessions.
    EXPECT_NO_THROW(EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 0));
}

// The console's first connection brings the server accounts in step with the
// users table: the initial administrator, alone in both, keeps its password
// and its rights, so the next login works as the first one did.
TEST(ZeltoolInit, FirstConnectionKeepsTheInitialAdministrator)
{
    ServerProcess server;
    ASSERT_TRUE(QFile::remove(QDir(server.serverFolder()).filePath(kIniName)));
    QString err;
    ASSERT_EQ(runZeltool(initArguments(server), nullptr, &err, 120000), 0) << err.toStdString();
    ASSERT_TRUE(server.start());

    auto admin = server.session(true, kAdmin, kAdminPassword);
    admin->Open();
    auto data = server.session(false, kAdmin, kAdminPassword);
    // The data session needs the tables password before Open, as the one in recordsOf does.
    data->AddPassword(zel::tablesPassword());
    data->Open();
    zel::RemoteTable users(*data);
    users.setDatabaseName(QString::fromLatin1(kBaseDatosUsuarios));
    users.setTableName(QStringLiteral("BdRedUsuarios"));
    // The console's first-connection steps in their order: prepare the users table with an empty
    // profile-name set, then bring the server accounts in step with it through both sessions.
    Preparar_Tabla_Usuarios(users, std::make_shared<tNombresPerfiles>());
    Sincronizar_Usuarios_Servidor(*admin, *data, users);
    // After the step the administrator is the only server account and the only user of the users
    // database, and still an administrator.
    EXPECT_EQ(admin->GetRemoteUserNames(), QStringList{kAdmin});
    EXPECT_EQ(admin->GetRemoteDatabaseUserNames(QString::fromLatin1(kBaseDatosUsuarios)), QStringList{kAdmin});
    EXPECT_TRUE(admin->GetRemoteUser(kAdmin).isAdmin);
    data->Close();
    admin->Close();

    // Logs in again on the administration port and on the main port with the unchanged password.
    for (const bool adminPort : {true, false}) {
        auto again = server.session(adminPort, kAdmin, kAdminPassword);
        EXPECT_NO_THROW(again->Open()) << adminPort;
    }
}

// What already lies in the folder, and where.
struct Existing {
    // Names the test instance.
    const char* name;
    // Path relative to the installation root.
    const char* file;
};

class ZeltoolInitRefuses : public ::testing::TestWithParam<Existing> {};

TEST_P(ZeltoolInitRefuses, AFolderThatHoldsData)
{
    ServerProcess server;
    ASSERT_TRUE(QFile::remove(QDir(server.serverFolder()).filePath(kIniName)));
    const QString path = QDir(server.root()).filePath(QLatin1String(GetParam().file));
    QFile file(path);
    // Plants the four bytes "kept" so the test can tell whether init overwrote the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
    file.close();

    QString err;
    // Init exits with 1 and says on stderr that the folder already holds data.
    EXPECT_EQ(runZeltool(initArguments(server), nullptr, &err, 120000), 1);
    EXPECT_TRUE(err.startsWith(QLatin1String("zeltool init: ")) && err.contains(QLatin1String("already holds")))
        << err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
    // Init wrote nothing into the data folder: it holds only the planted file when that lies there
    // (Table, and HiddenFile, counted through QDir::Hidden), and nothing in the other three cases.
    EXPECT_EQ(QDir(server.dataFolder()).entryList(QDir::Files | QDir::Hidden).size(),
              path.startsWith(server.dataFolder()) ? 1 : 0);
}

// Each instance is named after Existing::name, such as AFolderThatHoldsData/ServerIni.
INSTANTIATE_TEST_SUITE_P(Init, ZeltoolInitRefuses,
                         ::testing::Values(Existing{"Table", "Datos/BdEmpleados.dat"},
                                           Existing{"HiddenFile", "Datos/.zel-journal"},
                                           Existing{"ServerState", "DbServer/Dbsrvr_ZELEmployeesMU_Eng.state"},
                                           Existing{"ServerKey", "DbServer/Dbsrvr_ZELEmployeesMU_Eng.key"},
                                           Existing{"ServerIni", "DbServer/Dbsrvr_ZELEmployeesMU_Eng.ini"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second init over a first one changes nothing of it.
TEST(ZeltoolInit, SecondInitLeavesTheFirst)
{
    QTemporaryDir root;
    // A first init, with no ports, into an empty temporary folder must succeed.
    ASSERT_EQ(runZeltool({QStringLiteral("init"), root.path()}, nullptr, nullptr, 120000), 0);
    const QString users = QDir(root.path()).filePath(QStringLiteral("Datos/BdRedUsuarios.dat"));
    // The users table's modification time, which the refused second init must leave as it is.
    const QDateTime written = QFileInfo(users).lastModified();
    QString err;
    EXPECT_EQ(runZeltool({QStringLiteral("init"), root.path()}, nullptr, &err, 120000), 1);
    EXPECT_TRUE(err.contains(QLatin1String("already holds"))) << err.toStdString();
    EXPECT_EQ(QFileInfo(users).lastModified(), written);
}

} // namespace
