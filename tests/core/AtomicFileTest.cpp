/*
 * Tests writing a file through a temporary that replaces the target only on commit: contents and
 * permissions across a symlink, dropping the change when commit is never called, failing writes
 * that keep the old file, a missing folder, and a closed file waiting for commit. Each test works
 * in a fresh temporary folder, and most end by listing that folder so that a leftover temporary
 * file shows up as an extra entry.
 */
#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "tests/core/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
    QString ruta(const char* nombre) const { return tmp_.filePath(QLatin1String(nombre)); }
    static QByteArray leer(const QString& ruta)
    {
        QFile f(ruta);
        // A file that cannot be opened reads as "<missing>", which no expected contents equal.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Hidden and system entries are listed too, so a leftover temporary file of any kind is seen.
    QStringList entradas() const { return QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System); }
    QTemporaryDir tmp_;
};

TEST_F(AtomicFile, ReemplazaConservandoPermisosYEnlaces)
{
    zel::writeFileAtomically(ruta("a.ini"), "first");
    ASSERT_TRUE(QFile::setPermissions(ruta("a.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::link(ruta("a.ini"), ruta("link.ini")));

    // Writing through the link replaces the target's contents while the link itself stays a
    // symbolic link.
    zel::writeFileAtomically(ruta("link.ini"), "second");
    EXPECT_EQ(leer(ruta("a.ini")), QByteArray("second"));
    EXPECT_TRUE(QFileInfo(ruta("link.ini")).isSymLink());
    // Owner, group and others: read and write for the owner only, as before.
    EXPECT_EQ(QFile::permissions(ruta("a.ini")) & QFileDevice::Permissions(0x7077), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(entradas(), (QStringList{QStringLiteral("a.ini"), QStringLiteral("link.ini")}));
}

TEST_F(AtomicFile, SinCommitNoCambiaNada)
{
    zel::writeFileAtomically(ruta("a.ini"), "old");
    {
        zel::AtomicFile f(ruta("a.ini"));
        // The AtomicFile goes out of scope without commit, which must throw the new contents away.
        f.write(QByteArray("new contents"));
    }
    EXPECT_EQ(leer(ruta("a.ini")), QByteArray("old"));
    EXPECT_EQ(entradas(), QStringList{QStringLiteral("a.ini")});
}

TEST_F(AtomicFile, UnDiscoLlenoDejaElFicheroAnterior)
{
    zel::writeFileAtomically(ruta("a.ini"), "old");
    {
        const FileSizeLimit discoLleno(100);
        // The limit object lives only inside these braces, so the checks after them run without
        // it.
        EXPECT_THROW(zel::writeFileAtomically(ruta("a.ini"), QByteArray(1000, 'n')), zel::FileError);
    }
    EXPECT_EQ(leer(ruta("a.ini")), QByteArray("old"));
    EXPECT_EQ(entradas(), QStringList{QStringLiteral("a.ini")});
}

TEST_F(AtomicFile, CarpetaQueFalta)
{
    try {
        zel::writeFileAtomically(ruta("missing/a.ini"), "x");
        // Reached only if the write does not throw.
        FAIL() << "wrote into a missing folder";
    } catch (const zel::FileError& e) {
        EXPECT_EQ(e.path(), ruta("missing/a.ini"));
        EXPECT_TRUE(e.message().startsWith(QLatin1String("Cannot write the file"))) << e.message().toStdString();
    }
}

} // namespace

TEST_F(AtomicFile, CerradoEsperaAlCommitOSeDescarta)
{
    zel::writeFileAtomically(ruta("a.bck"), "old");
    QString temporal;
    {
        zel::AtomicFile f(ruta("a.bck"));
        f.write(QByteArray("new"));
        f.startWriteback();
        // close comes before commit is decided; the file then refuses further writes with
        // FileError.
        f.close();
        temporal = f.temporaryPath();
        // Closed but not in place: the new contents wait in the temporary file.
        EXPECT_EQ(leer(temporal), QByteArray("new"));
        EXPECT_EQ(leer(ruta("a.bck")), QByteArray("old"));
        EXPECT_THROW(f.write(QByteArray("more")), zel::FileError);
    }
    // Destroying it uncommitted also deletes the waiting temporary file.
    EXPECT_FALSE(QFile::exists(temporal));
    EXPECT_EQ(leer(ruta("a.bck")), QByteArray("old"));

    zel::AtomicFile f(ruta("a.bck"));
    f.write(QByteArray("new"));
    f.close();
    // Here close then commit moves the new contents into place and leaves no temporary file beside
    // it.
    f.commit();
    EXPECT_EQ(leer(ruta("a.bck")), QByteArray("new"));
    EXPECT_EQ(entradas(), QStringList{QStringLiteral("a.bck")});
}
