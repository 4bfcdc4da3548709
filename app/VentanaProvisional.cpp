/*
 * Builds a centred label that shows the version title, sized 480 by 160, and returns it for the
 * caller to own.
 */
#include "app/VentanaProvisional.h"

#include "app/ConstantesAdmin.h"

#include <QLabel>

std::unique_ptr<QWidget> Crear_Ventana_Principal()
{
    auto ventana = std::make_unique<QLabel>(Titulo_Version());
    ventana->setAlignment(Qt::AlignCenter);
    ventana->setWindowTitle(Titulo_Version());
    ventana->resize(480, 160);
    return ventana;
}
