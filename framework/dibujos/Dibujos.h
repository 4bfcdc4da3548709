#pragma once
// The console's pictures: one SVG file each under resources/images/icons,
// drawn on a 32 x 32 grid and rasterised at build time at the sides the
// windows show them (ImagenesPrevias.h). Needs no windows.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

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

// The list a hot or disabled list shows in another mode (Menu for MenuHot), and that mode.
tListaImagenes ListaBase(tListaImagenes lista);
QIcon::Mode ModoLista(tListaImagenes lista);

// The SVG file of an image of a list ("document.svg"); empty outside the list.
QString ArchivoImagen(tListaImagenes lista, int indice);

// The pictures outside the lists.
enum class tDibujoSuelto {
    Conexion,            // the login dialog's picture, 32 x 32
    Aplicacion,          // the program's icon, at several sides
    ExtensionHorizontal, // the arrows of a horizontal bar's extension button
    ExtensionVertical,   // the same for a vertical bar
};
QString ArchivoDibujo(tDibujoSuelto dibujo);
// The sides the picture is rasterised at, smallest first.
QList<int> LadosDibujo(tDibujoSuelto dibujo);

// A picture rasterised at build time: an SVG file at one side.
struct tDibujo {
    QString archivo;
    int lado;
};
// Every picture the program shows, once for each side it is shown at.
QList<tDibujo> Dibujos();

// An image's look in a mode of its icon: brighter when Active or Selected,
// grey and faded when Disabled, unchanged when Normal.
QImage Variante(const QImage& base, QIcon::Mode modo);
