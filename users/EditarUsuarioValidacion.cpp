// The user editor's OK: the checks of what the administrator typed and of the
// rules that keep one administrator, then the save or the deletion.
#include "users/EditarUsuario.h"

#include "users/CuentasUsuarios.h"

#include "core/Avisos.h"
#include "core/DireccionesIP.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Acciones.h"
#include "server/EdicionIP.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

bool TFormEditarUsuario::Validar_Ip_Conexion()
{
    // With no fixed connection, the IP text is not checked at all.
    if (!chbConexionFija->isChecked())
        return true;
    // The mask leaves blanks after the digits of a short last group.
    if (!ValidarIP(TextoIP(edIp).trimmed())) {
        MostrarAviso(QString(),
                     QStringLiteral("If you want this user to always connect from the same computer, you must enter "
                                    "the IP address of this computer."),
                     avAdvertencia);
        edIp->setFocus();
        return false;
    }
    return true;
}

void TFormEditarUsuario::BtnAceptarClick()
{
    BtnAceptar->setFocus();
    const QString conectado = contexto_.SesionAdmin->RemoteUser;
    // Compared without case, so "ADMIN" matches a session user "admin".
    const bool esConectado = edUsuario->text().compare(conectado, Qt::CaseInsensitive) == 0;
    const QString ultimoAdmin = QStringLiteral("This is the last administrator user.\r\rCurrent operation cannot be "
                                               "accomplished because at least there must be one user with "
                                               "administrator rights.");
    // accept() closes the dialog after every branch here, even a refusal or a failed deletion.
    if (modo_ == meEliminar) {
        // Example: numAdmins_ is 1 and the user was an administrator, so deleting them would leave
        // none and is refused.
        if (numAdmins_ == 1 && eraAdmin_)
            MostrarAviso(QString(), ultimoAdmin, avError);
        else if (esConectado)
            MostrarAviso(QString(), QStringLiteral("The user currently connected to the server cannot be deleted."),
                         avError);
        else
            EjecutarProtegido(this, [this] { Eliminar_Usuario(); });
        accept();
        return;
    }
    if (!Validar_Ip_Conexion())
        return;
    // Focus goes to the user name when it is blank or the message mentions "user name"; otherwise
    // it goes to the password.
    if (const QString fallo = Validar_Credenciales(edUsuario->text(), edPassword->text()); !fallo.isEmpty()) {
        MostrarAviso(QString(), fallo, avError);
        (edUsuario->text().trimmed().isEmpty() || fallo.contains(QLatin1String("user name")) ? edUsuario
                                                                                              : edPassword)
            ->setFocus();
        return;
    }
    if (modo_ == meEditar) {
        // Only edit mode can take rights away from an existing user, so create mode skips these
        // two checks.
        if (!chbAdmin->isChecked() && esConectado) {
            MostrarAviso(QString(),
                         QStringLiteral("The administrator rights cannot be removed from the user currently connected "
                                        "to the server."),
                         avError);
            return;
        }
        // Same rule as deletion: unmarking the only administrator would leave no administrator.
        if (!chbAdmin->isChecked() && numAdmins_ == 1 && eraAdmin_) {
            MostrarAviso(QString(), ultimoAdmin, avError);
            return;
        }
    }
    // hecho stays false when the name is taken or guardar throws, so the dialog stays open for
    // another OK.
    bool hecho = false;
    EjecutarProtegido(this, [&] {
        // After an earlier OK has saved the new user, the name check is skipped.
        if (modo_ == meCrear && !guardado_ && !Nombre_Libre())
            return;
        guardar();
        hecho = true;
    });
    if (hecho)
        accept();
}

bool TFormEditarUsuario::Nombre_Libre()
{
    const QString usuario = edUsuario->text();
    QString motivo;
    // The stored users are checked first, then the server's account names, both without case.
    if (Usuario_Repetido(*contexto_.TblUsuarios, usuario))
        motivo = QStringLiteral("There is already a user named \"%1\" (user names do not tell capitals from small "
                                "letters).\r\rPlease, choose another user name.");
    else if (contexto_.SesionAdmin->GetRemoteUserNames().contains(usuario, Qt::CaseInsensitive))
        motivo = QStringLiteral("The server already has an account named \"%1\" that belongs to no user of this "
                                "list.\r\rPlease, choose another user name.");
    if (motivo.isEmpty())
        return true;
    // %1 is filled with the typed name.
    MostrarAviso(QString(), motivo.arg(usuario), avError);
    edUsuario->setFocus();
    return false;
}
