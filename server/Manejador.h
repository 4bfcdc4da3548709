#pragma once
// Runs an event handler of a page. A failure goes to the error reporter, as
// it would for a handler run by the application object, and never crosses
// Qt's signal delivery.

#include "framework/Excepcion.h"

#include <QObject>
#include <exception>
#include <utility>

// Reports a failure caught in a handler; a failing report is swallowed.
inline void Informar_Fallo(QObject* emisor, const std::exception_ptr& fallo)
{
    try {
        ExcepcionGlobal()->ExcepcionAplicacion(emisor, fallo);
    } catch (...) {
    }
}

template <class Manejador>
void Ejecutar_Manejador(QObject* emisor, Manejador&& manejador)
{
    try {
        std::forward<Manejador>(manejador)();
    } catch (...) {
        Informar_Fallo(emisor, std::current_exception());
    }
}
