/*
 * Stores the connection profile and the servers' known keys as two sections of one INI file,
 * chosen by folder and base name. Each function builds the path with Fichero_Perfil_Conexion and
 * opens its own IniFile, so no state is kept between calls and a read sees what the last save
 * wrote. Clave_Servidor_Esperada chains the key reader and writer, so a server's key is recorded
 * the first time it is met and required from then on.
 */
#include "settings/PerfilConexion.h"

#include "core/IniFile.h"
#include "core/Rutas.h"

namespace {

// These section and key names are the file format: renaming one makes existing files read back as
// defaults.
const QString kSeccionPerfil = QStringLiteral("Admin Info");
const QString kHost = QStringLiteral("Remote Host");
const QString kDireccion = QStringLiteral("Remote Address");
const QString kPuerto = QStringLiteral("Remote Port");
const QString kServicio = QStringLiteral("Remote Service");
const QString kCompresion = QStringLiteral("Remote Compression");
const QString kTraza = QStringLiteral("Remote Tracing");
const QString kPing = QStringLiteral("Remote Pinging");
const QString kIntervalo = QStringLiteral("Remote Ping Interval");
const QString kEspera = QStringLiteral("Remote Timeout");
// The limit applied to each text read from the profile.
constexpr int kLargoTexto = 255;
const QString kSeccionClaves = QStringLiteral("Server Keys");

} // namespace

QString Fichero_Perfil_Conexion(const QString& carpeta, const QString& nombreBase)
{
    // Both parts are trimmed first, so " cfg " and " admin " give "cfg/admin.ini".
    return zel::withTrailingSeparator(zel::trimBlanks(carpeta)) + zel::trimBlanks(nombreBase)
        + QStringLiteral(".ini");
}

void Leer_Perfil_Conexion(const QString& carpeta, const QString& nombreBase, tPerfilConexion& perfil)
{
    const zel::IniFile ini(Fichero_Perfil_Conexion(carpeta, nombreBase));
    // A default-constructed profile supplies each key's fallback, so the defaults live only in the
    // struct's member initialisers.
    const tPerfilConexion defecto;
    perfil.RemoteHost = ini.readString(kSeccionPerfil, kHost, defecto.RemoteHost).left(kLargoTexto);
    perfil.RemoteAddress = ini.readString(kSeccionPerfil, kDireccion, defecto.RemoteAddress).left(kLargoTexto);
    // The cast narrows without a range check: a stored port of 70000 becomes 70000 − 65536 = 4464.
    perfil.RemotePort = quint16(ini.readInteger(kSeccionPerfil, kPuerto, defecto.RemotePort));
    perfil.RemoteService = ini.readString(kSeccionPerfil, kServicio, defecto.RemoteService).left(kLargoTexto);
    perfil.RemoteCompression = quint8(ini.readInteger(kSeccionPerfil, kCompresion, defecto.RemoteCompression));
    perfil.RemoteTrace = ini.readBool(kSeccionPerfil, kTraza, defecto.RemoteTrace);
    perfil.RemotePing = ini.readBool(kSeccionPerfil, kPing, defecto.RemotePing);
    perfil.RemotePingInterval = quint16(ini.readInteger(kSeccionPerfil, kIntervalo, defecto.RemotePingInterval));
    perfil.RemoteTimeout = quint16(ini.readInteger(kSeccionPerfil, kEspera, defecto.RemoteTimeout));
}

void Guardar_Perfil_Conexion(const QString& carpeta, const QString& nombreBase, const tPerfilConexion& perfil)
{
    // Not const because the writes change the file in memory; only save() touches the disk.
    zel::IniFile ini(Fichero_Perfil_Conexion(carpeta, nombreBase));
    ini.writeString(kSeccionPerfil, kHost, perfil.RemoteHost);
    ini.writeString(kSeccionPerfil, kDireccion, perfil.RemoteAddress);
    ini.writeInteger(kSeccionPerfil, kPuerto, perfil.RemotePort);
    ini.writeString(kSeccionPerfil, kServicio, perfil.RemoteService);
    ini.writeInteger(kSeccionPerfil, kCompresion, perfil.RemoteCompression);
    ini.writeBool(kSeccionPerfil, kTraza, perfil.RemoteTrace);
    ini.writeBool(kSeccionPerfil, kPing, perfil.RemotePing);
    ini.writeInteger(kSeccionPerfil, kIntervalo, perfil.RemotePingInterval);
    ini.writeInteger(kSeccionPerfil, kEspera, perfil.RemoteTimeout);
    // Saved at every exit: an unchanged profile is not written again.
    if (ini.isModified())
        ini.save();
}

QByteArray Leer_Clave_Servidor(const QString& carpeta, const QString& nombreBase, const QString& servidor)
{
    const zel::IniFile ini(Fichero_Perfil_Conexion(carpeta, nombreBase));
    // A missing key gives an empty text and so an empty array, which Clave_Servidor_Esperada reads
    // as a server not met yet.
    return QByteArray::fromBase64(ini.readString(kSeccionClaves, servidor, {}).trimmed().toLatin1());
}

void Guardar_Clave_Servidor(const QString& carpeta, const QString& nombreBase, const QString& servidor,
                            const QByteArray& clave)
{
    zel::IniFile ini(Fichero_Perfil_Conexion(carpeta, nombreBase));
    // Base64 keeps arbitrary key bytes on one INI line.
    ini.writeString(kSeccionClaves, servidor, QString::fromLatin1(clave.toBase64()));
    // Saved unconditionally, unlike the profile.
    ini.save();
}

QByteArray Clave_Servidor_Esperada(const QString& carpeta, const QString& nombreBase, const QString& servidor,
                                   const QByteArray& clave)
{
    const QByteArray conocida = Leer_Clave_Servidor(carpeta, nombreBase, servidor);
    // A recorded key always wins, even when it differs from clave; the caller compares them.
    if (!conocida.isEmpty())
        return conocida;
    // On first contact the offered key is stored and returned as the expected one.
    Guardar_Clave_Servidor(carpeta, nombreBase, servidor, clave);
    return clave;
}
