/*
 * Converts the options record to and from its fixed 285-byte layout, and loads and saves the
 * global Opciones. Saving is gated by Guardar_Permitido, which is false during start-up. A file
 * shorter than the record is laid over the defaults, and a read error rewrites the defaults.
 * Saving replaces the file atomically.
 */
#include "settings/Opciones.h"

#include "core/AtomicFile.h"
#include "core/Avisos.h"
#include "core/FileError.h"
#include "core/Rutas.h"
#include "settings/Comun.h"

#include <QFile>
#include <QtEndian>

#include <bit>
#include <cstring>

tOpciones Opciones;
bool Guardar_Permitido = false;

namespace {

// Field offsets: 8 after the 8-byte date, 264 = 8 + 256, 280 = 264 + 16.
constexpr int kFecha = 0;
constexpr int kCarpeta = 8;
constexpr int kUsuario = 264;
constexpr int kVersion = 280;

template <typename Campo>
void copiarA(QByteArray& destino, int desplazamiento, const Campo& campo)
{
    // Copies the field's whole byte form, bytes().size() bytes, at the given offset.
    std::memcpy(destino.data() + desplazamiento, campo.bytes().data(), campo.bytes().size());
}

template <typename Campo>
void copiarDe(const QByteArray& origen, int desplazamiento, Campo& campo)
{
    std::memcpy(campo.bytes().data(), origen.constData() + desplazamiento, campo.bytes().size());
}

} // namespace

// Fails to compile when a field size changes and the offsets no longer end exactly at 285.
static_assert(kVersion + zel::ShortString<4>::byteSize == tOpciones::Tamano);

QByteArray tOpciones::aBytes() const
{
    QByteArray bytes(Tamano, '\0');
    // The double's bits go out in little-endian order, so the file does not depend on the host's
    // byte order.
    qToLittleEndian(std::bit_cast<quint64>(Fecha_Ultimo_Backup), bytes.data() + kFecha);
    copiarA(bytes, kCarpeta, Carpeta_Backup);
    copiarA(bytes, kUsuario, Usuario);
    copiarA(bytes, kVersion, Version_Datos);
    return bytes;
}

tOpciones tOpciones::desdeBytes(QByteArrayView bytes, const tOpciones& base)
{
    // Starting from base's bytes lets a short input replace only its prefix; for example, 100
    // bytes give the file's date and the first 92 bytes of Carpeta_Backup, with the rest from
    // base.
    QByteArray todo = base.aBytes();
    std::memcpy(todo.data(), bytes.data(), std::size_t(std::min<qsizetype>(bytes.size(), Tamano)));
    tOpciones registro;
    registro.Fecha_Ultimo_Backup = std::bit_cast<double>(qFromLittleEndian<quint64>(todo.constData() + kFecha));
    copiarDe(todo, kCarpeta, registro.Carpeta_Backup);
    copiarDe(todo, kUsuario, registro.Usuario);
    copiarDe(todo, kVersion, registro.Version_Datos);
    return registro;
}

void Opciones_Por_Defecto(bool guardar)
{
    Opciones = tOpciones();
    Opciones.Usuario.setText(QStringLiteral("Admin"));
    if (guardar) {
        // Turned on before the call, since Guardar_Opciones does nothing while saving is off.
        Guardar_Permitido = true;
        Guardar_Opciones();
    }
}

void Leer_Opciones()
{
    if (!Existe_Fichero(Fichero_Opciones)) {
        Opciones_Por_Defecto(true);
    } else {
        // The defaults serve as the base that fills any bytes the file lacks.
        Opciones_Por_Defecto(false);
        QFile fichero(Fichero_Opciones);
        QByteArray bytes;
        bool leido = fichero.open(QIODevice::ReadOnly);
        if (leido) {
            bytes = fichero.read(tOpciones::Tamano);
            // read returns whatever data it got, so a failure is detected through error(); an
            // empty file keeps all the defaults and is not rewritten.
            leido = fichero.error() == QFileDevice::NoError;
            fichero.close();
        }
        if (leido) {
            Opciones = tOpciones::desdeBytes(bytes, Opciones);
        } else {
            MostrarAviso(QString(), QStringLiteral("Error reading the configuration file"), avError);
            Opciones_Por_Defecto(true);
        }
    }
    // Saving is allowed from here on, whichever path was taken.
    Guardar_Permitido = true;
}

void Guardar_Opciones()
{
    if (!Guardar_Permitido)
        return;
    zel::writeFileAtomically(Fichero_Opciones, Opciones.aBytes());
}
