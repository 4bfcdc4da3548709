// What the main window shows of the connection: enabled actions, lamps, the
// users tab, the caption and the hint line.
#include "app/Principal.h"

#include "engine/remote/RemoteSession.h"
#include "framework/Acciones.h"
#include "framework/Hints.h"
#include "framework/Imagenes.h"
#include "settings/ConstantesAdmin.h"

#include <QAction>
#include <QLabel>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>

// Status tips go to the hint line and are consumed there. The first paint event fires the
// Primer_Pintado hook once, because the flag is set before the hook is queued.
bool TFormPrincipal::event(QEvent* evento)
{
    if (evento->type() == QEvent::StatusTip) {
        Mostrar_Hint(static_cast<QStatusTipEvent*>(evento)->tip());
        return true;
    }
    if (evento->type() == QEvent::Paint && !Primer_Pintado) {
        Primer_Pintado = true;
        if (Enganches.Primer_Pintado)
            QTimer::singleShot(0, this, [this] { EjecutarProtegido(this, Enganches.Primer_Pintado); });
    }
    return tFormBasePrincipal::event(evento);
}

void TFormPrincipal::Mostrar_Hint(const QString& hint)
{
    // The hint is shown after one leading space.
    StatusPanel->setText(QLatin1Char(' ') + hint);
}

void TFormPrincipal::ponerLed(QLabel* led, int imagen, const QString& hint)
{
    led->clear();
    led->setPixmap(Imagen(tListaImagenes::Leds, imagen));
    // The lamp's image number is also stored as the "imagen" property.
    led->setProperty("imagen", imagen);
    PonerHint(led, hint);
}

// Lamps and actions are always applied, even when the server query fails. For example, when
// connected but the server cannot be asked, activo stays false: the connection lamp gets image 1,
// the server lamp image 2 and the users tab is hidden. Only then is the error rethrown. When not
// connected, both lamps get image 0.
void TFormPrincipal::Actualizar_Estado_Ventana()
{
    const bool conectado = SesionAdmin().Active();
    bool activo = false;
    std::exception_ptr fallo;
    if (conectado) {
        try {
            activo = Servidor_Activo();
        } catch (...) {
            fallo = std::current_exception();
        }
    }
    // A link lost since the login leaves the session closed but the window
    // connected (pages shown) until the logout: Disconnect stays available.
    const bool enSesion = conectado || !MainPageControl->isHidden();
    AccConectar->setEnabled(!enSesion);
    AccDesconectar->setEnabled(enSesion);
    AccConfigServidor->setEnabled(!enSesion);
    AccLogServidor->setEnabled(conectado);
    AccLogAuditoria->setEnabled(conectado);
    ponerLed(ImgLedConexion, conectado ? 1 : 0,
             conectado ? QStringLiteral("Connected to the server") : QStringLiteral("Not connected to the server"));
    // The server lamp uses image 0 when not connected, 1 when active and 2 when inactive. Its hint
    // reads "inactive" whenever activo is false, including when not connected.
    ponerLed(ImgLedEstadoServidor, !conectado ? 0 : (activo ? 1 : 2),
             activo ? QStringLiteral("The server is active") : QStringLiteral("The server is inactive"));
    // The users tab shows only while connected with an active server.
    MainPageControl->setTabVisible(MainPageControl->indexOf(tsUsuarios), conectado && activo);

    const bool datos = SesionBd().Active();
    // The user add, edit and delete actions follow the data session alone, not the administration
    // session.
    for (QAction* accion : {AccAnadirUsr, AccEditarUsr, AccEliminarUsr})
        accion->setEnabled(datos);
    try {
        Actualizar_Num_Usuarios();
    } catch (...) {
        // Only the first error is kept, so a failed server query wins over a failed user count.
        if (!fallo)
            fallo = std::current_exception();
    }
    if (fallo)
        std::rethrow_exception(fallo);
}

void TFormPrincipal::Actualizar_Titulo()
{
    const QString titulo = Titulo_Version();
    if (!SesionAdmin().Active()) {
        setWindowTitle(QStringLiteral("%1 (disconnected)").arg(titulo));
        return;
    }
    const zel::RemoteSession& sesion = SesionAdmin();
    // The host name is preferred, and the address is used when the host name is empty.
    const QString servidor = sesion.RemoteHost.isEmpty() ? sesion.RemoteAddress : sesion.RemoteHost;
    // A service name, when set, replaces the port in the caption.
    if (!sesion.RemoteService.isEmpty())
        setWindowTitle(QStringLiteral("%1 (%2 connected to %3 at service %4)")
                           .arg(titulo, Datos_Conexion.Nombre_Usuario, servidor, sesion.RemoteService));
    else
        setWindowTitle(QStringLiteral("%1 (%2 connected to %3 at port %4)")
                           .arg(titulo, Datos_Conexion.Nombre_Usuario, servidor, QString::number(sesion.RemotePort)));
}
