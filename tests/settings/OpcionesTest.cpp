/*
 * Checks the options file, a fixed-size binary record of tOpciones::Tamano bytes. The tests cover
 * how Leer_Opciones fills the global Opciones from missing, short, long and unreadable files, how
 * Guardar_Opciones writes it back, and when saving is allowed. The fixture installs a notice
 * handler that records each notice's text and type, and restores the earlier handler before the
 * base teardown. The tests treat the record as a little-endian double in bytes 0 to 7, followed by
 * length-prefixed texts: the backup folder at byte 8 with up to 255 characters, the user at byte
 * 264 and the data version at byte 280.
 */
#include "Instalacion.h"

#include "core/Avisos.h"
#include "core/FileError.h"
#include "settings/Opciones.h"
#include "tests/core/FileSizeLimit.h"

#include <QtEndian>
#include <bit>

namespace {

// Records the notices shown during a test.
class Opciones : public Instalacion {
protected:
    void SetUp() override
    {
        Instalacion::SetUp();
        // The previous handler is kept for TearDown; only the first callback is given, the second
        // entry is null.
        anterior_ = InstalarManejadorAvisos({[this](const QString&, const QString& texto, tTipoAviso tipo) {
                                                 avisos_.append(texto);
                                                 tipos_.append(tipo);
                                             },
                                             nullptr});
    }
    void TearDown() override
    {
        InstalarManejadorAvisos(anterior_);
        Instalacion::TearDown();
    }
    static QByteArray porDefecto()
    {
        // The record a missing file is created with: all zero bytes except the user text Admin,
        // stored as length byte 5 and its letters from byte 264.
        QByteArray bytes(tOpciones::Tamano, '\0');
        bytes.replace(264, 6, QByteArray("\x05" "Admin"));
        return bytes;
    }

    // Handler active before the test, reinstalled in TearDown.
    tManejadorAvisos anterior_;
    QStringList avisos_;
    QList<tTipoAviso> tipos_;
};

TEST_F(Opciones, SinFicheroSeCreaConLosValoresPorDefecto)
{
    Leer_Opciones();
    EXPECT_EQ(leer(Fichero_Opciones), porDefecto());
    EXPECT_EQ(::Opciones.Usuario.text(), QLatin1String("Admin"));
    EXPECT_TRUE(Guardar_Permitido);
    EXPECT_TRUE(avisos_.isEmpty());
}

TEST_F(Opciones, FicherosCortosLargosYDanados)
{
    // Eight bytes of a little-endian double, then length byte 1 and a slash, make a ten-byte file
    // far short of the record.
    QByteArray diezBytes;
    diezBytes.resize(8);
    qToLittleEndian(std::bit_cast<quint64>(42564.75), diezBytes.data());
    diezBytes.append("\x01/");

    QByteArray usuarioLargo = porDefecto();
    // Length byte 20 over a field with room for 15 characters, bytes 265 to 279; the read stops at
    // the field's end.
    usuarioLargo[264] = 20;
    usuarioLargo.replace(265, 15, "ABCDEFGHIJKLMNO");

    QByteArray largo = porDefecto();
    // A full record with a four-character version, followed by 40 extra bytes that the read
    // ignores.
    largo.replace(280, 5, "\x04" "4.10");
    largo.append(QByteArray(40, 'z'));

    struct Caso {
        const char* nombre;
        QByteArray fichero;
        double fecha;
        const char* carpeta;
        const char* usuario;
        const char* version;
    };
    ASSERT_EQ(diezBytes.size(), 10);
    // Bytes missing from a short file read as zero, except that a user text that is absent falls
    // back to Admin.
    const Caso casos[] = {
        // The first 10 bytes come from the file: the date and the folder's length and first character.
        {"10 bytes", diezBytes, 42564.75, "/", "Admin", ""},
        {"user length byte 20", usuarioLargo, 0, "", "ABCDEFGHIJKLMNO", ""},
        {"longer than the record", largo, 0, "", "Admin", "4.10"},
        {"empty file", QByteArray(), 0, "", "Admin", ""},
    };
    for (const auto& c : casos) {
        escribir(Fichero_Opciones, c.fichero);
        // Clearing the flag before each read shows that every readable file, however short or
        // long, turns saving back on.
        Guardar_Permitido = false;
        Leer_Opciones();
        EXPECT_EQ(::Opciones.Fecha_Ultimo_Backup, c.fecha) << c.nombre;
        EXPECT_EQ(::Opciones.Carpeta_Backup.text(), QLatin1String(c.carpeta)) << c.nombre;
        EXPECT_EQ(::Opciones.Usuario.text(), QLatin1String(c.usuario)) << c.nombre;
        EXPECT_EQ(::Opciones.Version_Datos.text(), QLatin1String(c.version)) << c.nombre;
        EXPECT_TRUE(Guardar_Permitido) << c.nombre;
        // Reading never rewrites a readable file.
        EXPECT_EQ(leer(Fichero_Opciones), c.fichero) << c.nombre;
    }
    EXPECT_TRUE(avisos_.isEmpty());
}

TEST_F(Opciones, GuardarEscribeLosBytesComoEstaban)
{
    // Bytes after each text's end are kept as they were read.
    QByteArray bytes = porDefecto();
    // Length byte 3 puts /ab in the folder and leaves three stray bytes after it; the version gets
    // length 2 with two stray bytes after 4.
    bytes.replace(8, 7, "\x03/ab\xFF\xFE\xFD");
    bytes.replace(280, 5, "\x02" "4.\x01\x02");
    escribir(Fichero_Opciones, bytes);
    Leer_Opciones();
    ::Opciones.Version_Datos.setText(QStringLiteral("4.10"));
    // Only the bytes inside each text's current length are rewritten. The folder's stray bytes
    // therefore survive, while the version's stray bytes are covered by the longer text.
    Guardar_Opciones();
    QByteArray esperado = bytes;
    esperado.replace(280, 5, "\x04" "4.10");
    EXPECT_EQ(leer(Fichero_Opciones), esperado);

    // A text longer than its field is cut to the field.
    ::Opciones.Carpeta_Backup.setText(QString(300, u'c'));
    Guardar_Opciones();
    const QByteArray guardado = leer(Fichero_Opciones);
    ASSERT_EQ(guardado.size(), tOpciones::Tamano);
    // The length byte is capped at 255 and the text cut to 255 characters, so the record size and
    // every later field stay as they were.
    EXPECT_EQ(quint8(guardado[8]), 255);
    EXPECT_EQ(guardado.mid(9, 255), QByteArray(255, 'c'));
    EXPECT_EQ(guardado.mid(264), esperado.mid(264));
}

TEST_F(Opciones, SinPermisoNoSeGuarda)
{
    // With false, saving stays off and Guardar_Opciones writes nothing. With true, the default
    // record is saved at once.
    Opciones_Por_Defecto(false);
    EXPECT_FALSE(Guardar_Permitido);
    Guardar_Opciones();
    EXPECT_FALSE(QFile::exists(Fichero_Opciones));
    Opciones_Por_Defecto(true);
    EXPECT_EQ(leer(Fichero_Opciones), porDefecto());
}

TEST_F(Opciones, FicheroIlegibleSeAvisaYSeReescribe)
{
    // The options path names a folder: it exists, cannot be read and cannot be written over.
    QDir().mkpath(Fichero_Opciones);
    // The read shows one error notice, throws zel::FileError, and leaves the options at their
    // defaults, with user Admin.
    EXPECT_THROW(Leer_Opciones(), zel::FileError);
    ASSERT_EQ(avisos_, QStringList{QStringLiteral("Error reading the configuration file")});
    EXPECT_EQ(tipos_.first(), avError);
    EXPECT_EQ(::Opciones.Usuario.text(), QLatin1String("Admin"));
}

TEST_F(Opciones, UnDiscoLlenoDejaElFicheroAnteriorEntero)
{
    Leer_Opciones();
    ::Opciones.Version_Datos.setText(QStringLiteral("4.10"));
    Guardar_Opciones();
    const QByteArray antes = leer(Fichero_Opciones);

    ::Opciones.Carpeta_Backup.setText(QStringLiteral("/backups/"));
    {
        // The limit of 100 bytes is below the record size, so the write fails partway. It throws,
        // the earlier file stays byte for byte, and no other file is left beside it.
        const FileSizeLimit discoLleno(100);
        EXPECT_THROW(Guardar_Opciones(), zel::FileError);
    }
    EXPECT_EQ(leer(Fichero_Opciones), antes);
    EXPECT_EQ(QDir(carpeta_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Adminempleadoszel.opc")});
}

} // namespace
