#pragma once
// The server addresses kept in the section "Server Parameters" of the database
// server's configuration file, which the server reads too.

#include <QString>

struct tDireccionesServidor {
    QString Direccion_Normal;  // up to 15 characters; empty: every address
    qint32 Puerto_Normal = 12005;
    QString Direccion_Admin;   // up to 15 characters; empty: every address
    qint32 Puerto_Admin = 12006;

    bool operator==(const tDireccionesServidor&) const = default;
};

// Empty addresses, ports 12005 and 12006.
void Direcciones_Por_Defecto(tDireccionesServidor& d);

// Combinar_Ruta(Carpeta_Servidor, Ini_Servidor).
QString Fichero_Ini_Servidor();

// Reads the four keys of fichero into d (12013 and 12014 for missing or
// non-numeric ports); a missing file is then created with what was read. On
// failure reports "The server configuration could not be read" through the
// error reporter, resets d to the defaults and returns false.
bool Leer_Ini_Servidor(tDireccionesServidor& d, const QString& fichero = Fichero_Ini_Servidor());
// Writes the four keys (addresses without leading zeros), leaving the rest of
// the file as it was. Throws FileError.
void Guardar_Ini_Servidor(const tDireccionesServidor& d, const QString& fichero = Fichero_Ini_Servidor());
