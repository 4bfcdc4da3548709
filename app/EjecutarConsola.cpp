#include "app/EjecutarConsola.h"

#include "app/Arranque.h"
#include "app/GanchosArchivo.h"
#include "app/InstanceChannel.h"
#include "app/Principal.h"
#include "core/Avisos.h"
#include "core/Programa.h"
#include "core/Rutas.h"
#include "core/RecoveryJournal.h"
#include "framework/Aplicacion.h"
#include "framework/Excepcion.h"
#include "framework/FinPorSenal.h"
#include "framework/Imagenes.h"
#include "framework/Monitores.h"
#include "framework/Shell.h"
#include "help/Ayuda.h"
#include "settings/Comun.h"
#include "settings/Ubicaciones.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// Runs a function after the first paint of a window.
class PrimerPintado : public QObject {
public:
    explicit PrimerPintado(std::function<void()> f) : f_(std::move(f)) {}
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() == QEvent::Paint && f_) {
            QTimer::singleShot(0, objeto, std::exchange(f_, {}));
        }
        return false;
    }

private:
    std::function<void()> f_;
};

} // namespace

int EjecutarConsola(int argc, char* argv[], std::function<void()> alMostrarse)
{
    zel::initialiseModules(argc, argv);
    if (const zel::InstanceLockState candado = zel::takeInstanceLock(); candado != zel::InstanceLockState::Taken)
        return zel::secondStart(candado);
    zel::enterProgramFolder();

    zel::Aplicacion aplicacion(argc, argv);
    // A second start asks this copy, through here, to come to the front.
    zel::InstanceChannel canal(zel::instanceSocketPath());
    QObject::connect(&canal, &zel::InstanceChannel::raiseRequested, &aplicacion, &TraerAlFrente);
    if (!canal.isListening())
        qWarning().noquote() << "A second start cannot bring this console to the front:" << canal.errorString();
    // Before anything can show a window: a signal then always ends the program in order.
    zel::tFinPorSenal finPorSenal;
    if (!zel::IniciarFramework())
        return finPorSenal.pedido() ? 0 : 1;
    if (Consola_Del_Sistema())
        ExcepcionGlobal()->PonerFicheroLog(Combinar_Ruta(Carpeta_Registro(), NombreFicheroLog(zel::executablePath())));
    InstalarGanchosArchivo();
    // A restore or structure check that stopped half-way is put right before anything reads the data.
    if (const zel::RecoveryReport recuperado = zel::recoverInterrupted(Carpeta_Temporal()); !recuperado.empty())
        MostrarAviso(QString(), recuperado.text(), recuperado.clean() ? avInformacion : avError);
    QApplication::setWindowIcon(IconoAplicacion());
    InstalarTeclaAyuda();
    int resultado = 0;
    {
        const auto principal = std::make_unique<TFormPrincipal>();
        PonerVentanaPrincipal(principal.get());
        const auto comun = std::make_unique<TFormComun>();
        FormComun = comun.get();
        PrimerPintado aviso(std::move(alMostrarse));
        principal->installEventFilter(&aviso);
        principal->show();
        // A signal met while the window was being built (an error box at
        // start) has already asked for the end.
        if (!finPorSenal.pedido())
            resultado = QApplication::exec();
        principal->removeEventFilter(&aviso);
        FormComun = nullptr;
        PonerVentanaPrincipal(nullptr);
    }
    // A server this console started ends with it, given time to save its state.
    TerminarProgramas(10000);
    zel::TerminarFramework();
    Finalizar_Comun();
    return resultado;
}
