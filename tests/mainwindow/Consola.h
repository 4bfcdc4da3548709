#pragma once
// Helpers of the window tests: an installation folder for the console, and
// answering a modal dialog with real key presses and clicks while it runs.

#include "app/Comun.h"
#include "framework/core/Programa.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace zeltest {

// Makes the console believe it was started from carpeta (created with its
// DbServer folder) with the given arguments.
inline void instalarConsola(const QString& carpeta, const QStringList& argumentos = {})
{
    QDir(carpeta).mkpath(QStringLiteral("DbServer"));
    zel::setExecutablePath(QDir(carpeta).filePath(QStringLiteral("AdminEmpleadosZel")));
    Inicializar_Comun(argumentos);
}

// Once a visible modal dialog of class T is up, runs accion on it. A dialog
// still open 15 seconds later is rejected, so a failing test ends.
template <class T>
void alAbrirse(std::function<void(T*)> accion)
{
    auto* sondeo = new QTimer(qApp);
    auto reloj = std::make_shared<QElapsedTimer>();
    reloj->start();
    sondeo->setInterval(10);
    QObject::connect(sondeo, &QTimer::timeout, sondeo, [sondeo, reloj, accion] {
        auto* dialogo = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialogo && dialogo->isVisible()) {
            sondeo->stop();
            sondeo->deleteLater();
            QPointer<T> vivo = dialogo;
            accion(dialogo);
            // Whatever the action left open is closed after a while.
            QTimer::singleShot(15000, qApp, [vivo] {
                if (vivo && vivo->isVisible()) {
                    qWarning("dialog %s left open by the test", T::staticMetaObject.className());
                    vivo->reject();
                }
            });
        } else if (reloj->elapsed() > 15000) {
            qWarning("dialog %s never opened", T::staticMetaObject.className());
            sondeo->stop();
            sondeo->deleteLater();
        }
    });
    sondeo->start();
}

} // namespace zeltest
