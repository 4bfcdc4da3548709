#pragma once
// The console's pictures, drawn by the program itself: the image lists of the
// main window and its pages, the lamps, the dialogs' pictures and the
// program's icon. Drawn once, on first use.

#include "framework/dibujos/Dibujos.h"

#include <QIcon>
#include <QPixmap>

// An empty pixmap for an index outside the list.
QPixmap Imagen(tListaImagenes lista, int indice);

// An action's icon: normal, hot (active) and disabled pictures of one index.
QIcon IconoMenu(int indice);
QIcon IconoAcciones(int indice);

// The picture of the login dialog's information panel, 32 x 32.
QPixmap ImagenConexion();
// The program's icon.
QIcon IconoAplicacion();
// The arrows of a tool bar's or menu bar's extension button.
QIcon IconoExtension(Qt::Orientation orientacion);
// The tile behind the main tool bar.
QPixmap FondoBarra();
