// Closing the main window: the confirmation, the logout and the connection
// profile written back.
#include "app/Principal.h"

#include "app/EsperaCorta.h"
#include "core/Avisos.h"
#include "core/Programa.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Acciones.h"
#include "framework/Excepcion.h"

#include <QAction>
#include <QCloseEvent>

// Runs only once, since the first call sets destruido_ and any later call returns at once. It
// writes the current connection details back into the profile, then ends both sessions.
void TFormPrincipal::FormDestroy()
{
    if (destruido_)
        return;
    destruido_ = true;
    Perfil.RemoteHost = Datos_Conexion.Nombre_Host;
    Perfil.RemoteAddress = Datos_Conexion.Direccion_Ip;
    // Puerto is narrowed to the profile's 16-bit port field.
    Perfil.RemotePort = quint16(Datos_Conexion.Puerto);
    Perfil.RemoteCompression = Datos_Conexion.Compresion;
    // A failure to save the profile is reported and swallowed, so the sessions below are still
    // closed.
    try {
        Guardar_Perfil_Conexion(Carpeta_Programa, NombrePrograma(false), Perfil);
    } catch (...) {
        Informar(std::current_exception());
    }
    const tEsperaCorta espera({sesionAdmin_.get(), sesionBd_.get()});
    // The data session is closed before the administration session.
    Cerrar_Sesion_Datos();
    SesionAdmin().Close();
}

// The checks run in order: first an open configuration edit, then the inactive-server warning
// (only while connected), then the plain exit question. A refusal at any step keeps the window
// open.
bool TFormPrincipal::FormCloseQuery()
{
    if (!Confirmar_Fin_Edicion_Config())
        return false;
    if (SesionAdmin().Active()) {
        // activo starts true, so a server that throws when asked skips the inactive-server
        // warning.
        bool activo = true;
        try {
            activo = Servidor_Activo();
        } catch (const std::exception&) {
            // A server that cannot be asked is not left inactive by us.
        }
        if (!activo &&
            !PreguntarAviso(QStringLiteral("Warning"),
                            QStringLiteral("The server is inactive; the users will not be able to access the "
                                           "information until the server is activated.\r\rDo you want to exit the "
                                           "program with the server inactive?"),
                            true, avConfirmacion, baSiNo))
            return false;
    }
    return PreguntarAviso(QString(), QStringLiteral("Do you want to exit the program?"), false, avConfirmacion, baSiNo);
}

void TFormPrincipal::FormClose()
{
    // Cerrando is set before the logout runs, so that code reached during the logout can tell the
    // window is closing.
    Cerrando = true;
    // The logout runs only while Disconnect is enabled, which Actualizar_Estado_Ventana allows
    // while connected or while the pages are shown.
    if (AccDesconectar->isEnabled()) {
        try {
            AccDesconectarExecute();
        } catch (...) {
            // The window closes whatever the logout did: the sessions end with the program.
        }
    }
}

void TFormPrincipal::closeEvent(QCloseEvent* evento)
{
    const tEsperaCorta espera({sesionAdmin_.get(), sesionBd_.get()});
    bool cerrar = false;
    // If FormCloseQuery throws, cerrar stays false and the close is ignored.
    EjecutarProtegido(this, [&] { cerrar = FormCloseQuery(); });
    if (!cerrar) {
        evento->ignore();
        return;
    }
    FormClose();
    evento->accept();
}
