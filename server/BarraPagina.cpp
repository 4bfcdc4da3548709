/*
 * Creates a page's fixed, non-floating tool bar and fills it with one button of a given size per
 * action.
 */
#include "server/BarraPagina.h"

#include <QAction>
#include <QToolBar>

QToolBar* CrearBarraPagina(QWidget* pagina, const QString& nombre)
{
    auto* barra = new QToolBar(pagina);
    barra->setObjectName(nombre);
    barra->setMovable(false);
    barra->setFloatable(false);
    barra->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    barra->setIconSize(QSize(24, 24));
    return barra;
}

void AnadirBotones(QToolBar* barra, std::initializer_list<QAction*> acciones, QSize tamano)
{
    for (QAction* accion : acciones) {
        barra->addAction(accion);
        // An action with no button widget skips the sizing; a separator follows every action, the
        // last one included.
        if (QWidget* boton = barra->widgetForAction(accion))
            boton->setFixedSize(tamano);
        barra->addSeparator();
    }
}
