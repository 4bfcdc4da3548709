/*
 * Checks the shared settings that Inicializar_Comun builds: the server file names chosen from the
 * command-line arguments, the folders and options file taken from the executable's path, the
 * first-run flag taken from whether the options file exists, and the handling of the temporary
 * folder. Each test starts on the Instalacion fixture, so Comun is already set up from no
 * arguments in a fresh folder, and Finalizar_Comun runs afterwards. Tests that call
 * Inicializar_Comun again overwrite that state in place.
 */
#include "Instalacion.h"

#include "core/Rutas.h"
#include "settings/ConstantesAdmin.h"
#include "settings/Opciones.h"

namespace {

using Comun = Instalacion;

// Only a first argument equal to local, in any case, selects the short server name. A longer word,
// a leading slash, a leading space or a later position all fall back to the long name, and any
// arguments after local are ignored.
TEST_F(Comun, NombresDelServidorSegunElArgumento)
{
    struct Caso {
        QStringList argumentos;
        const char* servidor;
        const char* ini;
    };
    const Caso casos[] = {
        {{}, "Dbsrvr_ZELEmployeesMU_Eng", "Dbsrvr_ZELEmployeesMU_Eng.ini"},
        {{QStringLiteral("local")}, "Dbsrvr", "Dbsrvr.ini"},
        {{QStringLiteral("LOCAL")}, "Dbsrvr", "Dbsrvr.ini"},
        {{QStringLiteral("Local")}, "Dbsrvr", "Dbsrvr.ini"},
        {{QStringLiteral("local"), QStringLiteral("more")}, "Dbsrvr", "Dbsrvr.ini"},
        {{QStringLiteral("local2")}, "Dbsrvr_ZELEmployeesMU_Eng", "Dbsrvr_ZELEmployeesMU_Eng.ini"},
        {{QStringLiteral("/local")}, "Dbsrvr_ZELEmployeesMU_Eng", "Dbsrvr_ZELEmployeesMU_Eng.ini"},
        {{QStringLiteral(" local")}, "Dbsrvr_ZELEmployeesMU_Eng", "Dbsrvr_ZELEmployeesMU_Eng.ini"},
        {{QStringLiteral("other"), QStringLiteral("local")}, "Dbsrvr_ZELEmployeesMU_Eng",
         "Dbsrvr_ZELEmployeesMU_Eng.ini"},
    };
    // Each case reinitialises the same globals with no Finalizar_Comun in between. The local2 case
    // after the local ones therefore also shows that a new initialisation replaces the names
    // instead of keeping the earlier ones. The joined arguments label any failure.
    for (const auto& c : casos) {
        Inicializar_Comun(c.argumentos);
        EXPECT_EQ(Fichero_Servidor, QLatin1String(c.servidor)) << c.argumentos.join(u' ').toStdString();
        EXPECT_EQ(Ini_Servidor, QLatin1String(c.ini)) << c.argumentos.join(u' ').toStdString();
    }
}

TEST_F(Comun, CarpetasYFicheroDeOpciones)
{
    EXPECT_EQ(Carpeta_Aplicacion(), carpeta_);
    EXPECT_EQ(Fichero_Opciones, ruta(QStringLiteral("Adminempleadoszel.opc")));
    EXPECT_EQ(Carpeta_Datos(), ruta(QStringLiteral("Datos")));
    EXPECT_EQ(Carpeta_Servidor(), ruta(QStringLiteral("DbServer")));
    EXPECT_EQ(Carpeta_Temporal(), ruta(QStringLiteral("Temp")));

    // Spanish capitals in the program's name are lowered too.
    zel::setExecutablePath(ruta(QStringLiteral("ÑANDÚ.bin")));
    // The options file name is the executable's base name without its extension, with every letter
    // after the first lowered. So ÑANDÚ.bin gives Ñandú.opc, and the fixture's AdminEmpleadosZel
    // gives Adminempleadoszel.opc.
    Inicializar_Comun({});
    EXPECT_EQ(Fichero_Opciones, ruta(QStringLiteral("Ñandú.opc")));

    // Finalizar_Comun clears all three names, so later code that has not reinitialised sees empty
    // strings.
    Finalizar_Comun();
    EXPECT_TRUE(Fichero_Opciones.isEmpty());
    EXPECT_TRUE(Fichero_Servidor.isEmpty());
    EXPECT_TRUE(Ini_Servidor.isEmpty());
}

TEST_F(Comun, PrimeraEjecucionSegunElFicheroDeOpciones)
{
    // Right after the fixture's initialisation no options file exists yet, so the run counts as a
    // first one and saving stays off until the options are read.
    EXPECT_TRUE(Primera_Ejecucion);
    EXPECT_FALSE(Guardar_Permitido);
    // Reading creates the file; this run still counts as the first.
    Leer_Opciones();
    EXPECT_TRUE(QFile::exists(Fichero_Opciones));
    EXPECT_TRUE(Primera_Ejecucion);

    // Both flags are set at initialisation: first run from whether the options file exists, and
    // saving is turned back off.
    Inicializar_Comun({});
    EXPECT_FALSE(Primera_Ejecucion);
    EXPECT_FALSE(Guardar_Permitido);

    QFile::remove(Fichero_Opciones);
    Inicializar_Comun({});
    EXPECT_TRUE(Primera_Ejecucion);
}

TEST_F(Comun, CarpetaTemporal)
{
    // Prepared when missing: created.
    Preparar_Carpeta_Temporal();
    ASSERT_TRUE(QDir(Carpeta_Temporal()).exists());

    // Prepared when present: emptied of files; sub-folders stay.
    escribir(ruta(QStringLiteral("Temp/a.dat")), "a");
    escribir(ruta(QStringLiteral("Temp/noext")), "b");
    QDir().mkpath(ruta(QStringLiteral("Temp/sub")));
    // Plain files go whether or not they have an extension, but directories are left, so only sub
    // remains.
    Preparar_Carpeta_Temporal();
    EXPECT_EQ(QDir(Carpeta_Temporal()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sub")});

    // A sub-folder keeps the folder from being removed, silently.
    Eliminar_Carpeta_Temporal();
    EXPECT_TRUE(QDir(Carpeta_Temporal()).exists());
    QDir().rmdir(ruta(QStringLiteral("Temp/sub")));
    escribir(ruta(QStringLiteral("Temp/b.dat")), "b");
    Eliminar_Carpeta_Temporal();
    // With no sub-folder left, the files and the folder itself are removed.
    EXPECT_FALSE(QFileInfo::exists(Carpeta_Temporal()));
    // Nothing to do when it is missing.
    Vaciar_Carpeta_Temporal();
    Eliminar_Carpeta_Temporal();
    EXPECT_FALSE(QFileInfo::exists(Carpeta_Temporal()));

    // The originals of an operation that has not finished stay with their journal.
    QDir().mkpath(Carpeta_Temporal());
    escribir(ruta(QStringLiteral("Temp/BdEmpleados.dat")), "original");
    escribir(ruta(QStringLiteral("Temp/.zel-journal")), "{}");
    // A journal file makes both preparing and removing leave every file in place, the hidden
    // journal included, along with the folder.
    Preparar_Carpeta_Temporal();
    Eliminar_Carpeta_Temporal();
    EXPECT_EQ(QDir(Carpeta_Temporal()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".zel-journal"), QStringLiteral("BdEmpleados.dat")}));
}

// Pins the title texts and the version date exactly, so a change to any of them must update this
// test.
TEST(Identidad, Textos)
{
    EXPECT_EQ(Titulo_Version(), QLatin1String("Administrator of ZEL Employees 4.10"));
    EXPECT_EQ(Titulo_Corto(), QLatin1String("Admin ZEL Employees"));
    EXPECT_EQ(Fecha_Version(), QDate(2016, 7, 13));
}

} // namespace
