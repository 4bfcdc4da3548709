#include "settings/PerfilConexion.h"

#include "core/IniFile.h"
#include "core/Rutas.h"

namespace {

const QString kSeccion = QStringLiteral("Admin Info");
const QString kHost = QStringLiteral("Remote Host");
const QString kDireccion = QStringLiteral("Remote Address");
const QString kPuerto = QStringLiteral("Remote Port");
const QString kServicio = QStringLiteral("Remote Service");
const QString kCompresion = QStringLiteral("Remote Compression");
const QString kTraza = QStringLiteral("Remote Tracing");
const QString kPing = QStringLiteral("Remote Pinging");
const QString kIntervalo = QStringLiteral("Remote Ping Interval");
const QString kEspera = QStringLiteral("Remote Timeout");
constexpr int kLargoTexto = 255;
const QString kSeccionClaves = QStringLiteral("Server Keys");

} // namespace

QString Fichero_Perfil_Conexion(const QString& carpeta, const QString& nombreBase)
{
    return zel::withTrailingSeparator(zel::trimBlanks(carpeta)) + zel::trimBlanks(nombreBase)
        + QStringLiteral(".ini");
}

void Leer_Perfil_Conexion(const QString& carpeta, const QString& nombreBase, tPerfilConexion& perfil)
{
    const zel::IniFile ini(Fichero_Perfil_Conexion(carpeta, nombreBase));
    const tPerfilConexion defecto;
    perfil.RemoteHost = ini.readString(kSeccion, kHost, defecto.RemoteHost).left(kLargoTexto);
    perfil.RemoteAddress = ini.readString(kSeccion, kDireccion, defecto.RemoteAddress).left(kLargoTexto);
    perfil.RemotePort = quint16(ini.readInteger(kSeccion, kPuerto, defecto.RemotePort));
    perfil.RemoteService = ini.readString(kSeccion, kServicio, defecto.RemoteService).left(kLargoTexto);
    perfil.RemoteCompression = quint8(ini.readInteger(kSeccion, kCompresion, defecto.RemoteCompression));
    perfil.RemoteTrace = ini.readBool(kSeccion, kTraza, defecto.RemoteTrace);
    perfil.RemotePing = ini.readBool(kSeccion, kPing, defecto.RemotePing);
    perfil.RemotePingInterval = quint16(ini.readInteger(kSeccion, kIntervalo, defecto.RemotePingInterval));
    perfil.RemoteTimeout = quint16(ini.readInteger(kSeccion, kEspera, defecto.RemoteTimeout));
}

void Guardar_Perfil_Conexion(const QString& carpeta, const QString& nombreBase, const tPerfilConexion& perfil)
{
    zel::IniFile ini(Fichero_Perfil_Conexion(carpeta, nombreBase));
    ini.writeString(kSeccion, kHost, perfil.RemoteHost);
    ini.writeString(kSeccion, kDireccion, perfil.RemoteAddress);
    ini.writeInteger(kSeccion, kPuerto, perfil.RemotePort);
    ini.writeString(kSeccion, kServicio, perfil.RemoteService);
    ini.writeInteger(kSeccion, kCompresion, perfil.RemoteCompression);
    ini.writeBool(kSeccion, kTraza, perfil.RemoteTrace);
    ini.writeBool(kSeccion, kPing, perfil.RemotePing);
    ini.writeInteger(kSeccion, kIntervalo, perfil.RemotePingInterval);
    ini.writeInteger(kSeccion, kEspera, perfil.RemoteTimeout);
    // Saved at every exit: an unchanged profile is not written again.
    if (ini.isModified())
        ini.save();
}

QByteArray Leer_Clave_Servidor(const QString& carpeta, const QString& nombreBase, const QString& servidor)
{
    const zel::IniFile ini(Fichero_Perfil_Conexion(carpeta, nombreBase));
    return QByteArray::fromBase64(ini.readString(kSeccionClaves, servidor, {}).trimmed().toLatin1());
}

void Guardar_Clave_Servidor(const QString& carpeta, const QString& nombreBase, const QString& servidor,
                            const QByteArray& clave)
{
    zel::IniFile ini(Fichero_Perfil_Conexion(carpeta, nombreBase));
    ini.writeString(kSeccionClaves, servidor, QString::fromLatin1(clave.toBase64()));
    ini.save();
}

QByteArray Clave_Servidor_Esperada(const QString& carpeta, const QString& nombreBase, const QString& servidor,
                                   const QByteArray& clave)
{
    const QByteArray conocida = Leer_Clave_Servidor(carpeta, nombreBase, servidor);
    if (!conocida.isEmpty())
        return conocida;
    Guardar_Clave_Servidor(carpeta, nombreBase, servidor, clave);
    return clave;
}
