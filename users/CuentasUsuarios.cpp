/*
 * Keeps the application's users table and the server's accounts in step. A record's flags are read
 * by Derechos_Registro, which feeds both the text summary in the calculated sDerechos field and
 * the numeric rights set sent to the server. Escribir_Cuenta is the one writer shared by a single
 * save and by the full rebuild; it chooses add or modify from whether the server already holds the
 * name. Duplicate and administrator checks open a private read-only table on the same session
 * instead of moving the caller's table. tNombresPerfiles caches profile names per session id, and
 * the calculated-field handler reaches it through a shared pointer.
 */
#include "users/CuentasUsuarios.h"

#include "core/Cp1252.h"
#include "engine/Dataset.h"
#include "engine/EngineError.h"
#include "engine/ErrorCodes.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"

#include <QVariant>

#include <stdexcept>

namespace {

// Built once from the header's constant, so every server call names the same database.
const QString kBaseDatos = QString::fromLatin1(kBaseDatosUsuarios);

bool Marcado(const zel::Dataset& tabla, const char* campo)
{
    // A null field converts to false, so an unset flag counts as not granted.
    return tabla.fieldByName(QLatin1String(campo)).toBool();
}

// The record of one name as the rebuild writes it.
struct tCuenta {
    QString usuario;
    QString password;
    tDerechos derechos;
};

// Server names are matched without regard to case, so "Maria" and "maria" count as one account
// everywhere in this file.
bool Contiene(const QStringList& nombres, const QString& nombre)
{
    return nombres.contains(nombre, Qt::CaseInsensitive);
}

// Keeps the administration session able to open the data session again when
// its own account got a new password.
void Seguir_Password(zel::RemoteSession& admin, const QString& usuario, const QString& password)
{
    // The session keeps its user and password so it can log in again later. Updating the stored
    // password right after the account is rewritten keeps it able to reconnect with the new one.
    if (usuario.compare(admin.RemoteUser, Qt::CaseInsensitive) == 0)
        admin.RemotePassword = password;
}

void Escribir_Cuenta(zel::RemoteSession& admin, const tCuenta& cuenta, bool existe, bool autorizada)
{
    // existe and autorizada come from lists read from the server, so a save that failed half-way
    // can be repeated. The account already written is then modified rather than added a second
    // time.
    if (existe)
        admin.ModifyRemoteUser(cuenta.usuario, cuenta.password, QString(), cuenta.derechos.Admin,
                               kConexionesPorCuenta);
    else
        admin.AddRemoteUser(cuenta.usuario, cuenta.password, QString(), cuenta.derechos.Admin, kConexionesPorCuenta);
    // Runs only after the account write succeeded; a throwing write leaves the session's stored
    // password unchanged.
    Seguir_Password(admin, cuenta.usuario, cuenta.password);
    const uint16_t derechos = Conjunto_Derechos(cuenta.derechos);
    // The authorisation is written after the account, since it names a user that must already
    // exist on the server.
    if (autorizada)
        admin.ModifyRemoteDatabaseUser(kBaseDatos, cuenta.usuario, derechos);
    else
        admin.AddRemoteDatabaseUser(kBaseDatos, cuenta.usuario, derechos);
}

} // namespace

const std::array<tAreaAcceso, 20>& AreasAcceso()
{
    // Built on first use and kept for the program's life. The third member marks the areas granted
    // when access is set as a group, for example Empleado and Titulaciones but not Salarios.
    static const std::array<tAreaAcceso, 20> areas = {{
        {"fAccesoInfoGeneral", "Empleado", true},
        {"fAccesoFamiliares", "Familiares", false},
        {"fAccesoHistorial", "Historial", false},
        {"fAccesoDocumentos", "Documentos", false},
        {"fAccesoMateriales", "Materiales", false},
        {"fAccesoTitulaciones", "Titulaciones", true},
        {"fAccesoCursos", "Cursos", true},
        {"fAccesoCertificados", "Certificados", true},
        {"fAccesoConocimientos", "Conocimientos", true},
        {"fAccesoExperiencia", "Experiencia", true},
        {"fAccesoContratos", "Contratos", false},
        {"fAccesoSalarios", "Salarios", false},
        {"fAccesoBeneficiosSociales", "Beneficios sociales", false},
        {"fAccesoAusencias", "Ausencias", true},
        {"fAccesoRetrasos", "Retrasos", true},
        {"fAccesoHorasExtras", "Horas extras", true},
        {"fAccesoFelicitaciones", "Felicitaciones", false},
        {"fAccesoAmonestaciones", "Amonestaciones", false},
        {"fAccesoSanciones", "Sanciones", false},
        {"fAccesoSalud", "Salud", false},
    }};
    return areas;
}

tDerechos Derechos_Registro(const zel::Dataset& tabla)
{
    tDerechos d;
    d.Admin = Marcado(tabla, "fAdmin");
    d.Crear = Marcado(tabla, "fCrear");
    d.Modificar = Marcado(tabla, "fModificar");
    d.Eliminar = Marcado(tabla, "fEliminar");
    d.BdsAux = Marcado(tabla, "fBdsAux");
    d.Imprimir = Marcado(tabla, "fImprimir");
    return d;
}

QString Resumen_Derechos(const tDerechos& d)
{
    if (d.Admin)
        return QStringLiteral("Administrator (all rights granted)");
    if (d.Todos())
        return QStringLiteral("All rights granted");
    QString texto = QStringLiteral("Read");
    const std::pair<bool, const char*> partes[] = {
        {d.Crear, "Create"}, {d.Modificar, "Modify"}, {d.Eliminar, "Delete"}, {d.BdsAux, "Aux. DBs."},
        {d.Imprimir, "Print"},
    };
    // Each granted right adds a hyphen and its word after "Read". For example, Crear and Imprimir
    // give "Read-Create-Print", and no rights give "Read" alone.
    for (const auto& [tiene, palabra] : partes) {
        if (!tiene)
            continue;
        if (!texto.isEmpty())
            texto += QLatin1Char('-');
        texto += QLatin1String(palabra);
    }
    return texto;
}

uint16_t Conjunto_Derechos(const tDerechos& d)
{
    // Bit 1, read, is always set. BdsAux and Imprimir do not change the set of a
    // non-administrator.
    uint16_t conjunto = 1;
    // An administrator gets 1|2|4|8|16|32|64 = 127. Crear with Eliminar gives 1|2|8 = 11.
    if (d.Admin)
        return conjunto | 2 | 4 | 8 | 16 | 32 | 64;
    if (d.Crear)
        conjunto |= 2;
    if (d.Modificar)
        conjunto |= 4;
    if (d.Eliminar)
        conjunto |= 8;
    return conjunto;
}

QString Validar_Credenciales(const QString& usuario, const QString& password)
{
    const std::tuple<const QString&, const char*, int> campos[] = {
        {usuario, "user name", kLongitudUsuario},
        {password, "password", kLongitudPassword},
    };
    // The user name is checked before the password, and the first rule that fails returns its
    // message.
    for (const auto& [texto, nombre, longitud] : campos) {
        const QString que = QLatin1String(nombre);
        // Blankness is judged on the trimmed text, but the length limit below counts the spaces
        // too. A 16-character name gives "The user name cannot be longer than 15 characters."
        if (texto.trimmed().isEmpty())
            return QStringLiteral("The %1 cannot be blank.").arg(que);
        if (texto.size() > longitud)
            return QStringLiteral("The %1 cannot be longer than %2 characters.").arg(que).arg(longitud);
        if (!zel::fitsCp1252(texto))
            return QStringLiteral("The %1 holds characters that the server cannot store; use letters, digits "
                                  "and the usual signs only.")
                .arg(que);
    }
    return QString();
}

QString tNombresPerfiles::Nombre(zel::RemoteSession& sesion, const QString& baseDatos, const QVariant& clave)
{
    // An invalid or null key yields an empty name without touching the cache or the server.
    if (!clave.isValid() || clave.isNull())
        return QString();
    // A zero cache id means nothing has been read yet, or Olvidar was called, so it always forces
    // a read. A different session id means a new login, whose profiles may differ.
    if (sesion_ != sesion.SessionId() || sesion_ == 0) {
        nombres_.clear();
        // The id is stored before the read. If the read fails, the empty cache is kept for this
        // session and not retried until the session changes or Olvidar is called.
        sesion_ = sesion.SessionId();
        try {
            zel::RemoteTable perfiles(sesion);
            perfiles.setDatabaseName(baseDatos);
            perfiles.setTableName(QStringLiteral("BdRedPrivilegios"));
            perfiles.setReadOnly(true);
            perfiles.open();
            for (perfiles.first(); !perfiles.eof(); perfiles.next())
                nombres_.insert(perfiles.fieldByName(QStringLiteral("IdRegistro")).toLongLong(),
                                perfiles.fieldByName(QStringLiteral("sPerfil")).toString());
            perfiles.close();
        } catch (const std::exception&) {
            // The page reports a profiles table that cannot be opened; the column stays empty.
            nombres_.clear();
        }
    }
    return nombres_.value(clave.toLongLong());
}

void Preparar_Tabla_Usuarios(zel::RemoteTable& usuarios, std::shared_ptr<tNombresPerfiles> perfiles)
{
    usuarios.setIndexName(QStringLiteral("IdUsuario"));
    // The checks let the function run again on the same table without adding the calculated fields
    // twice.
    if (!usuarios.hasField(QStringLiteral("sPrivilegios")))
        usuarios.addCalculatedField(zel::FieldDef(QStringLiteral("sPrivilegios"), zel::FieldType::String, 30));
    if (!usuarios.hasField(QStringLiteral("sDerechos")))
        usuarios.addCalculatedField(zel::FieldDef(QStringLiteral("sDerechos"), zel::FieldType::String, 100));
    // The lambda holds its own shared pointer, so the cache lives as long as the handler and is
    // shared with whoever passed it in.
    usuarios.setOnCalcFields([perfiles](zel::Dataset& tabla) {
        auto& remota = static_cast<zel::RemoteTable&>(tabla);
        tabla.setFieldValue(QStringLiteral("sPrivilegios"),
                            perfiles->Nombre(remota.session(), remota.databaseName(),
                                             tabla.fieldByName(QStringLiteral("pPrivilegios"))));
        tabla.setFieldValue(QStringLiteral("sDerechos"), Resumen_Derechos(Derechos_Registro(tabla)));
    });
}

bool Usuario_Repetido(const zel::RemoteTable& usuarios, const QString& usuario, const QVariant& excepto)
{
    // A separate table on the same session leaves the caller's table, which may be in the middle
    // of an edit, at its record.
    zel::RemoteTable todos(usuarios.session());
    todos.setDatabaseName(usuarios.databaseName());
    todos.setTableName(usuarios.tableName());
    todos.setReadOnly(true);
    todos.open();
    bool repetido = false;
    // The loop stops at the first match. A null excepto makes any record with the name count,
    // which suits a new record with no IdRegistro yet.
    for (todos.first(); !todos.eof() && !repetido; todos.next())
        repetido = todos.fieldByName(QStringLiteral("sUsuario")).toString().compare(usuario, Qt::CaseInsensitive) == 0
                   && (excepto.isNull() || todos.fieldByName(QStringLiteral("IdRegistro")) != excepto);
    todos.close();
    return repetido;
}

int Contar_Administradores(const zel::RemoteTable& usuarios)
{
    zel::RemoteTable administradores(usuarios.session());
    administradores.setDatabaseName(usuarios.databaseName());
    administradores.setTableName(usuarios.tableName());
    administradores.setReadOnly(true);
    // The filter runs on a private table, so recordCount sees only stored administrators and the
    // caller's table is not filtered.
    administradores.setFilter(QStringLiteral("fAdmin = True"));
    administradores.setFiltered(true);
    administradores.open();
    const int cuenta = administradores.recordCount();
    administradores.close();
    return cuenta;
}

void Asignar_Derechos_Usuario(zel::RemoteSession& admin, zel::Dataset& usuarios, bool alta)
{
    // Without an open administration session or table there is nothing to write to or read from,
    // so the call is quietly skipped.
    if (!admin.Active() || !usuarios.isActive())
        return;
    const QString usuario = usuarios.fieldByName(QStringLiteral("sUsuario")).toString();
    const uint16_t derechos = Conjunto_Derechos(Derechos_Registro(usuarios));
    if (alta)
        admin.AddRemoteDatabaseUser(kBaseDatos, usuario, derechos);
    else
        admin.ModifyRemoteDatabaseUser(kBaseDatos, usuario, derechos);
}

void Guardar_Cuenta_Servidor(zel::RemoteSession& admin, zel::Dataset& usuarios)
{
    const tCuenta cuenta{usuarios.fieldByName(QStringLiteral("sUsuario")).toString(),
                         usuarios.fieldByName(QStringLiteral("sPassword")).toString(), Derechos_Registro(usuarios)};
    Escribir_Cuenta(admin, cuenta, Contiene(admin.GetRemoteUserNames(), cuenta.usuario),
                    Contiene(admin.GetRemoteDatabaseUserNames(kBaseDatos), cuenta.usuario));
}

void Eliminar_Cuenta_Servidor(zel::RemoteSession& admin, const QString& usuario)
{
    // The authorisation goes first, while the account it names still exists.
    admin.DeleteRemoteDatabaseUser(kBaseDatos, usuario);
    admin.DeleteRemoteUser(usuario);
}

tResultadoSincronizacion Sincronizar_Usuarios_Servidor(zel::RemoteSession& admin, zel::RemoteSession& datos,
                                                       zel::RemoteTable& usuarios)
{
    tResultadoSincronizacion resultado;
    // A console without a data session on the normal port has nothing to compare, so the empty
    // result (ejecutada false) is returned.
    if (!datos.Active())
        return resultado;
    const bool abrir = !usuarios.isActive();
    if (abrir)
        usuarios.open();
    // Closes the table on every way out, thrown errors included, but only when this function
    // opened it. A table the caller had open stays open.
    struct tCerrar {
        zel::RemoteTable& tabla;
        bool cerrar;
        ~tCerrar()
        {
            if (cerrar)
                tabla.close();
        }
    } cerrarAlFinal{usuarios, abrir};

    // Each name once, from its first record; administrators first.
    QList<tCuenta> administradores, resto;
    QStringList nombres;
    // The position is saved because the loop moves the cursor. A zero id is not restored.
    const qint64 posicion = usuarios.recordId();
    for (usuarios.first(); !usuarios.eof(); usuarios.next()) {
        tCuenta cuenta{usuarios.fieldByName(QStringLiteral("sUsuario")).toString(),
                       usuarios.fieldByName(QStringLiteral("sPassword")).toString(), Derechos_Registro(usuarios)};
        // Blank names are skipped, and so is any later record with the same name. The first
        // record's password and rights decide the account.
        if (cuenta.usuario.trimmed().isEmpty() || Contiene(nombres, cuenta.usuario))
            continue;
        nombres.append(cuenta.usuario);
        (cuenta.derechos.Admin ? administradores : resto).append(cuenta);
    }
    if (posicion != 0)
        usuarios.gotoRecordId(posicion);

    // The logged-in account stays even without a record, so it does not count as out of step.
    const QString propia = admin.RemoteUser;
    const bool propiaSinRegistro = !Contiene(nombres, propia);
    // Takes the list by value, so the lists used below keep the logged-in name. For example, with
    // records admin, ana, luis and server accounts admin, ana, luis, root logged in as root, both
    // counts are 3 and no rebuild runs.
    auto sinPropia = [&](QStringList lista) {
        if (propiaSinRegistro)
            lista.removeIf([&](const QString& nombre) { return nombre.compare(propia, Qt::CaseInsensitive) == 0; });
        return lista.size();
    };
    QStringList cuentas = admin.GetRemoteUserNames();
    QStringList autorizadas = admin.GetRemoteDatabaseUserNames(kBaseDatos);
    if (sinPropia(cuentas) == nombres.size() && sinPropia(autorizadas) == nombres.size())
        return resultado;
    // Rewriting accounts while other sessions are connected is avoided; only the console's own
    // data session may be on the server.
    if (admin.GetRemoteConnectedSessionCount() != 1)
        return resultado;

    // Checked before anything is written, so a table without administrators leaves the server
    // untouched.
    if (administradores.isEmpty())
        throw zel::EngineError(zel::ErrorCode::InvalidState,
                               QStringLiteral("The users table has no administrator; the server accounts were "
                                              "left as they are."));
    // Written without a password, the account would lock its administrator out.
    for (const tCuenta& cuenta : std::as_const(administradores))
        if (cuenta.password.trimmed().isEmpty())
            resultado.rechazadas.append(cuenta.usuario);
    // Refused administrators are taken out of the write list after being recorded in rechazadas.
    // Their server accounts are also kept by seQueda, since their names are in nombres.
    administradores.removeIf([](const tCuenta& cuenta) { return cuenta.password.trimmed().isEmpty(); });
    if (administradores.isEmpty())
        throw zel::EngineError(zel::ErrorCode::InvalidState,
                               QStringLiteral("No administrator of the users table has a password (%1); the server "
                                              "accounts were left as they are.")
                                   .arg(resultado.rechazadas.join(QStringLiteral(", "))));

    resultado.ejecutada = true;
    // Administrators come first in the concatenation. A failure part-way throws out of this
    // function before the removal loops run.
    for (const tCuenta& cuenta : administradores + resto) {
        Escribir_Cuenta(admin, cuenta, Contiene(cuentas, cuenta.usuario), Contiene(autorizadas, cuenta.usuario));
        // The local lists follow each write so they keep matching what the server now holds.
        cuentas.append(cuenta.usuario);
        autorizadas.append(cuenta.usuario);
        resultado.guardadas.append(cuenta.usuario);
    }
    // A name survives if any table record has it, written or refused, or if it is the logged-in
    // account.
    auto seQueda = [&](const QString& nombre) {
        return Contiene(nombres, nombre) || nombre.compare(propia, Qt::CaseInsensitive) == 0;
    };
    // The lists are read fresh from the server, so names written above are seen. Authorisations
    // are removed before accounts.
    for (const QString& autorizada : admin.GetRemoteDatabaseUserNames(kBaseDatos)) {
        if (seQueda(autorizada))
            continue;
        try {
            admin.DeleteRemoteDatabaseUser(kBaseDatos, autorizada);
        } catch (const std::exception&) {
            // A stray authorisation that stays harms no user: the next rebuild tries it again.
        }
    }
    // Only accounts actually removed are reported.
    for (const QString& cuenta : admin.GetRemoteUserNames()) {
        if (seQueda(cuenta))
            continue;
        try {
            admin.DeleteRemoteUser(cuenta);
            resultado.eliminadas.append(cuenta);
        } catch (const std::exception&) {
            // Left out of resultado.eliminadas; the next rebuild tries it again.
        }
    }
    return resultado;
}

QString Texto_Administradores_Rechazados(const QStringList& usuarios)
{
    if (usuarios.isEmpty())
        return QString();
    // The console uses \r as its line break, so \r\r leaves a blank line around the names.
    return QStringLiteral("The following administrators have no password in the users table, so their server "
                          "accounts were left as they were:\r\r%1\r\rGive them a password in the users page.")
        .arg(usuarios.join(QStringLiteral(", ")));
}
