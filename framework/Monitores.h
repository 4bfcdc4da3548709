#pragma once
// Monitors and window placement.

#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// The primary monitor; the first one when none says it is primary.
QScreen* MonitorPrincipal();

// The main window of the program, for placement; null while there is none.
QWidget* VentanaPrincipal();
void PonerVentanaPrincipal(QWidget* ventana);

// Brings the program to the front: the main window is restored if it was
// minimised (a maximised one stays maximised), raised and activated; a modal
// dialog open over it comes up above it and takes the activation. Without a
// main window, the modal dialog alone.
void TraerAlFrente();

// Where CentrarEnMonitor puts a window of the given size on a monitor.
QRect RectCentrado(const QSize& ventana, const QRect& monitor, int porcentaje);

// Normalises a maximised or minimised window, then: percentage >= 100 covers
// the monitor, 0 keeps the size (shrunk to the monitor), 1..99 sizes to that
// share of the monitor; the window is centred on its monitor.
void CentrarEnMonitor(QWidget* ventana, int porcentaje);

// The fitting of a new window to its monitor.
struct tAjusteMonitor {
    QSize tamano;        // the window's new size
    int porcentaje = 100; // < 100: window and controls rescaled to this
};
// A measure rescaled to a percentage, rounded.
int EscalarMedida(int medida, int porcentaje);

tAjusteMonitor CalcularAjusteMonitor(const QSize& ventana, const QSize& monitor, bool esVentanaPrincipal);
