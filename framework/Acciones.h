#pragma once
// Actions are named QActions owned by their window, so translation finds
// them by name and menus, tool bars and keys share one enabled state.

#include <QKeySequence>
#include <QString>

class QAction;
class QObject;

// A new action named `nombre` (AccConectar, ...) with its caption and a
// "short|long" hint.
QAction* CrearAccion(QObject* propietario, const QString& nombre, const QString& caption,
                     const QString& hint = QString(), const QKeySequence& atajo = QKeySequence());

#include <functional>

// Runs manejador whenever the action is triggered; an exception it raises
// goes to the error reporter (ExcepcionAplicacion) instead of unwinding
// through the toolkit. The connection lives as long as contexto.
void AlEjecutar(QAction* accion, QObject* contexto, std::function<void()> manejador);

// Runs f; an exception it raises goes to the error reporter.
void EjecutarProtegido(QObject* emisor, const std::function<void()>& f);
