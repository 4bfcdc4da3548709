/*
 * Checks the server's ini file in the DbServer folder: where it lives, what a read yields from
 * existing, missing and broken files, and how a save merges into a file that holds other keys. The
 * fixture creates the DbServer folder after the base set-up and installs an error reporter that
 * collects messages. TearDown restores the earlier reporter before the base teardown runs. A
 * successful read fills in ports 12013 and 12014 with empty addresses wherever values are missing.
 * A failed read returns false, reports once and leaves ports 12005 and 12006.
 */
#include "Instalacion.h"

#include "core/ErrorReporter.h"
#include "core/FileError.h"
#include "settings/IniServidor.h"

namespace {

// Runs with a DbServer folder and records what reaches the error reporter.
class IniServidor : public Instalacion {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because Carpeta_Servidor depends on the executable path
        // it sets.
        Instalacion::SetUp();
        QDir().mkpath(Carpeta_Servidor());
        // The previous reporter is kept so that TearDown can put it back. The lambda captures
        // this, so it must not stay installed beyond the fixture.
        anterior_ = zel::installErrorReporter(
            [this](const std::exception&, const QString& mensaje) { informes_.append(mensaje); });
    }
    void TearDown() override
    {
        zel::installErrorReporter(anterior_);
        Instalacion::TearDown();
    }

    // Reporter that was active before this test, reinstalled in TearDown.
    zel::ErrorReporter anterior_;
    // Messages that reached the reporter during the test, in order; the exception argument is
    // ignored.
    QStringList informes_;
};

// Builds the expected value in its field order: normal address, normal port, administration
// address, administration port.
tDireccionesServidor direcciones(const char* normal, int puertoNormal, const char* admin, int puertoAdmin)
{
    return {QLatin1String(normal), puertoNormal, QLatin1String(admin), puertoAdmin};
}

TEST_F(IniServidor, FicheroEnLaCarpetaDelServidor)
{
    // The file name follows Ini_Servidor, so the local argument changes only the name inside the
    // same DbServer folder.
    EXPECT_EQ(Fichero_Ini_Servidor(), ruta(QStringLiteral("DbServer/Dbsrvr_ZELEmployeesMU_Eng.ini")));
    Inicializar_Comun({QStringLiteral("local")});
    EXPECT_EQ(Fichero_Ini_Servidor(), ruta(QStringLiteral("DbServer/Dbsrvr.ini")));
}

TEST_F(IniServidor, LecturaDeFicherosExistentes)
{
    struct Caso {
        const char* nombre;
        QByteArray contenido;
        tDireccionesServidor esperado;
    };
    // Section names match in any case. A port that is not a plain whole number falls back to its
    // default, an address is cut to 15 characters, and keys missing from the file get the
    // defaults.
    const Caso casos[] = {
        {"no section", "[Other]\r\nServer Port=1\r\n", direcciones("", 12013, "", 12014)},
        {"non-numeric ports",
         "[Server Parameters]\r\nServer Port=abc\r\nAdministration Port=12 006\r\n",
         direcciones("", 12013, "", 12014)},
        {"full",
         "[server parameters]\r\nServer Address=10.1.0.25\r\nServer Port=12005\r\n"
         "Administration Address=192.168.1.10\r\nAdministration Port=12006\r\n",
         direcciones("10.1.0.25", 12005, "192.168.1.10", 12006)},
        {"long address", "[Server Parameters]\r\nServer Address=1234567890123456789\r\n",
         direcciones("123456789012345", 12013, "", 12014)},
        {"empty file", "", direcciones("", 12013, "", 12014)},
    };
    for (const auto& c : casos) {
        escribir(Fichero_Ini_Servidor(), c.contenido);
        // Starting from non-default values shows that the read overwrites every field, not just
        // the keys present.
        tDireccionesServidor d = direcciones("x", 1, "y", 2);
        EXPECT_TRUE(Leer_Ini_Servidor(d)) << c.nombre;
        EXPECT_EQ(d, c.esperado) << c.nombre;
        // An existing file is never rewritten by reading it.
        EXPECT_EQ(leer(Fichero_Ini_Servidor()), c.contenido) << c.nombre;
    }
    // None of these files counts as a failure, so nothing reaches the reporter.
    EXPECT_TRUE(informes_.isEmpty());
}

TEST_F(IniServidor, SinFicheroSeCrea)
{
    tDireccionesServidor d;
    EXPECT_TRUE(Leer_Ini_Servidor(d));
    EXPECT_EQ(d, direcciones("", 12013, "", 12014));
    // A missing file is written with one section, keys in this order, CRLF line ends, empty
    // addresses and the default ports, and the read still returns true with no report.
    EXPECT_EQ(leer(Fichero_Ini_Servidor()), QByteArray("[Server Parameters]\r\n"
                                                       "Server Address=\r\n"
                                                       "Administration Address=\r\n"
                                                       "Server Port=12013\r\n"
                                                       "Administration Port=12014\r\n"));
    EXPECT_TRUE(informes_.isEmpty());
}

TEST_F(IniServidor, FallosSeInformanYDanLosValoresDeReinicio)
{
    struct Caso {
        const char* nombre;
        void (*preparar)(const QString& fichero);
    };
    const Caso casos[] = {
        // The file's path names a folder: it exists and cannot be read.
        {"unreadable", [](const QString& fichero) { QDir().mkpath(fichero); }},
        // No server folder: the missing file cannot be created.
        {"no server folder", [](const QString& fichero) { QDir(QFileInfo(fichero).path()).removeRecursively(); }},
    };
    for (const auto& c : casos) {
        // Clearing the list for each case lets each check expect exactly one report.
        informes_.clear();
        c.preparar(Fichero_Ini_Servidor());
        tDireccionesServidor d = direcciones("x", 1, "y", 2);
        EXPECT_FALSE(Leer_Ini_Servidor(d)) << c.nombre;
        EXPECT_EQ(d, direcciones("", 12005, "", 12006)) << c.nombre;
        EXPECT_EQ(informes_, QStringList{QStringLiteral("The server configuration could not be read")}) << c.nombre;
        // The server folder is rebuilt so the next case starts from a present, empty folder.
        QDir(Carpeta_Servidor()).removeRecursively();
        QDir().mkpath(Carpeta_Servidor());
    }
}

TEST_F(IniServidor, GuardarQuitaCerosYConservaLoDemas)
{
    escribir(Fichero_Ini_Servidor(), "[Server Parameters]\r\nServer Port=12013\r\nMax Connections=50\r\n"
                                     "[Sessions]\r\nTimeout=180\r\n");
    // Each dotted part of an address is saved without leading zeros, so a part written as 010 is
    // saved as 10 and 001 as 1.
    Guardar_Ini_Servidor(direcciones("010.001.000.025", 12005, "192.168.001.010", 12006));
    // Existing keys are updated where they stand, unknown keys and other sections are kept, and
    // keys the file lacked are appended at the end of their section.
    EXPECT_EQ(leer(Fichero_Ini_Servidor()), QByteArray("[Server Parameters]\r\n"
                                                       "Server Port=12005\r\n"
                                                       "Max Connections=50\r\n"
                                                       "Server Address=10.1.0.25\r\n"
                                                       "Administration Address=192.168.1.10\r\n"
                                                       "Administration Port=12006\r\n"
                                                       "[Sessions]\r\nTimeout=180\r\n"));
    tDireccionesServidor d;
    ASSERT_TRUE(Leer_Ini_Servidor(d));
    EXPECT_EQ(d, direcciones("10.1.0.25", 12005, "192.168.1.10", 12006));
}

TEST(DireccionesServidor, ValoresDeReinicio)
{
    tDireccionesServidor d{QStringLiteral("1.2.3.4"), 1, QStringLiteral("5.6.7.8"), 2};
    // The reset leaves empty addresses and ports 12005 and 12006, which differ from the 12013 and
    // 12014 that a successful read fills in.
    Direcciones_Por_Defecto(d);
    EXPECT_EQ(d, (tDireccionesServidor{QString(), 12005, QString(), 12006}));
}

} // namespace
