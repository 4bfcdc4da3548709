#pragma once
// The drawings of the console's pictures. Every picture is drawn on a 32 x 32
// grid and scaled to the size asked for. Needs no windows.

#include <QImage>

#include <functional>

class QPainter;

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

using Dibujo = std::function<void(QPainter&)>;
// A drawing on a transparent square of the given side, anti-aliased.
QImage Dibujar(int tamano, const Dibujo& dibujo);
// An image of a list, drawn now; a null image for an index outside the list.
QImage DibujarImagen(tListaImagenes lista, int indice);
// The image is drawn with a letter, so only where the system's fonts are at hand.
bool ImagenConTexto(tListaImagenes lista, int indice);
// The hot (brighter) or disabled (grey and faded) look of an image; lista is
// MenuHot, AccionesHot or MenuDis.
QImage Variante(const QImage& base, tListaImagenes lista);

// The login dialog's picture, 32 x 32.
QImage DibujarConexion();
// The program's icon and a bar's extension arrows, onto a 32 x 32 grid.
void DibujarAplicacion(QPainter& p);
void DibujarExtension(QPainter& p, Qt::Orientation orientacion);
