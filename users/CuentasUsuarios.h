#pragma once
// The application's users as the console sees them: the shared tables
// BdRedUsuarios and BdRedPrivilegios, the rights summary and the server rights
// set of a user, and the user's mirror on the server (an account plus an
// authorisation on the application's database). No widgets: the command-line
// tool can link it.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>

namespace zel {
class Dataset;
class RemoteSession;
class RemoteTable;
} // namespace zel

// The server database of the shared tables.
inline constexpr const char* kBaseDatosUsuarios = "EmpleadosZELMU";
inline constexpr uint16_t kConexionesPorCuenta = 100;
// Sizes of the text fields of BdRedUsuarios.
inline constexpr int kLongitudUsuario = 15;
inline constexpr int kLongitudPassword = 15;
inline constexpr int kLongitudNombre = 50;
inline constexpr int kLongitudIp = 15;

// An area of employee information a user may see: its field, its display
// label and whether every user gets it when the areas are set as a group.
struct tAreaAcceso {
    const char* campo;
    const char* etiqueta;
    bool basica;
};
// The twenty areas, in field order.
const std::array<tAreaAcceso, 20>& AreasAcceso();

// The record rights of a user (or of a profile).
struct tDerechos {
    bool Admin = false;
    bool Crear = false;
    bool Modificar = false;
    bool Eliminar = false;
    bool BdsAux = false;
    bool Imprimir = false;

    // The five record rights of a trusted non-administrator.
    bool Todos() const { return Crear && Modificar && Eliminar && BdsAux && Imprimir; }
};

// The rights of the table's current record (a null flag counts as False).
tDerechos Derechos_Registro(const zel::Dataset& tabla);
// sDerechos: "Administrator (all rights granted)", "All rights granted" or
// "Read" followed by "-Create", "-Modify", "-Delete", "-Aux. DBs.", "-Print".
QString Resumen_Derechos(const tDerechos& derechos);
// The rights set of the user's authorisation: read always, insert, update and
// delete by the record rights, all seven bits for an administrator.
uint16_t Conjunto_Derechos(const tDerechos& derechos);

// An empty text when the name and password can become a server account; else
// the message that says why not (blank, longer than the field, or a character
// outside Windows-1252).
QString Validar_Credenciales(const QString& usuario, const QString& password);

// The names of the profiles by key, read once per data session.
class tNombresPerfiles {
public:
    // sPerfil of the profile with this key; empty when none. Reads the table
    // BdRedPrivilegios of the database on the session when the session is not
    // the one last read; a table that cannot be read gives empty names.
    QString Nombre(zel::RemoteSession& sesion, const QString& baseDatos, const QVariant& clave);
    void Olvidar() { sesion_ = 0; }

private:
    int32_t sesion_ = 0;
    QHash<qint64, QString> nombres_;
};

// Sets up the users table as the console opens it: index IdUsuario and the
// calculated fields sPrivilegios (the profile's name) and sDerechos (the
// rights summary). Call while the table is closed.
void Preparar_Tabla_Usuarios(zel::RemoteTable& usuarios, std::shared_ptr<tNombresPerfiles> perfiles);

// The number of stored users with fAdmin = True, through a private table on
// the users table's session; an unsaved edit is not counted. Errors propagate.
int Contar_Administradores(const zel::RemoteTable& usuarios);

// True when a stored record other than the one keyed excepto (its IdRegistro)
// has this user name, compared without regard to case; read through a private
// table on the users table's session. Errors propagate.
bool Usuario_Repetido(const zel::RemoteTable& usuarios, const QString& usuario, const QVariant& excepto = {});

// Writes the authorisation of the current user on the application's database
// with the user's rights set: added when alta, modified otherwise. Does nothing
// unless the administration session is active and the table open. Errors propagate.
void Asignar_Derechos_Usuario(zel::RemoteSession& admin, zel::Dataset& usuarios, bool alta);

// The server account of the current user (name, password, administrator flag,
// 100 connections) and its authorisation: each added when the server has none
// of that name, modified otherwise, so that a save the server refused half-way
// can be retried. When the account is the one the administration session is
// logged in with, the session takes the new password for its later logins.
// Errors propagate.
void Guardar_Cuenta_Servidor(zel::RemoteSession& admin, zel::Dataset& usuarios);

// Removes the authorisation and then the account of a user. Errors propagate.
void Eliminar_Cuenta_Servidor(zel::RemoteSession& admin, const QString& usuario);

// What a rebuild of the mirror did.
struct tResultadoSincronizacion {
    bool ejecutada = false;      // false: counts matched or other sessions were connected
    QStringList guardadas;       // accounts added or modified, in table order
    QStringList eliminadas;      // accounts without a record that were removed
    QStringList rechazadas;      // administrators without a password: their accounts left as they were
};

// Rebuilds the server's accounts and authorisations from the users table when
// their counts differ from the table's and the console's own data session is
// the only one on the normal port. The table counts each user name once
// (records that share a name share one account), and the account the
// administration session is logged in with, kept even without a record, is
// not counted against it. Administrators are written first, then the other
// users (each name once, from its first record), and only then are the
// accounts without a record removed, so an administrator account exists at
// every moment; the logged-in account and its authorisation are never
// removed. An administrator without a password is never written: its account
// stays as it was and its name is listed in rechazadas. A table without any
// administrator that can be written changes nothing and raises an error. A
// failure while writing a user ends the rebuild there with the error, before
// anything is removed; failures while removing are passed over.
tResultadoSincronizacion Sincronizar_Usuarios_Servidor(zel::RemoteSession& admin, zel::RemoteSession& datos,
                                                       zel::RemoteTable& usuarios);

// The notice that names the administrators a rebuild refused; empty when none.
QString Texto_Administradores_Rechazados(const QStringList& usuarios);
