// The console's error log, the server's log and its audit trail, from the Tools menu.
#include "app/Principal.h"

#include "engine/remote/RemoteSession.h"
#include "framework/Excepcion.h"
#include "framework/VerLog.h"
#include "server/LogAuditoria.h"

namespace {

// Lines of the server's log one window asks for.
constexpr int32_t kLineasLogServidor = 2000;

// Keeps one window per pointer. WA_DeleteOnClose deletes the window when it is closed, and the
// QPointer then becomes null, so the next call builds a new window. While the window is open, the
// call only shows it and brings it to the front.
template <typename Ventana>
void mostrarVentana(QPointer<Ventana>& ventana, const std::function<Ventana*()>& crear)
{
    if (!ventana) {
        ventana = crear();
        ventana->setAttribute(Qt::WA_DeleteOnClose);
    }
    ventana->show();
    ventana->raise();
    ventana->activateWindow();
}

} // namespace

void TFormPrincipal::AccLogErroresExecute()
{
    // The window is given the log file of the global exception handler.
    mostrarVentana<TFormVerLog>(FormLogErrores,
                                [this] { return new TFormLogErrores(ExcepcionGlobal()->FicheroLog(), this); });
}

void TFormPrincipal::AccLogServidorExecute()
{
    mostrarVentana<TFormVerLog>(FormLogServidor, [this] {
        // The window receives a reader that fetches the server's last kLineasLogServidor lines and
        // parses them into entries.
        return new TFormLogServidor(
            [this] {
                const QStringList lineas = SesionAdmin().GetRemoteLog(kLineasLogServidor);
                tLecturaLog lectura;
                lectura.entradas = AnalizarLogServidor(lineas);
                // A full batch may mean older lines exist: 2000 lines returned marks the reading
                // as cut, while 1999 does not.
                lectura.recortado = lineas.size() >= kLineasLogServidor;
                return lectura;
            },
            this);
    });
}

void TFormPrincipal::AccLogAuditoriaExecute()
{
    mostrarVentana<TFormLogAuditoria>(FormLogAuditoria, [this] {
        return new TFormLogAuditoria([this] { return SesionAdmin().GetRemoteAudit(QDateTime()); }, this);
    });
}
