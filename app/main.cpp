#include "app/Arranque.h"
#include "app/Comun.h"
#include "app/Principal.h"
#include "framework/Aplicacion.h"
#include "framework/Imagenes.h"
#include "framework/Monitores.h"
#include "framework/Shell.h"
#include "help/Ayuda.h"

#include <memory>

int main(int argc, char* argv[])
{
    zel::initialiseModules(argc, argv);
    if (!zel::takeInstanceLock())
        return 0;
    zel::enterProgramFolder();

    zel::Aplicacion aplicacion(argc, argv);
    if (!zel::IniciarFramework())
        return 1;
    QApplication::setWindowIcon(IconoAplicacion());
    InstalarTeclaAyuda();
    zel::quitOnTerminationSignals();
    int resultado = 0;
    {
        const auto principal = std::make_unique<TFormPrincipal>();
        PonerVentanaPrincipal(principal.get());
        const auto comun = std::make_unique<TFormComun>();
        FormComun = comun.get();
        principal->show();
        resultado = QApplication::exec();
        FormComun = nullptr;
        PonerVentanaPrincipal(nullptr);
    }
    // A server this console started ends with it, given time to save its state.
    TerminarProgramas(10000);
    zel::TerminarFramework();
    Finalizar_Comun();
    return resultado;
}
