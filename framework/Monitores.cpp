/*
 * Finds the monitor to use, keeps a weak pointer to the main window for bringing the program
 * forward, and works out where and how large a window goes on a monitor. RectCentrado does the
 * arithmetic that CentrarEnMonitor applies to a live widget. CalcularAjusteMonitor decides whether
 * a new window is trimmed to its monitor or rescaled as a whole, and EscalarMedida applies that
 * scale to single measures.
 */
#include "framework/Monitores.h"

#include "framework/Graficos.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
QPointer<QWidget>& ventanaPrincipal()
{
    // A QPointer turns null when the window is destroyed, so VentanaPrincipal never returns a
    // dangling widget.
    static QPointer<QWidget> ventana;
    return ventana;
}
} // namespace

QScreen* MonitorPrincipal()
{
    if (QScreen* primario = QGuiApplication::primaryScreen())
        return primario;
    const auto monitores = QGuiApplication::screens();
    return monitores.isEmpty() ? nullptr : monitores.front();
}

QWidget* VentanaPrincipal()
{
    return ventanaPrincipal().data();
}

void TraerAlFrente()
{
    if (QWidget* principal = VentanaPrincipal()) {
        if (principal->isMinimized())
            principal->setWindowState(principal->windowState() & ~Qt::WindowMinimized);
        principal->show();
        principal->raise();
        principal->activateWindow();
    }
    // The modal dialog is raised after the main window so it ends above it and keeps the
    // activation.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->show();
        modal->raise();
        modal->activateWindow();
    }
}

void PonerVentanaPrincipal(QWidget* ventana)
{
    ventanaPrincipal() = ventana;
}

QRect RectCentrado(const QSize& ventana, const QRect& monitor, int porcentaje)
{
    if (porcentaje >= 100)
        return monitor;
    QSize tamano = ventana;
    if (porcentaje <= 0)
        tamano = tamano.boundedTo(monitor.size());
    else
        tamano = QSize(monitor.width() * porcentaje / 100, monitor.height() * porcentaje / 100);
    // Centres by halving the leftover space on each axis: a 1920x1080 monitor at (0,0) with
    // porcentaje 50 gives 960x540 at (480,270), and porcentaje 0 with a 2000x900 window gives
    // 1920x900 at (0,90).
    return QRect(QPoint(monitor.left() + (monitor.width() - tamano.width()) / 2,
                        monitor.top() + (monitor.height() - tamano.height()) / 2),
                 tamano);
}

void CentrarEnMonitor(QWidget* ventana, int porcentaje)
{
    if (!ventana)
        return;
    // The size and position set below belong to the normal state, so the window leaves the
    // maximised or minimised state first.
    if (ventana->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
        ventana->setWindowState(ventana->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    QScreen* monitor = ventana->screen() ? ventana->screen() : MonitorPrincipal();
    if (!monitor)
        return;
    const QRect destino = RectCentrado(ventana->size(), monitor->geometry(), porcentaje);
    if (destino.size() != ventana->size())
        ventana->resize(destino.size());
    ventana->move(destino.topLeft());
}

int EscalarMedida(int medida, int porcentaje)
{
    // Rounds half away from zero: 333 at 75 is 249.75 and gives 250.
    return int(std::lround(medida * double(porcentaje) / 100.0));
}

tAjusteMonitor CalcularAjusteMonitor(const QSize& ventana, const QSize& monitor, bool esVentanaPrincipal)
{
    tAjusteMonitor ajuste{ventana, 100};
    if (monitor.isEmpty())
        return ajuste;
    // On a monitor 700 or more wide, only a side that overflows is cut to 90% of the monitor and
    // nothing is rescaled; 1000x600 on 800x600 becomes 720x600.
    if (monitor.width() >= 700) {
        if (ventana.width() > monitor.width())
            ajuste.tamano.setWidth(Redondear(0.9 * monitor.width()));
        if (ventana.height() > monitor.height())
            ajuste.tamano.setHeight(Redondear(0.9 * monitor.height()));
        return ajuste;
    }
    if (esVentanaPrincipal)
        return ajuste;
    double exceso = 0;
    if (ventana.width() > monitor.width())
        exceso = (double(ventana.width()) / monitor.width() - 1) * 100;
    if (ventana.height() > monitor.height())
        exceso = std::max(exceso, (double(ventana.height()) / monitor.height() - 1) * 100);
    if (exceso > 0) {
        // For example, 800x600 on 640x480 overflows both sides by 25%, giving 75 and 600x450;
        // 1400x480 on 640x480 overflows by 118.75%, which would give -19, so the fallback below
        // takes floor(640/1400*100) = 45.
        ajuste.porcentaje = 100 - Redondear(exceso);
        // Twice the monitor or more would give no size at all: take the share that fits.
        if (ajuste.porcentaje < 1) {
            const double cabe = std::min(double(monitor.width()) / ventana.width(),
                                         double(monitor.height()) / ventana.height());
            ajuste.porcentaje = std::max(1, int(std::floor(cabe * 100)));
        }
        ajuste.tamano = QSize(EscalarMedida(ventana.width(), ajuste.porcentaje),
                              EscalarMedida(ventana.height(), ajuste.porcentaje));
    }
    return ajuste;
}
