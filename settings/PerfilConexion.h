#pragma once
// The connection profile: remote-session settings of the administration
// session, kept in the section "Admin Info" of <folder>/<program name>.ini.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct tPerfilConexion {
    QString RemoteHost;
    QString RemoteAddress = QStringLiteral("127.0.0.1");
    quint16 RemotePort = 12006;
    QString RemoteService;
    quint8 RemoteCompression = 0;
    bool RemoteTrace = false;
    bool RemotePing = false;
    quint16 RemotePingInterval = 60;
    quint16 RemoteTimeout = 300;

    bool operator==(const tPerfilConexion&) const = default;
};

// The profile file: carpeta (trimmed, with trailing separator) + trimmed
// nombreBase + ".ini".
QString Fichero_Perfil_Conexion(const QString& carpeta, const QString& nombreBase);
// Reads the profile; missing file or keys give the defaults. Texts are cut to
// 255 characters, numbers to the width of their field. Throws FileError when
// the file exists but cannot be read.
void Leer_Perfil_Conexion(const QString& carpeta, const QString& nombreBase, tPerfilConexion& perfil);
// Writes the nine keys, leaving the rest of the file as it was. Throws FileError.
void Guardar_Perfil_Conexion(const QString& carpeta, const QString& nombreBase, const tPerfilConexion& perfil);

// The keys of the servers the console has met, section "Server Keys" of the
// same file: one line per server, "address:port=public key in base64".
QByteArray Leer_Clave_Servidor(const QString& carpeta, const QString& nombreBase, const QString& servidor);
// Throws FileError.
void Guardar_Clave_Servidor(const QString& carpeta, const QString& nombreBase, const QString& servidor,
                            const QByteArray& clave);
// What a session's OnServerKey needs: the key recorded for the server, or on
// the first contact the key met, recorded for the next ones.
QByteArray Clave_Servidor_Esperada(const QString& carpeta, const QString& nombreBase, const QString& servidor,
                                   const QByteArray& clave);
