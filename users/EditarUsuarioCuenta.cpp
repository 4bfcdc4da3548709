// The user editor's save: the record, its profile, then the user's server
// account and authorisation; and the deletion of both.
#include "users/EditarUsuario.h"

#include "users/CuentasUsuarios.h"

#include "core/Avisos.h"
#include "core/DireccionesIP.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Controles.h"
#include "server/EdicionIP.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>

void TFormEditarUsuario::Guardar_Perfil()
{
    const int indice = luPrivilegios->currentIndex();
    contexto_.TblUsuarios->setFieldValue(QStringLiteral("pPrivilegios"),
                                         indice >= 0 ? luPrivilegios->itemData(indice) : QVariant());
}

void TFormEditarUsuario::guardar()
{
    zel::RemoteTable& tabla = *contexto_.TblUsuarios;
    // A record the server refused and that could not be edited again gets
    // everything the dialog shows.
    if (!editando()) {
        tabla.edit();
        volcarControles();
    }
    Guardar_Perfil();
    if (modo_ == meEditar && ValidarIP(TextoIP(edIp).trimmed())) {
        {
            const QScopedValueRollback<bool> cargando(cargando_, true);
            edIp->setText(NormalizarIP(TextoIP(edIp)));
        }
        tabla.setFieldValue(QStringLiteral("sIpConexion"), NormalizarIP(TextoIP(edIp)));
    }
    tabla.post();
    if (modo_ == meCrear && !guardado_) {
        // The user exists from now on: its name, and so its account, stays.
        guardado_ = true;
        HacerEditable(edUsuario, 0, false);
    }
    // When the server refuses the account, the record stays saved and the
    // dialog goes on editing it, so that nothing changed before the next OK is
    // lost and the save can be retried.
    auto seguirEditando = qScopeGuard([&tabla] {
        try {
            tabla.edit();
        } catch (...) {
            // The account's failure is the one reported; the next OK fills a
            // record that could not be edited again from the dialog.
        }
    });
    Guardar_Cuenta_Servidor(*contexto_.SesionAdmin, tabla);
    seguirEditando.dismiss();
}

void TFormEditarUsuario::Eliminar_Usuario()
{
    zel::RemoteTable& tabla = *contexto_.TblUsuarios;
    const QString usuario = tabla.fieldByName(QStringLiteral("sUsuario")).toString();
    if (!ConfirmarBorrarRegistro(usuario))
        return;
    tabla.deleteRecord();
    zel::LocateOptions opciones;
    opciones.caseInsensitive = true;
    if (tabla.recordCount() > 0 && tabla.locate(QStringLiteral("sUsuario"), {usuario}, opciones))
        return;
    Eliminar_Cuenta_Servidor(*contexto_.SesionAdmin, usuario);
}
