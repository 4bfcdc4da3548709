/*
 * Tests the folder helpers ListarFicheros, BorrarFicheros, CopiarFicheros, zel::findIgnoringCase
 * and zel::matchesMask against a fresh temporary "Datos" folder built by the fixture for each
 * test. Every file's content is its own name, so a copy or a survivor can be identified just by
 * reading it back. Masks are expected to match names ignoring ASCII case, with Windows wildcard
 * rules. The disk-full case uses FileSizeLimit to make the copy's writes fail part-way and then
 * checks that the destination is untouched.
 */
#include "core/Ficheros.h"
#include "tests/core/FileSizeLimit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A failing ASSERT_TRUE in a void helper returns from the helper only, so the calling test goes
// on. The write result itself is not checked.
void escribir(const QString& ruta, const QByteArray& contenido)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    f.write(contenido);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the list by value and sorts the copy, so comparisons ignore the order in which the folder
// was listed.
QStringList ordenada(QStringList lista)
{
    lista.sort();
    return lista;
}

// A data folder with table files in several cases, a hidden file, a file
// without extension and a sub-folder.
class Ficheros : public ::testing::Test {
protected:
    // mkpath creates both "Datos" and "Datos/sub" in one call. Each file is written with its own
    // name as contents, for example "bd2.dat" holds the bytes "bd2.dat".
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        datos_ = tmp_.filePath(QStringLiteral("Datos"));
        QDir().mkpath(datos_ + QStringLiteral("/sub"));
        for (const char* nombre : {"BD1.DAT", "bd2.dat", "Bd3.DBK", "readme.txt", "noext", ".hidden"})
            escribir(datos_ + u'/' + QLatin1String(nombre), QByteArray(nombre));
        escribir(datos_ + QStringLiteral("/sub/inner.dat"), "inner");
    }
    // Joins a folder and a name with '/'. It also builds masks, which the helpers under test
    // receive as a folder plus a pattern in one string.
    QString en(const QString& carpeta, const char* nombre) const { return carpeta + u'/' + QLatin1String(nombre); }

    // QTemporaryDir removes itself and everything in it when the fixture is destroyed, so no test
    // sees another test's files.
    QTemporaryDir tmp_;
    QString datos_;
};

TEST_F(Ficheros, ListarFicherosPorMascara)
{
    struct Caso {
        const char* mascara;
        bool conExtension;
        bool incluirCarpetas;
        QStringList esperado;
    };
    // Every top-level file, including the hidden one and the one without an extension. "sub" is
    // absent because folders are listed only on request.
    const QStringList todos = {QStringLiteral(".hidden"), QStringLiteral("BD1.DAT"), QStringLiteral("Bd3.DBK"),
                               QStringLiteral("bd2.dat"), QStringLiteral("noext"), QStringLiteral("readme.txt")};
    // Expected behaviour: upper- and lower-case spellings match the same files; "*.DAT" with
    // conExtension false yields bare names such as "BD1"; "*.*" also matches "noext"; asking for
    // folders adds ".", ".." and "sub"; "*." matches only names without an extension; an empty
    // mask matches nothing.
    const Caso casos[] = {
        {"BD*.DAT", true, false, {QStringLiteral("BD1.DAT"), QStringLiteral("bd2.dat")}},
        {"Bd*.DBK", true, false, {QStringLiteral("Bd3.DBK")}},
        {"bd?.dat", true, false, {QStringLiteral("BD1.DAT"), QStringLiteral("bd2.dat")}},
        {"*.DAT", false, false, {QStringLiteral("BD1"), QStringLiteral("bd2")}},
        {"*.*", true, false, todos},
        {"*", true, false, todos},
        {"*.*", true, true,
         todos + QStringList{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("sub")}},
        {"noext.*", true, false, {QStringLiteral("noext")}},
        {"*.", true, false, {QStringLiteral("noext")}},
        {"*.zip", true, false, {}},
        {"", true, false, {}},
    };
    for (const auto& c : casos) {
        QStringList lista;
        // The third argument is false here and the results are bare names. The next test passes
        // true and gets full paths.
        ListarFicheros(en(datos_, c.mascara), lista, false, c.conExtension, c.incluirCarpetas);
        // Streaming the mask after the assertion names the failing case in the test output.
        EXPECT_EQ(ordenada(lista), ordenada(c.esperado)) << c.mascara;
    }
}

TEST_F(Ficheros, ListarFicherosAnadeRutasCompletasSinVaciarLaLista)
{
    QStringList lista{QStringLiteral("previous")};
    // A lower-case mask finds the file stored as "BD1.DAT", and the full path keeps the spelling
    // on disk. The entry already in the list stays first, so results are appended rather than
    // replacing the list.
    ListarFicheros(en(datos_, "bd1.dat"), lista, true, true, false);
    EXPECT_EQ(lista, (QStringList{QStringLiteral("previous"), en(datos_, "BD1.DAT")}));

    // A relative pattern lists the current folder; it stays the current folder.
    const QString anterior = QDir::currentPath();
    // The current folder is process-wide state. It is restored before the first fatal assertion,
    // so a failure here cannot leave later tests running in "Datos".
    QDir::setCurrent(datos_);
    QStringList relativa;
    ListarFicheros(QStringLiteral("*.txt"), relativa, true, false, false);
    // Compared with the canonical form, so a temporary location reached through a symlink still
    // compares equal.
    EXPECT_EQ(QDir::currentPath(), QDir(datos_).canonicalPath());
    QDir::setCurrent(anterior);
    ASSERT_EQ(relativa.size(), 1);
    // With conExtension false, the full path ends in "readme" without ".txt".
    EXPECT_TRUE(relativa.first().endsWith(QLatin1String("/Datos/readme"))) << relativa.first().toStdString();

    QStringList ninguna;
    // A folder that does not exist yields an empty list rather than an error.
    ListarFicheros(en(datos_, "missing/*.*"), ninguna, true, true, true);
    EXPECT_TRUE(ninguna.isEmpty());
}

TEST_F(Ficheros, BorrarFicherosBorraSoloLosQueCoinciden)
{
    int mostrado = 0, quitado = 0;
    // The two callbacks only count calls, which checks that each delete shows and removes the busy
    // indicator.
    zel::setBusyIndicator([&] { ++mostrado; }, [&] { ++quitado; });

    EXPECT_TRUE(BorrarFicheros(datos_, QStringLiteral("BD*.DAT")));
    EXPECT_FALSE(QFile::exists(en(datos_, "BD1.DAT")));
    EXPECT_FALSE(QFile::exists(en(datos_, "bd2.dat")));
    EXPECT_TRUE(QFile::exists(en(datos_, "Bd3.DBK")));
    // Two files were deleted but the indicator was shown only once, so it brackets the whole call
    // rather than each file.
    EXPECT_EQ(mostrado, 1);
    EXPECT_EQ(quitado, 1);

    // Everything but the sub-folder and what it holds.
    EXPECT_TRUE(BorrarFicheros(datos_, QStringLiteral("*.*")));
    // Hidden and NoDotAndDotDot make sure ".hidden" and "noext" were really deleted and not just
    // filtered out of the check. Only the sub-folder remains, because deletion does not recurse.
    EXPECT_EQ(QDir(datos_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sub")});
    EXPECT_TRUE(QFile::exists(en(datos_, "sub/inner.dat")));

    // Nothing to delete: nothing happens and nothing is shown.
    mostrado = quitado = 0;
    // A folder with nothing matching and a folder that does not exist both count as success.
    EXPECT_TRUE(BorrarFicheros(datos_, QStringLiteral("*.*")));
    EXPECT_TRUE(BorrarFicheros(en(datos_, "missing"), QStringLiteral("*.*")));
    EXPECT_EQ(mostrado, 0);
    EXPECT_EQ(quitado, 0);
    // Clears the callbacks, which capture this test's locals, so later code cannot call them after
    // the locals are gone.
    zel::setBusyIndicator(nullptr, nullptr);
}

TEST_F(Ficheros, CopiarFicherosReemplazaElMismoNombreSinMirarMayusculas)
{
    const QString destino = tmp_.filePath(QStringLiteral("Copia"));
    QDir().mkpath(destino);
    // The destination already holds "bd1.dat" in lower case, differently spelled from the source
    // "BD1.DAT".
    escribir(en(destino, "bd1.dat"), "old contents");
    // A fixed modification time on the source lets the test check that the copy carries that time
    // over.
    const QDateTime hora(QDate(2020, 5, 6), QTime(7, 8, 9));
    {
        QFile f(en(datos_, "BD1.DAT"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(hora, QFileDevice::FileModificationTime));
    }

    EXPECT_TRUE(CopiarFicheros(datos_, QStringLiteral("BD*.DAT"), destino));
    // The destination keeps its existing spelling "bd1.dat" and gets no second "BD1.DAT": the file
    // is replaced under its old name.
    EXPECT_EQ(ordenada(QDir(destino).entryList(QDir::Files | QDir::Hidden)),
              (QStringList{QStringLiteral("bd1.dat"), QStringLiteral("bd2.dat")}));
    EXPECT_EQ(leer(en(destino, "bd1.dat")), QByteArray("BD1.DAT"));
    EXPECT_EQ(QFileInfo(en(destino, "bd1.dat")).lastModified(), hora);
    // The originals stay.
    EXPECT_EQ(leer(en(datos_, "BD1.DAT")), QByteArray("BD1.DAT"));
}

TEST_F(Ficheros, CopiarFicherosCreaElDestino)
{
    const QString destino = tmp_.filePath(QStringLiteral("new/folder"));
    // Both missing levels, "new" and "folder", are created before copying.
    EXPECT_TRUE(CopiarFicheros(datos_, QStringLiteral("*.txt"), destino));
    EXPECT_EQ(leer(en(destino, "readme.txt")), QByteArray("readme.txt"));
    // Nothing matching: the destination is not even created.
    const QString otro = tmp_.filePath(QStringLiteral("other"));
    // No match returns true and never creates the destination folder.
    EXPECT_TRUE(CopiarFicheros(datos_, QStringLiteral("*.zip"), otro));
    EXPECT_FALSE(QFileInfo::exists(otro));
}

TEST_F(Ficheros, UnDiscoLlenoNoDejaCopiasAMedias)
{
    const QString destino = tmp_.filePath(QStringLiteral("Copia"));
    QDir().mkpath(destino);
    escribir(en(destino, "BD1.DAT"), "old");
    // 4096 bytes, larger than the 1000-byte limit set below, so the copy must fail part-way.
    escribir(en(datos_, "BD1.DAT"), QByteArray(4096, 'x'));
    {
        // The limit applies only inside this block. It is lifted before the checks and before the
        // temporary folder is cleaned up.
        const FileSizeLimit discoLleno(1000);
        EXPECT_FALSE(CopiarFicheros(datos_, QStringLiteral("BD1.DAT"), destino));
    }
    // The old destination contents survive, and the listing shows no partial or temporary file
    // left beside it.
    EXPECT_EQ(leer(en(destino, "BD1.DAT")), QByteArray("old"));
    EXPECT_EQ(QDir(destino).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("BD1.DAT")});
}

TEST_F(Ficheros, BuscarSinMirarMayusculas)
{
    // Returns the path with the spelling found on disk. It returns an empty QString when no file
    // matches or when the folder is missing.
    EXPECT_EQ(zel::findIgnoringCase(en(datos_, "BD1.DAT")), en(datos_, "BD1.DAT"));
    EXPECT_EQ(zel::findIgnoringCase(en(datos_, "bd1.dat")), en(datos_, "BD1.DAT"));
    EXPECT_EQ(zel::findIgnoringCase(en(datos_, "README.TXT")), en(datos_, "readme.txt"));
    EXPECT_EQ(zel::findIgnoringCase(en(datos_, "bd9.dat")), QString());
    EXPECT_EQ(zel::findIgnoringCase(en(datos_, "missing/bd1.dat")), QString());
}

TEST(Mascaras, ReglasDeWindows)
{
    struct Caso {
        const char* nombre;
        const char* mascara;
        bool coincide;
    };
    // Rules shown here: "*.*" matches a name without a dot; "*." rejects a name that has an
    // extension; "?" needs exactly one character; "*ab" must backtrack to match "aaab"; "file.*"
    // matches "file". Case folding covers ASCII only, so "Ábc" does not match "ábc".
    const Caso casos[] = {
        {"BD1.DAT", "bd*.dat", true},  {"BDX.DATA", "BD*.DAT", false}, {"abc", "*.*", true},
        {"a.b.c", "*.c", true},        {"a.b.c", "a*c", true},         {"ab", "a?", true},
        {"a", "a?", false},            {"Ábc", "ábc", false},          {"x.txt", "*.", false},
        {"BD1.DBK", "Bd*.DBK", true},  {"aaab", "*ab", true},          {"file", "file.*", true},
    };
    // fromUtf8 is needed so that the accented literals become the intended characters rather than
    // Latin-1 bytes.
    for (const auto& c : casos)
        EXPECT_EQ(zel::matchesMask(QString::fromUtf8(c.nombre), QString::fromUtf8(c.mascara)), c.coincide)
            << c.nombre << " ~ " << c.mascara;
}

} // namespace
