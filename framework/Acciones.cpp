/*
 * Builds named actions and routes their handlers through an exception guard. An exception from a
 * menu or key handler is then reported instead of unwinding through Qt's event loop.
 */
#include "framework/Acciones.h"

#include "framework/Excepcion.h"
#include "framework/Hints.h"

#include <QAction>

QAction* CrearAccion(QObject* propietario, const QString& nombre, const QString& caption, const QString& hint,
                     const QKeySequence& atajo)
{
    // The action is parented to propietario, which owns it and deletes it.
    auto* accion = new QAction(caption, propietario);
    accion->setObjectName(nombre);
    if (!hint.isEmpty())
        PonerHint(accion, hint);
    if (!atajo.isEmpty())
        accion->setShortcut(atajo);
    return accion;
}

void EjecutarProtegido(QObject* emisor, const std::function<void()>& f)
{
    try {
        f();
    } catch (...) {
        ExcepcionGlobal()->ExcepcionAplicacion(emisor, std::current_exception());
    }
}

void AlEjecutar(QAction* accion, QObject* contexto, std::function<void()> manejador)
{
    // The handler is moved into the lambda, which keeps it for as long as the connection exists.
    // The action is passed as the sender when an error is reported.
    QObject::connect(accion, &QAction::triggered, contexto,
                     [accion, manejador = std::move(manejador)] { EjecutarProtegido(accion, manejador); });
}
