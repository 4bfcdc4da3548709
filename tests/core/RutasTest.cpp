/*
 * Tests the path helpers against a throwaway folder layout. The fixture makes a temporary folder
 * the current folder and creates its app and Backups sub-folders. It points the program's
 * executable path into app, so results can be compared with absolute paths built by ruta. TearDown
 * clears the executable path and restores the previous current folder, so each test starts from
 * the same state. Table-driven cases cover joining and normalising paths, the application folder
 * and program name, existence checks, choosing between two folders, and replacing an extension.
 */
#include "core/Programa.h"
#include "core/Rutas.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs each test in a fresh temporary folder as the current folder, with the
// executable pretended to live in its "app" sub-folder.
class Rutas : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        // The canonical form resolves links, so the paths built from raiz_ are comparable with the
        // current folder, which is set to the same text next.
        raiz_ = QDir(tmp_.path()).canonicalPath();
        anterior_ = QDir::currentPath();
        QDir::setCurrent(raiz_);
        QDir(raiz_).mkpath(QStringLiteral("app"));
        QDir(raiz_).mkpath(QStringLiteral("Backups"));
        zel::setExecutablePath(raiz_ + QStringLiteral("/app/AdminEmpleadosZel"));
    }
    void TearDown() override
    {
        // Cleared before tmp_ is destroyed with the fixture, so no later test sees an executable
        // path inside a folder that no longer exists.
        zel::setExecutablePath(QString());
        QDir::setCurrent(anterior_);
    }
    QString ruta(const char* relativa) const { return raiz_ + u'/' + QLatin1String(relativa); }

    QTemporaryDir tmp_;
    QString raiz_;
    QString anterior_;
};

TEST_F(Rutas, CombinarRuta)
{
    struct Caso {
        const char* carpeta;
        const char* nombre;
        QString esperado;
    };
    // Trailing and repeated separators collapse, dot segments resolve, surrounding spaces are
    // trimmed, and an empty name leaves a trailing separator. Two empty inputs give a null string
    // rather than the current folder.
    const Caso casos[] = {
        {"/data/", "/Sub/File.txt", QStringLiteral("/data/Sub/File.txt")},
        {"/data", "File.txt", QStringLiteral("/data/File.txt")},
        {"/data///", "File.txt", QStringLiteral("/data/File.txt")},
        {"/a/./b/../c", "d", QStringLiteral("/a/c/d")},
        {"/data", "", QStringLiteral("/data/")},
        {"  /data", "File.txt  ", QStringLiteral("/data/File.txt")},
        // Relative texts are expanded against the current folder.
        {"", "File.txt", ruta("File.txt")},
        {"rel", "sub//File.txt", ruta("rel/sub/File.txt")},
        // A leading double separator is a network path: nothing is collapsed.
        {"//Server/Share", "File.txt", QStringLiteral("//Server/Share/File.txt")},
        {"//Server//Share", "a//b", QStringLiteral("//Server//Share/a//b")},
        {"", "", QString()},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Combinar_Ruta(QLatin1String(c.carpeta), QLatin1String(c.nombre)), c.esperado)
            << c.carpeta << " + " << c.nombre;
}

TEST_F(Rutas, CarpetaAplicacionYNombrePrograma)
{
    EXPECT_EQ(Carpeta_Aplicacion(), ruta("app"));
    EXPECT_EQ(NombrePrograma(true), QLatin1String("AdminEmpleadosZel"));
    EXPECT_EQ(NombrePrograma(false), QLatin1String("AdminEmpleadosZel"));
    // With a second executable name, the flag decides whether the extension is kept: Programa.bin
    // with true, Programa with false.
    zel::setExecutablePath(ruta("app/Programa.bin"));
    EXPECT_EQ(NombrePrograma(true), QLatin1String("Programa.bin"));
    EXPECT_EQ(NombrePrograma(false), QLatin1String("Programa"));
}

TEST_F(Rutas, ExisteFichero)
{
    QFile fichero(ruta("Backups/a.bck"));
    ASSERT_TRUE(fichero.open(QIODevice::WriteOnly));
    fichero.close();
    // A symbolic link to a path that does not exist; the case table expects it to count as
    // existing.
    ASSERT_TRUE(QFile::link(ruta("nowhere"), ruta("dangling")));
    struct Caso {
        QString ruta;
        bool existe;
    };
    // Null and blank text are false. The bare name a.bck is false because the current folder is
    // raiz_, and the file was made only under Backups.
    const Caso casos[] = {
        {QString(), false},        {QStringLiteral("   "), false}, {ruta("Backups"), true},
        {ruta("Backups/a.bck"), true}, {ruta("Backups/b.bck"), false}, {ruta("dangling"), true},
        {QStringLiteral("a.bck"), false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Existe_Fichero(c.ruta), c.existe) << c.ruta.toStdString();
}

TEST_F(Rutas, ElegirCarpeta)
{
    QFile fichero(ruta("fichero"));
    ASSERT_TRUE(fichero.open(QIODevice::WriteOnly));
    fichero.close();
    struct Caso {
        QString primera;
        QString segunda;
        QString esperado;
    };
    // The first folder wins when, after trimming spaces, it exists as a folder; otherwise the
    // second wins. When neither qualifies, including when one is a plain file, the application
    // folder is used. Each expected result ends with a separator.
    const Caso casos[] = {
        {QStringLiteral("  "), ruta("Backups"), ruta("Backups/")},
        {ruta("Backups/"), ruta("app"), ruta("Backups/")},
        {QStringLiteral(" ") + ruta("Backups") + QStringLiteral(" "), QString(), ruta("Backups/")},
        {ruta("missing"), ruta("app"), ruta("app/")},
        {ruta("fichero"), ruta("Backups"), ruta("Backups/")},
        {ruta("missing"), ruta("also-missing"), ruta("app/")},
        {QString(), QString(), ruta("app/")},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Elegir_Carpeta(c.primera, c.segunda), c.esperado)
            << c.primera.toStdString() << " | " << c.segunda.toStdString();
}

TEST(RutasNombres, CambiarExtension)
{
    struct Caso {
        const char* ruta;
        const char* extension;
        const char* esperado;
    };
    const Caso casos[] = {
        {"AdminEmpleadosZel", ".opc", "AdminEmpleadosZel.opc"},
        {"Dbsrvr.exe", ".ini", "Dbsrvr.ini"},
        {"/a.b/Prog", ".ini", "/a.b/Prog.ini"},
        {"/a/Prog.tar.gz", "", "/a/Prog.tar"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(zel::replaceExtension(QLatin1String(c.ruta), QLatin1String(c.extension)), QLatin1String(c.esperado));
}

} // namespace
