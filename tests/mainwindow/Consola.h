#pragma once
// Helpers of the window tests: an installation folder for the console, the
// main window opened from it, real key presses and clicks on its parts, and
// answering a modal dialog while it runs.

#include "app/Principal.h"
#include "core/Programa.h"
#include "framework/Monitores.h"
#include "settings/Comun.h"
#include "settings/ConstantesAdmin.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>

namespace zeltest {

// Makes the console believe it was started from carpeta (created with its
// DbServer folder) with the given arguments.
inline void instalarConsola(const QString& carpeta, const QStringList& argumentos = {})
{
    QDir(carpeta).mkpath(QStringLiteral("DbServer"));
    zel::setExecutablePath(QDir(carpeta).filePath(QStringLiteral("AdminEmpleadosZel")));
    Inicializar_Comun(argumentos);
}

// An installation folder whose server INI names the server on loopback, and
// the main window opened from it.
class Consola {
public:
    Consola(quint16 puertoNormal, quint16 puertoAdmin, const QStringList& argumentos = {})
    {
        instalarConsola(carpeta.path(), argumentos);
        escribirIni(puertoNormal, puertoAdmin);
    }
    ~Consola()
    {
        ventana.reset();
        Finalizar_Comun();
        zel::setExecutablePath(QString());
    }
    Consola(const Consola&) = delete;
    Consola& operator=(const Consola&) = delete;

    void escribirIni(quint16 puertoNormal, quint16 puertoAdmin)
    {
        QFile ini(rutaIni());
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        ini.write(QStringLiteral("[Server Parameters]\r\nServer Address=127.0.0.1\r\nServer Port=%1\r\n"
                                 "Administration Address=127.0.0.1\r\nAdministration Port=%2\r\n")
                      .arg(puertoNormal)
                      .arg(puertoAdmin)
                      .toLatin1());
    }
    QString rutaIni() const { return ruta(QStringLiteral("DbServer/") + Ini_Servidor); }
    QString ruta(const QString& relativa) const { return QDir(carpeta.path()).filePath(relativa); }

    TFormPrincipal& abrir()
    {
        ventana = std::make_unique<TFormPrincipal>();
        PonerVentanaPrincipal(ventana.get());
        ventana->show();
        if (!QTest::qWaitForWindowActive(ventana.get()))
            qWarning("the main window did not become active");
        return *ventana;
    }

    QTemporaryDir carpeta;
    std::unique_ptr<TFormPrincipal> ventana;
};

// Replaces the text of edicion by typing texto into it.
inline void escribir(QLineEdit* edicion, const QString& texto)
{
    edicion->setFocus();
    QTest::keyClick(edicion, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edicion, Qt::Key_Delete);
    QTest::keyClicks(edicion, texto);
}

// Clicks the tool-bar button of accion in the main window.
inline void pulsar(TFormPrincipal& v, QAction* accion)
{
    QTest::mouseClick(v.ToolBar1->widgetForAction(accion), Qt::LeftButton);
}

// Clicks the tab of pagina in the main window's page control.
inline void clicPestana(TFormPrincipal& v, QWidget* pagina)
{
    QTabBar* barra = v.MainPageControl->tabBar();
    QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(v.MainPageControl->indexOf(pagina)).center());
}

// Activates ventana again: after a dialog the offscreen platform does not give
// the focus back by itself. False when it does not become active.
inline bool activar(QWidget& ventana)
{
    ventana.activateWindow();
    return QTest::qWaitForWindowActive(&ventana);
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
