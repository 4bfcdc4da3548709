#pragma once
// The console's pictures: the image lists of the main window and its pages,
// the lamps, the dialogs' pictures and the program's icon, as rasterised at
// build time. An icon's hot and disabled looks come from its QIcon mode.

#include "framework/dibujos/Dibujos.h"

#include <QIcon>
#include <QPixmap>

// An image of a list; a hot or disabled list gives its base list's image in
// that look. An empty pixmap for an index outside the list.
QPixmap Imagen(tListaImagenes lista, int indice);

// An action's icon: the list's picture of one index, brighter when Active or
// Selected, grey when Disabled.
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
