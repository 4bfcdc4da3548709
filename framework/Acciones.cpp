#include "framework/Acciones.h"

#include "framework/Hints.h"

#include <QAction>

QAction* CrearAccion(QObject* propietario, const QString& nombre, const QString& caption, const QString& hint,
                     const QKeySequence& atajo)
{
    auto* accion = new QAction(caption, propietario);
    accion->setObjectName(nombre);
    if (!hint.isEmpty())
        PonerHint(accion, hint);
    if (!atajo.isEmpty())
        accion->setShortcut(atajo);
    return accion;
}
