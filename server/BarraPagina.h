#pragma once
// The tool bar at the top of a page of the main window: flat, captions beside
// the 24 x 24 action images, buttons of one fixed size.

#include <QSize>
#include <QString>

#include <initializer_list>

class QAction;
class QToolBar;
class QWidget;

QToolBar* CrearBarraPagina(QWidget* pagina, const QString& nombre);
// Adds one button per action, each followed by a separator.
void AnadirBotones(QToolBar* barra, std::initializer_list<QAction*> acciones, QSize tamano);
