// The console's error log and the server's log, from the Tools menu.
#include "app/Principal.h"

#include "engine/remote/RemoteSession.h"
#include "framework/Excepcion.h"
#include "framework/VerLog.h"

namespace {

// Lines of the server's log one window asks for.
constexpr int32_t kLineasLogServidor = 2000;

void mostrarVentana(QPointer<TFormVerLog>& ventana, const std::function<TFormVerLog*()>& crear)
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
    mostrarVentana(FormLogErrores, [this] { return new TFormLogErrores(ExcepcionGlobal()->FicheroLog(), this); });
}

void TFormPrincipal::AccLogServidorExecute()
{
    mostrarVentana(FormLogServidor, [this] {
        return new TFormLogServidor(
            [this] {
                const QStringList lineas = SesionAdmin().GetRemoteLog(kLineasLogServidor);
                tLecturaLog lectura;
                lectura.entradas = AnalizarLogServidor(lineas);
                lectura.recortado = lineas.size() >= kLineasLogServidor;
                return lectura;
            },
            this);
    });
}
