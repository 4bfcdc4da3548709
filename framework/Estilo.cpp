/*
 * Wraps the platform style and replaces only the two tool-bar extension icons with ones the
 * program draws; InstalarEstilo installs this wrapper.
 */
#include "framework/Estilo.h"

#include "framework/Imagenes.h"

#include <QApplication>

QIcon tEstilo::standardIcon(StandardPixmap icono, const QStyleOption* opcion, const QWidget* control) const
{
    switch (icono) {
    case SP_ToolBarHorizontalExtensionButton:
        return IconoExtension(Qt::Horizontal);
    case SP_ToolBarVerticalExtensionButton:
        return IconoExtension(Qt::Vertical);
    default:
        return QProxyStyle::standardIcon(icono, opcion, control);
    }
}

void InstalarEstilo()
{
    // A call while tEstilo is already the style does nothing, so wrappers do not nest.
    if (!dynamic_cast<tEstilo*>(QApplication::style()))
        QApplication::setStyle(new tEstilo(QApplication::style()->name()));
}
