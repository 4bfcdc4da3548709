/*
 * Reads and writes the server's addresses and ports in its configuration file through IniFile,
 * creating the file with the values read when it was missing. Failures while reading are reported
 * and leave the defaults.
 */
#include "settings/IniServidor.h"

#include "core/DireccionesIP.h"
#include "core/ErrorReporter.h"
#include "core/IniFile.h"
#include "core/Rutas.h"
#include "settings/Comun.h"

namespace {

const QString kSeccionServidor = QStringLiteral("Server Parameters");
const QString kDireccionNormal = QStringLiteral("Server Address");
const QString kPuertoNormal = QStringLiteral("Server Port");
const QString kDireccionAdmin = QStringLiteral("Administration Address");
const QString kPuertoAdmin = QStringLiteral("Administration Port");
// Addresses read from the file are cut to this many characters.
constexpr int kLargoDireccion = 15;

// The value is read as text and parsed, so a missing key, an empty value or non-numeric text all
// give the default.
qint32 leerPuerto(const zel::IniFile& ini, const QString& clave, qint32 defecto)
{
    bool ok = false;
    const int puerto = zel::IniFile::parseInteger(ini.readString(kSeccionServidor, clave, QString()), &ok);
    return ok ? puerto : defecto;
}

} // namespace

void Direcciones_Por_Defecto(tDireccionesServidor& d)
{
    d = tDireccionesServidor();
}

QString Fichero_Ini_Servidor()
{
    return Combinar_Ruta(Carpeta_Servidor(), Ini_Servidor);
}

bool Leer_Ini_Servidor(tDireccionesServidor& d, const QString& fichero)
{
    // d starts from the defaults, so a field the file does not set still has a value.
    Direcciones_Por_Defecto(d);
    try {
        const zel::IniFile ini(fichero);
        d.Direccion_Normal = ini.readString(kSeccionServidor, kDireccionNormal, QString()).left(kLargoDireccion);
        d.Direccion_Admin = ini.readString(kSeccionServidor, kDireccionAdmin, QString()).left(kLargoDireccion);
        d.Puerto_Normal = leerPuerto(ini, kPuertoNormal, 12013);
        d.Puerto_Admin = leerPuerto(ini, kPuertoAdmin, 12014);
        // For a missing file, what was read is the default address and ports, which are then
        // written to create it.
        if (!ini.existed())
            Guardar_Ini_Servidor(d, fichero);
        return true;
    } catch (const std::exception& error) {
        zel::reportError(error, QStringLiteral("The server configuration could not be read"));
        // Reset again because d may already hold some values read from the file.
        Direcciones_Por_Defecto(d);
        return false;
    }
}

void Guardar_Ini_Servidor(const tDireccionesServidor& d, const QString& fichero)
{
    zel::IniFile ini(fichero);
    ini.writeString(kSeccionServidor, kDireccionNormal, QuitarCerosIP(d.Direccion_Normal));
    ini.writeString(kSeccionServidor, kDireccionAdmin, QuitarCerosIP(d.Direccion_Admin));
    ini.writeInteger(kSeccionServidor, kPuertoNormal, d.Puerto_Normal);
    ini.writeInteger(kSeccionServidor, kPuertoAdmin, d.Puerto_Admin);
    // Nothing reaches the disk until this call, after all four keys have been set.
    ini.save();
}

