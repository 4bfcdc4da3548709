// "zeltool check" on demo installations: the whole upgrade with every record
// kept, a failing change step put back, refusals (running server, no data).
#include "tests/server/ServerProcess.h"
#include "tests/structure/CarpetaDatos.h"

#include "engine/LegacyFormat.h"

#include <gtest/gtest.h>

using namespace zeltest;

namespace {

class CheckTool : public ::testing::Test {
protected:
    // Runs "zeltool demo" into this test's folder with --force plus the given options and requires
    // exit code 0, printing stderr otherwise. A failed ASSERT here only returns from demo, so the
    // calling test keeps running on whatever was built.
    void demo(const QStringList& opciones)
    {
        QString error;
        ASSERT_EQ(runZeltool(QStringList{QStringLiteral("demo"), raiz(), QStringLiteral("--force")} + opciones,
                             nullptr, &error, 120000),
                  0)
            << error.toStdString();
    }
    QString raiz() const { return carpeta.raiz.path(); }

    // Every table of the folder: record count and a digest of every field.
    std::map<QString, std::pair<int, QByteArray>> huellas()
    {
        std::map<QString, std::pair<int, QByteArray>> mapa;
        for (const QString& fichero : QDir(carpeta.datos()).entryList({QStringLiteral("*.dat")}, QDir::Files)) {
            const QString tabla = fichero.chopped(4);
            auto t = carpeta.abrir(tabla);
            t->loadDefinitions();
            mapa[tabla] = carpeta.huella(tabla, nombresCampos(t->fieldDefinitions()));
        }
        return mapa;
    }

    // Always passes --locale 1033, which is why every table is expected to end with localeId 1033.
    // The extra options are appended after it.
    int check(QString* out = nullptr, QString* err = nullptr, const QStringList& extra = {})
    {
        return runZeltool(QStringList{QStringLiteral("check"), raiz(), QStringLiteral("--locale"),
                                      QStringLiteral("1033")} + extra,
                          out, err, 120000);
    }

    tCarpetaDatos carpeta;
};

} // namespace

TEST_F(CheckTool, TodoSeActualizaSinPerderUnRegistro)
{
    demo({QStringLiteral("--foreign-locale"), QStringLiteral("--users-v1"), QStringLiteral("--below-targets"),
          QStringLiteral("--leftovers")});
    // Taken while every table is still in the current format; the legacy conversion below must
    // follow it.
    const auto antes = huellas();
    // The older format as well; records cannot be read in it, so it comes after the fingerprints.
    for (const QString& fichero : QDir(carpeta.datos()).entryList({QStringLiteral("*.dat")}, QDir::Files))
        zel::convertToLegacyFormat(carpeta.sesion, carpeta.fichero(fichero));

    QString out, err;
    // Exit code 0 is required; both streams are printed so a failure shows the tool's own report.
    ASSERT_EQ(check(&out, &err), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Check finished without errors")));
    EXPECT_TRUE(out.contains(QStringLiteral("shared tables: 1 behind their structure version, older format upgraded")))
        << out.toStdString();

    // Each table digested before the check must come back with the current format, locale 1033 and
    // identical records.
    for (const auto& [tabla, huella] : antes) {
        SCOPED_TRACE(tabla.toStdString());
        const zel::TableProperties p = carpeta.propiedades(tabla);
        EXPECT_EQ(p.formatVersion, zel::CurrentFormatVersion);
        EXPECT_EQ(p.localeId, 1033);
        // Same records, same values in every field they had.
        auto t = carpeta.abrir(tabla);
        t->loadDefinitions();
        QStringList previos;
        const QList<zel::FieldDef> ahora = t->fieldDefinitions();
        for (const zel::FieldDef& campo : ahora)
            previos << campo.name;
        // Fields the check added are not part of the old digest.
        for (const QString& nuevo : Campos_Acceso_Usuario() +
                                        QStringList{QStringLiteral("HoraIni"), QStringLiteral("HoraFin"),
                                                    QStringLiteral("pGrupoCotizacion")})
            if (tabla == QLatin1String("BdRedUsuarios") || tabla == QLatin1String("BdAusencias") ||
                tabla == QLatin1String("BdContratos"))
                previos.removeAll(nuevo);
        EXPECT_EQ(carpeta.huella(tabla, previos), huella);
    }
    // The three upgraded tables reach user version 2, while BdEmpleados stays at 1.
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdRedUsuarios")).userMajorVersion, 2);
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdAusencias")).userMajorVersion, 2);
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdContratos")).userMajorVersion, 2);
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdEmpleados")).userMajorVersion, 1);
    // Leftover engine copies in the data folder; the check removes them all except Other.DBK.
    const QStringList restos = QDir(carpeta.datos()).entryList(
        {QStringLiteral("*.BBK"), QStringLiteral("*.DBK"), QStringLiteral("*.IBK"), QStringLiteral("*.BUP"),
         QStringLiteral("*.IUP"), QStringLiteral("*.DUP")},
        QDir::Files);
    EXPECT_EQ(restos, QStringList{QStringLiteral("Other.DBK")});
    // The tool's Temp folder under the root must not remain after a successful run.
    EXPECT_FALSE(QFileInfo::exists(QDir(raiz()).filePath(QStringLiteral("Temp"))));
}

TEST_F(CheckTool, PasoFallidoDevuelveLaCarpetaYTerminaConError)
{
    // Restructuring BdAusencias with HoraIni already present makes its version step fail when it
    // tries to add the field.
    demo({QStringLiteral("--below-targets")});
    // BdAusencias says version 1 but already has HoraIni: the step cannot add it again.
    {
        auto t = carpeta.abrir(QStringLiteral("BdAusencias"));
        t->loadDefinitions();
        t->fieldDefinitions().append(zel::FieldDef(QStringLiteral("HoraIni"), zel::FieldType::Time));
        t->restructure(t->properties(), false);
    }
    // File-by-file snapshot taken after the damage, so "put back" means the folder returns to this
    // state, not to the demo's.
    const auto antes = carpeta.ficheros();
    QString out, err;
    // Exit code 1 means errors were found. In the tool's stderr the list lines are separated by
    // '\n'.
    EXPECT_EQ(check(&out, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Errors have been found while upgrading the following databases:\n\nBdAusencias\n\n")))
        << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("put back"))) << out.toStdString();
    // Byte-for-byte comparison of the data folder after the failed step was undone.
    EXPECT_EQ(carpeta.ficheros(), antes);
}

TEST_F(CheckTool, SeNiegaConElServidorEnMarchaOSinDatos)
{
    ServerProcess servidor;
    {
        QString error;
        // The demo is built in the server's own root, on its ports, with BdRedUsuarios at version
        // 1 so the check would have work to do.
        ASSERT_EQ(runZeltool({QStringLiteral("demo"), servidor.root(), QStringLiteral("--force"), QStringLiteral("--users-v1"),
                              QStringLiteral("--port"), QString::number(servidor.mainPort()),
                              QStringLiteral("--admin-port"), QString::number(servidor.adminPort())},
                             nullptr, &error, 120000),
                  0);
    }
    ASSERT_TRUE(servidor.start());
    QString out, err;
    // While the server runs, check must refuse with exit code 1 and say it "is running".
    EXPECT_EQ(runZeltool({QStringLiteral("check"), servidor.root()}, &out, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("is running"))) << err.toStdString();
    servidor.stop();
    // After the server stops, the table is read directly through a separate session holding the
    // tables password, to prove the refused check left BdRedUsuarios at version 1.
    tCarpetaDatos copia;
    copia.sesion.addPassword(zel::tablesPassword());
    zel::LocalTable t(copia.sesion);
    t.setDatabaseName(servidor.dataFolder());
    t.setTableName(QStringLiteral("BdRedUsuarios"));
    EXPECT_EQ(t.properties().userMajorVersion, 1);

    QTemporaryDir vacia;
    // A folder without a data folder is refused with exit code 1; calling check with no folder at
    // all gives exit code 2.
    EXPECT_EQ(runZeltool({QStringLiteral("check"), vacia.path()}, &out, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("no data folder")));
    EXPECT_EQ(runZeltool({QStringLiteral("check")}, &out, &err), 2);
}
