/*
 * Tests zel::IniFile on raw bytes written to "server.ini" in a fresh temporary folder. The file is
 * read when the object is constructed; the constructor throws FileError on a path that exists but
 * cannot be read. Lookups of sections and keys ignore case, and only the first of any duplicate
 * key or section is used. Edits change only the lines they touch, keep the file's line endings and
 * encoding, and reach the disk on save(). A failed save, such as a full disk, leaves the previous
 * file whole.
 */
#include "core/FileError.h"
#include "core/IniFile.h"
#include "tests/core/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kSeccion = QStringLiteral("Server Parameters");

class IniFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
    // Every test uses this one path inside its own temporary folder.
    QString ruta() const { return tmp_.filePath(QStringLiteral("server.ini")); }
    void escribir(const QByteArray& bytes)
    {
        QFile f(ruta());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray leer() const
    {
        QFile f(ruta());
        // Returns "<missing>" rather than empty bytes, so a file that does not exist cannot be
        // confused with an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir tmp_;
};

TEST_F(IniFile, LecturaSinMirarMayusculas)
{
    // The input covers: a comment line, a key before any section (ignored), spaces around keys and
    // values (trimmed), paired quotes (stripped) and an unpaired one (kept), an empty value, a
    // later duplicate key, and a second spelling of the same section whose keys are never read.
    escribir("; comment=not a key\r\n"
             "orphan=before any section\r\n"
             "[Server Parameters]\r\n"
             "  Server Address =  10.1.0.25  \r\n"
             "server port=12013\r\n"
             "Quoted=\"  spaced  \"\r\n"
             "Single='x'\r\n"
             "Half=\"open\r\n"
             "Empty=\r\n"
             "Server Port=99999\r\n"
             "[ SERVER parameters ]\r\n"
             "Other=second section\r\n"
             "[Next]\r\n"
             "Server Port=1\r\n");
    const zel::IniFile ini(ruta());
    // existed() reports that a file was found when the object was constructed.
    EXPECT_TRUE(ini.existed());
    struct Caso {
        const char* seccion;
        const char* clave;
        const char* esperado;
    };
    const Caso casos[] = {
        {"Server Parameters", "Server Address", "10.1.0.25"},
        {"server PARAMETERS", "SERVER ADDRESS", "10.1.0.25"},
        // The first of duplicate keys and sections wins.
        {"Server Parameters", "Server Port", "12013"},
        {"Server Parameters", "Other", "<default>"},
        {"Server Parameters", "Quoted", "  spaced  "},
        {"Server Parameters", "Single", "x"},
        {"Server Parameters", "Half", "\"open"},
        {"Server Parameters", "Empty", ""},
        {"Server Parameters", "comment", "<default>"},
        {"Next", "Server Port", "1"},
        {"Missing", "Server Port", "<default>"},
        {"", "orphan", "<default>"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ini.readString(QLatin1String(c.seccion), QLatin1String(c.clave), QStringLiteral("<default>")),
                  QLatin1String(c.esperado))
            << c.seccion << " / " << c.clave;
    // Each section is listed once, in its first spelling. The second " SERVER parameters " header
    // adds no entry.
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("Server Parameters"), QStringLiteral("Next")}));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("next"), QStringLiteral("server port")));
}

TEST_F(IniFile, EnterosYBooleanos)
{
    struct Caso {
        const char* valor;
        int entero;
        bool booleano;
    };
    // "$" and "0x" both mark hexadecimal; "$FFFFFFFF" wraps to -1; empty text, trailing junk and
    // values outside int give the default 77; the int limits themselves are accepted. Any non-zero
    // number reads as true and 0 as false; non-numbers give the default true. The minimum is
    // written as -2147483647 - 1 because 2147483648 is not an int literal.
    const Caso casos[] = {
        {"12", 12, true},          {" 12 ", 12, true},       {"-5", -5, true},  {"0", 0, false},
        {"$1F", 31, true},         {"0x10", 16, true},       {"$FFFFFFFF", -1, true},
        {"abc", 77, true},         {"", 77, true},           {"12abc", 77, true},
        {"99999999999", 77, true}, {"2147483647", 2147483647, true}, {"-2147483648", -2147483647 - 1, true},
        {"2147483648", 77, true},
    };
    for (const auto& c : casos) {
        // Each case rewrites the file and reads it with a new IniFile, so one case cannot leak
        // into the next.
        escribir(QByteArray("[S]\nK=") + c.valor + "\n");
        const zel::IniFile ini(ruta());
        EXPECT_EQ(ini.readInteger(QStringLiteral("S"), QStringLiteral("K"), 77), c.entero) << c.valor;
        EXPECT_EQ(ini.readBool(QStringLiteral("S"), QStringLiteral("K"), true), c.booleano) << c.valor;
    }
}

TEST_F(IniFile, EscribirDejaTodoLoDemasComoEstaba)
{
    // CRLF lines, a Windows-1252 "ó", comments and a key the console never writes.
    escribir("; C\xF3" "digo\r\n"
             "[Server Parameters]\r\n"
             "Server Address=10.1.0.25\r\n"
             "  Server Port = 12013  ; note\r\n"
             "Max Connections=50\r\n"
             "\r\n"
             "[Other]\r\n"
             "key=value\r\n");
    zel::IniFile ini(ruta());
    // The key is found ignoring case, and its whole line is rewritten in the new spelling. This
    // drops the indentation and the trailing "; note". A new key goes after the last key of its
    // section, before the blank line. A new section goes at the end of the file. The non-ASCII
    // value is saved in the same single-byte encoding as the comment line.
    ini.writeString(kSeccion, QStringLiteral("SERVER PORT"), QStringLiteral("12015"));
    ini.writeString(kSeccion, QStringLiteral("Administration Port"), QStringLiteral("12016"));
    ini.writeString(QStringLiteral("New"), QStringLiteral("A"), QStringLiteral("C\u00F3d"));
    EXPECT_TRUE(ini.isModified());
    ini.save();
    EXPECT_EQ(leer(), QByteArray("; C\xF3" "digo\r\n"
                                 "[Server Parameters]\r\n"
                                 "Server Address=10.1.0.25\r\n"
                                 "SERVER PORT=12015\r\n"
                                 "Max Connections=50\r\n"
                                 "Administration Port=12016\r\n"
                                 "\r\n"
                                 "[Other]\r\n"
                                 "key=value\r\n"
                                 "[New]\r\n"
                                 "A=C\xF3" "d\r\n"));
}

TEST_F(IniFile, EscribirLoMismoNoLoModifica)
{
    escribir("[A]\r\nx=1\r\n  y = 2\r\n");
    zel::IniFile ini(ruta());
    // The value is already stored as "x=1", so nothing changes and the file is not marked
    // modified.
    ini.writeInteger(QStringLiteral("A"), QStringLiteral("x"), 1);
    EXPECT_FALSE(ini.isModified());
    // The same value in another spelling is rewritten in the program's.
    ini.writeInteger(QStringLiteral("A"), QStringLiteral("y"), 2);
    EXPECT_TRUE(ini.isModified());
}

TEST_F(IniFile, FicheroSinSaltoFinalYSaltosUnix)
{
    // Unix line endings and no newline after the last line.
    escribir("[A]\nx=1");
    zel::IniFile ini(ruta());
    // "a" finds section [A]. Appending "y=2" first ends the unterminated "x=1" line. New lines use
    // the file's "\n", and booleans are written as "1".
    ini.writeInteger(QStringLiteral("a"), QStringLiteral("y"), 2);
    ini.writeBool(QStringLiteral("B"), QStringLiteral("z"), true);
    // A value cannot break the file into more lines.
    ini.writeString(QStringLiteral("B"), QStringLiteral("text"), QStringLiteral("one\r\ntwo"));
    ini.save();
    EXPECT_EQ(leer(), QByteArray("[A]\nx=1\ny=2\n[B]\nz=1\ntext=one  two\n"));
}

TEST_F(IniFile, BorrarClavesYSecciones)
{
    escribir("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n");
    zel::IniFile ini(ruta());
    // Key names ignore case when deleting, and deleting a key that does not exist changes nothing.
    ini.deleteKey(QStringLiteral("A"), QStringLiteral("X"));
    ini.deleteKey(QStringLiteral("A"), QStringLiteral("missing"));
    EXPECT_EQ(ini.toBytes(), QByteArray("[A]\r\ny=2\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n"));
    // Every section whose name matches ignoring case is removed, so "a" takes away both [A] and
    // [a] and leaves only [B].
    ini.eraseSection(QStringLiteral("a"));
    EXPECT_EQ(ini.toBytes(), QByteArray("[B]\r\nz=3\r\n"));
    EXPECT_EQ(ini.keys(QStringLiteral("b")), QStringList{QStringLiteral("z")});
}

// A missing file reads as empty and returns defaults. Saving creates it with CRLF endings, and
// existed() then turns true.
TEST_F(IniFile, FicheroQueFaltaSeLeeVacioYSeCreaAlGuardar)
{
    zel::IniFile ini(ruta());
    EXPECT_FALSE(ini.existed());
    EXPECT_EQ(ini.readInteger(kSeccion, QStringLiteral("Server Port"), 12013), 12013);
    ini.writeInteger(kSeccion, QStringLiteral("Server Port"), 12013);
    ini.save();
    EXPECT_TRUE(ini.existed());
    EXPECT_EQ(leer(), QByteArray("[Server Parameters]\r\nServer Port=12013\r\n"));
}

TEST_F(IniFile, FallosDeLecturaYEscrituraSonErroresDeFichero)
{
    // The path names a folder: it exists but cannot be read.
    QDir().mkpath(ruta());
    // The braces build a temporary object, so the throw can only come from the constructor's read.
    EXPECT_THROW(zel::IniFile{ruta()}, zel::FileError);

    // A file in a folder that does not exist cannot be written.
    zel::IniFile ini(tmp_.filePath(QStringLiteral("missing/x.ini")));
    ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("V"));
    try {
        ini.save();
        FAIL() << "saved into a missing folder";
    } catch (const zel::FileError& e) {
        // The error message includes the path that could not be written.
        EXPECT_TRUE(e.message().contains(QLatin1String("missing/x.ini"))) << e.message().toStdString();
    }
}

TEST_F(IniFile, UnDiscoLlenoDejaElFicheroAnteriorEntero)
{
    const QByteArray antes = "[Server Parameters]\r\nServer Port=12013\r\n";
    escribir(antes);
    zel::IniFile ini(ruta());
    // 500 characters take the new contents well past the 64-byte limit set below, so the save
    // fails part-way.
    ini.writeString(QStringLiteral("Notes"), QStringLiteral("Text"), QString(500, u'n'));
    {
        const FileSizeLimit discoLleno(64);
        EXPECT_THROW(ini.save(), zel::FileError);
    }
    // The old bytes are intact, and no temporary file is left beside "server.ini".
    EXPECT_EQ(leer(), antes);
    EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("server.ini")});
}

} // namespace
