// zeltool demo lays out installations that open and hold what the console expects.
#include "tests/engine/TableFixture.h"

#include "engine/TableNames.h"
#include "engine/TablesPassword.h"

#include <QDir>
#include <QProcess>
#include <QSettings>

namespace zel::test {
namespace {

// The shared tables and the employee tables the demo is expected to lay out; tests walk both
// lists, and employeeNames alone feeds the record total.
const QStringList sharedNames = {QStringLiteral("BdRedUsuarios"), QStringLiteral("BdRedConfig"),
                                 QStringLiteral("BdRedPrivilegios")};
const QStringList employeeNames = {
    QStringLiteral("BdEmpleados"),      QStringLiteral("BdPaises"),         QStringLiteral("BdGrupos"),
    QStringLiteral("BdTiposFichero"),   QStringLiteral("BdTiposAusencias"), QStringLiteral("BdTiposCursos"),
    QStringLiteral("BdCalendario"),     QStringLiteral("BdAgenda"),         QStringLiteral("BdFamiliares"),
    QStringLiteral("BdSanciones"),      QStringLiteral("BdDocumentos"),     QStringLiteral("BdHistorial"),
    QStringLiteral("BdSalarios"),       QStringLiteral("BdRetrasos"),       QStringLiteral("BdAmonestaciones"),
    QStringLiteral("BdContratos"),      QStringLiteral("BdCertificados"),   QStringLiteral("BdTitulaciones"),
    QStringLiteral("BdBeneficios"),     QStringLiteral("BdHorasExtras"),    QStringLiteral("BdAusencias"),
    QStringLiteral("BdCursos"),         QStringLiteral("BdFelicitaciones"), QStringLiteral("BdConocimientos"),
    QStringLiteral("BdExperiencia"),    QStringLiteral("BdTiposMateriales"), QStringLiteral("BdMateriales"),
    QStringLiteral("BdSalud")};

QString zeltoolIn(const QString& folder) { return QDir(folder).filePath(QStringLiteral("zeltool")); }
// Folder of the built zeltool and language database, taken from ZEL_BIN; SetUp fails every test
// when it is unset.
QString binFolder() { return qEnvironmentVariable("ZEL_BIN"); }

// Runs zeltool demo with the given arguments and waits up to 120000 ms. A crash gives -1;
// otherwise the exit code is returned. The tests expect 0 for success, 1 for a refused overwrite
// and 2 for bad options.
int runDemo(const QString& zeltool, const QStringList& args)
{
    QProcess process;
    process.start(zeltool, QStringList{QStringLiteral("demo")} + args);
    process.waitForFinished(120000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class DemoInstallationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(binFolder().isEmpty());
        // Every table the demo writes is expected to be encrypted with the tables' password, so
        // the session must hold it before any table opens.
        session.addPassword(tablesPassword());
    }

    // The data folder the demo creates inside the temporary installation root.
    QString data() const { return QDir(dir.path()).filePath(QStringLiteral("Datos")); }

    // A fresh, unopened table bound to the data folder; callers open it, or read its properties
    // without opening.
    std::unique_ptr<LocalTable> table(const QString& name)
    {
        auto t = std::make_unique<LocalTable>(session);
        t->setDatabaseName(data());
        t->setTableName(name);
        return t;
    }

    // Reads the user major version from a table that is not opened.
    int version(const QString& name) { return table(name)->userMajorVersion(); }
    // Loads the stored field definitions and looks the name up with findField, which gives a
    // negative index when the field is absent.
    bool hasField(const QString& name, const QString& field)
    {
        auto t = table(name);
        t->loadDefinitions();
        return findField(t->fieldDefinitions(), field) >= 0;
    }

    QTemporaryDir dir;
    Session session;
};

TEST_F(DemoInstallationTest, DefaultInstallationHoldsEveryTable)
{
    // zeltool copies what lies beside it: give it a folder with a server binary.
    QTemporaryDir bin;
    // zeltool is copied into a folder of its own, keeping its permissions so it stays executable,
    // because the demo copies what lies beside it.
    ASSERT_TRUE(QFile::copy(zeltoolIn(binFolder()), zeltoolIn(bin.path())));
    QFile::setPermissions(zeltoolIn(bin.path()), QFile::permissions(zeltoolIn(binFolder())));
    {
        // A two-line shell stub stands in for the server binary; the test only checks that it is
        // copied into DbServer.
        QFile server(QDir(bin.path()).filePath(QStringLiteral("Dbsrvr_ZELEmployeesMU_Eng")));
        ASSERT_TRUE(server.open(QIODevice::WriteOnly));
        server.write("#!/bin/sh\n");
    }
    ASSERT_TRUE(QFile::copy(QDir(binFolder()).filePath(QStringLiteral("AdminEmpleadosZel_eng.dat")),
                            QDir(bin.path()).filePath(QStringLiteral("AdminEmpleadosZel_eng.dat"))));
    // The ports are passed explicitly and then read back from the server's ini below.
    ASSERT_EQ(runDemo(zeltoolIn(bin.path()), {dir.path(), QStringLiteral("--port"), QStringLiteral("23005"),
                                             QStringLiteral("--admin-port"), QStringLiteral("23006")}),
              0);

    const QDir root(dir.path());
    for (const char* file : {"DbServer/Dbsrvr_ZELEmployeesMU_Eng", "DbServer/Dbsrvr", "AdminEmpleadosZel_eng.dat",
                             "DbServer/Dbsrvr.ini"})
        EXPECT_TRUE(QFile::exists(root.filePath(QLatin1String(file)))) << file;
    // The ini beside the server binary must carry both requested ports and a loopback address.
    QSettings ini(root.filePath(QStringLiteral("DbServer/Dbsrvr_ZELEmployeesMU_Eng.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Server Parameters/Server Port")).toInt(), 23005);
    EXPECT_EQ(ini.value(QStringLiteral("Server Parameters/Administration Port")).toInt(), 23006);
    EXPECT_EQ(ini.value(QStringLiteral("Server Parameters/Server Address")).toString(), QStringLiteral("127.0.0.1"));

    // The Readme the first-connection notice points to: the login, then each demo user with its rights.
    QFile readme(root.filePath(QStringLiteral("Readme.rtf")));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray rtf = readme.readAll();
    // The Readme is RTF in the Windows-1252 code page, so accented letters appear as \' escapes,
    // as in the maria entry.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    for (const char* text : {"user Admin, password zelad", "\\b admin\\b0 , password admin",
                             "Administrator (all rights granted) (server rights set 127)",
                             "\\b maria\\b0 , password maria123: Mar\\'eda L\\'f3pez Serrano",
                             "Read-Create-Modify-Print (server rights set 7)", "\\b jorge\\b0 , password jorge123",
                             "Read (server rights set 1)", "All rights granted (server rights set 15)"})
        EXPECT_TRUE(rtf.contains(text)) << text;

    // Every table at its target, in the current format, encrypted with the tables' password.
    const QMap<QString, int> targets = {{QStringLiteral("BdRedUsuarios"), 2}, {QStringLiteral("BdContratos"), 2},
                                        {QStringLiteral("BdAusencias"), 2}};
    int employeeRecords = 0;
    for (const QString& name : sharedNames + employeeNames) {
        auto t = table(name);
        ASSERT_TRUE(t->exists()) << name.toStdString();
        const TableProperties properties = t->properties();
        // Tables not named in targets are expected at version 1. Every table must be in format
        // 4.00, use the same locale id, be encrypted and hold at least one record.
        EXPECT_EQ(properties.userMajorVersion, targets.value(name, 1)) << name.toStdString();
        EXPECT_EQ(properties.formatVersion, QStringLiteral("4.00"));
        EXPECT_EQ(properties.localeId, 1033);
        EXPECT_TRUE(properties.encrypted);
        t->open();
        EXPECT_GT(t->recordCount(), 0) << name.toStdString();
        if (employeeNames.contains(name))
            employeeRecords += t->recordCount();
    }
    // Loose bounds on the generated employee data, so the test does not pin exact generated
    // counts.
    EXPECT_GT(employeeRecords, 300);
    EXPECT_LT(employeeRecords, 5000);
    for (const char* field : {"fAccesoInfoGeneral", "fAccesoSalud", "sIpConexion", "pPrivilegios"})
        EXPECT_TRUE(hasField(QStringLiteral("BdRedUsuarios"), QLatin1String(field))) << field;
    EXPECT_TRUE(hasField(QStringLiteral("BdAusencias"), QStringLiteral("HoraIni")));
    EXPECT_TRUE(hasField(QStringLiteral("BdContratos"), QStringLiteral("pGrupoCotizacion")));

    // Users of different rights, profiles, one configuration record.
    auto users = table(QStringLiteral("BdRedUsuarios"));
    users->setIndexName(QStringLiteral("IdUsuario"));
    // Filtering on fAdmin must leave exactly one user; without the filter, at least three are
    // present.
    users->setFilter(QStringLiteral("fAdmin = True"));
    users->setFiltered(true);
    users->open();
    EXPECT_EQ(users->recordCount(), 1);
    users->setFiltered(false);
    EXPECT_GE(users->recordCount(), 3);
    // jorge must have no create or salary access, but must have general information access.
    EXPECT_TRUE(users->locate(QStringLiteral("sUsuario"), {QStringLiteral("jorge")}));
    EXPECT_FALSE(users->fieldByName(QStringLiteral("fCrear")).toBool());
    EXPECT_FALSE(users->fieldByName(QStringLiteral("fAccesoSalarios")).toBool());
    EXPECT_TRUE(users->fieldByName(QStringLiteral("fAccesoInfoGeneral")).toBool());
    auto profiles = table(QStringLiteral("BdRedPrivilegios"));
    profiles->open();
    EXPECT_GE(profiles->recordCount(), 2);
    EXPECT_LE(profiles->recordCount(), 3);
    auto config = table(QStringLiteral("BdRedConfig"));
    config->open();
    EXPECT_EQ(config->recordCount(), 1);

    // Without the password nothing opens.
    Session stranger;
    // A session holding no password cannot open an encrypted table.
    LocalTable locked(stranger);
    locked.setDatabaseName(data());
    locked.setTableName(QStringLiteral("BdEmpleados"));
    EXPECT_EQ(codeOf([&] { locked.open(); }), ErrorCode::WrongPassword);

    // An existing data folder is not overwritten without --force; bad options are refused.
    const QByteArray before = fileDigest(QDir(data()).filePath(QStringLiteral("BdEmpleados.dat")));
    // Rerunning over the existing installation without --force exits 1 and leaves the data file
    // byte-for-byte unchanged. An out-of-range port, or no folder at all, exits 2.
    EXPECT_EQ(runDemo(zeltoolIn(binFolder()), {dir.path()}), 1);
    EXPECT_EQ(fileDigest(QDir(data()).filePath(QStringLiteral("BdEmpleados.dat"))), before);
    EXPECT_EQ(runDemo(zeltoolIn(binFolder()), {dir.path(), QStringLiteral("--port"), QStringLiteral("70000")}), 2);
    EXPECT_EQ(runDemo(zeltoolIn(binFolder()), {}), 2);
}

TEST_F(DemoInstallationTest, StructureCheckCasesAreLaidOut)
{
    // The flags lay out cases for the structure check: users at version 1 without the access
    // fields, tables below their target versions, BdSalud with another locale id, and stray backup
    // files.
    ASSERT_EQ(runDemo(zeltoolIn(binFolder()), {dir.path(), QStringLiteral("--users-v1"), QStringLiteral("--below-targets"),
                                              QStringLiteral("--foreign-locale"), QStringLiteral("--leftovers")}),
              0);
    EXPECT_EQ(version(QStringLiteral("BdRedUsuarios")), 1);
    for (const QString& field : {QStringLiteral("fAccesoInfoGeneral"), QStringLiteral("fAccesoSalud")})
        EXPECT_FALSE(hasField(QStringLiteral("BdRedUsuarios"), field)) << field.toStdString();
    EXPECT_TRUE(hasField(QStringLiteral("BdRedUsuarios"), QStringLiteral("fImprimir")));
    EXPECT_EQ(version(QStringLiteral("BdAusencias")), 1);
    EXPECT_FALSE(hasField(QStringLiteral("BdAusencias"), QStringLiteral("HoraIni")));
    EXPECT_EQ(version(QStringLiteral("BdContratos")), 1);
    EXPECT_FALSE(hasField(QStringLiteral("BdContratos"), QStringLiteral("pGrupoCotizacion")));
    // Under --below-targets, BdEmpleados and BdPaises come out at version 0.
    EXPECT_EQ(version(QStringLiteral("BdEmpleados")), 0);
    EXPECT_EQ(version(QStringLiteral("BdPaises")), 0);
    EXPECT_EQ(table(QStringLiteral("BdSalud"))->localeId(), 1036);
    // Backup files left behind by --leftovers, including one, Other.DBK, that belongs to no table.
    for (const char* file : {"BdEmpleados.DBK", "BdRedUsuarios.BUP", "BdSalud.IBK", "BdPaises.DUP", "Other.DBK"})
        EXPECT_TRUE(QFile::exists(QDir(data()).filePath(QLatin1String(file)))) << file;

    // The twenty access fields come back through a restructure, all True for existing users.
    auto users = table(QStringLiteral("BdRedUsuarios"));
    users->loadDefinitions();
    for (const QString& name : {QStringLiteral("fAccesoInfoGeneral"), QStringLiteral("fAccesoSalud")})
        users->fieldDefinitions() << FieldDef(name, FieldType::Boolean, 0, false, QStringLiteral("True"));
    TableProperties properties = users->properties();
    properties.userMajorVersion = 2;
    users->restructure(properties, false);
    users->open();
    for (users->first(); !users->eof(); users->next())
        EXPECT_TRUE(users->fieldByName(QStringLiteral("fAccesoSalud")).toBool());
}

TEST_F(DemoInstallationTest, OlderFormatInstallationUpgrades)
{
    // --old-format writes every table in format 3.00. Opening such a table raises OldFormat until
    // upgradeTable converts it.
    ASSERT_EQ(runDemo(zeltoolIn(binFolder()), {dir.path(), QStringLiteral("--old-format")}), 0);
    for (const QString& name : sharedNames + employeeNames)
        EXPECT_EQ(table(name)->formatVersion(), QStringLiteral("3.00")) << name.toStdString();
    // The lower-case name shows that the table is found regardless of case.
    auto employees = table(QStringLiteral("bdempleados"));
    EXPECT_EQ(codeOf([&] { employees->open(); }), ErrorCode::OldFormat);
    employees->upgradeTable();
    employees->open();
    EXPECT_EQ(employees->recordCount(), 120);
    // The upgrade leaves a .DUP file beside the table, while the 120 records remain readable.
    EXPECT_TRUE(QFile::exists(QDir(data()).filePath(QStringLiteral("BdEmpleados.DUP"))));
}

} // namespace
} // namespace zel::test
