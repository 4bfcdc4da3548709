#pragma once
// The console's pictures, drawn by the program itself: the image lists of the
// main window and its pages, the lamps, the dialogs' pictures and the
// program's icon. Drawn once, on first use.

#include <QIcon>
#include <QPixmap>

enum class tListaImagenes {
    Menu,        // 32 x 32, main actions and tool bar (ilMenu)
    MenuHot,     // the same under the mouse (ilMenuHot)
    MenuDis,     // the same disabled (ilMenuDis)
    Acciones,    // 24 x 24, pages and page actions (ilAcciones)
    AccionesHot, // the same under the mouse (ilAccionesHot)
    Leds,        // 16 x 16 lamps: 0 grey, 1 green, 2 red (il16x16)
    Usuarios,    // 16 x 16 sessions: 0 user, 1 user with computer, 2 user with globe (UserImageList)
};

// Images of the main-action list: 0 document, 1 edit, 2 add, 3 exit, 4 connect,
// 5 disconnect, 6 server, 7 backup, 8 restore, 9 help contents, 10 about.
// Images of the page-action list: 0 search, 1 edit user, 2 add user, 3 delete
// user, 4 status, 5 configuration, 6 users, 7 cancel, 8 refresh, 9 activate,
// 10 deactivate, 11 delete connection, 12 edit, 13 save.
int NumeroImagenes(tListaImagenes lista);
int TamanoImagenes(tListaImagenes lista);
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
