#include "app/Arranque.h"
#include "app/Comun.h"
#include "app/ConstantesAdmin.h"
#include "app/VentanaProvisional.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    zel::initialiseModules(argc, argv);
    if (!zel::takeInstanceLock())
        return 0;
    zel::enterProgramFolder();

    QApplication aplicacion(argc, argv);
    const auto ventana = Crear_Ventana_Principal();
    ventana->show();
    const int resultado = QApplication::exec();
    Finalizar_Comun();
    return resultado;
}
