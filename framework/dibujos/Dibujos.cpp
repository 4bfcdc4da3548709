/*
 * Maps the console's image lists and loose pictures to SVG file names and raster sides, and gives
 * each list's look. Hot and disabled lists have no files of their own: ListaBase folds them onto
 * Menu or Acciones, and the file, count and side lookups all go through it. ModoLista gives the
 * QIcon mode that Variante applies to the shared raster. Dibujos() expands the base lists and
 * loose pictures into every file-and-side pair to rasterise at build time.
 */
#include "framework/dibujos/Dibujos.h"

#include <QColor>

#include <algorithm>
#include <span>

namespace {

// The order of each array is the image index of its list, so it must match the numbering in
// Dibujos.h; reordering changes which picture every index shows.
constexpr const char* kMenu[] = {"document.svg", "edit-document.svg", "add-document.svg", "exit.svg",
                                 "connect.svg",  "disconnect.svg",    "server.svg",       "backup.svg",
                                 "restore.svg",  "help-contents.svg", "about.svg"};
constexpr const char* kAcciones[] = {"search.svg",        "edit-user.svg",  "add-user.svg",
                                     "delete-user.svg",   "status.svg",     "configuration.svg",
                                     "users.svg",         "cancel.svg",     "refresh.svg",
                                     "activate.svg",      "deactivate.svg", "delete-connection.svg",
                                     "edit-document.svg", "save.svg"};
constexpr const char* kLeds[] = {"lamp-grey.svg", "lamp-green.svg", "lamp-red.svg"};
constexpr const char* kUsuarios[] = {"user.svg", "user-computer.svg", "user-globe.svg"};

// Resolves through ListaBase, so MenuHot and MenuDis share kMenu, and Usuarios reaches kUsuarios
// by the default branch.
std::span<const char* const> archivos(tListaImagenes lista)
{
    switch (ListaBase(lista)) {
    case tListaImagenes::Menu:
        return kMenu;
    case tListaImagenes::Acciones:
        return kAcciones;
    case tListaImagenes::Leds:
        return kLeds;
    default:
        return kUsuarios;
    }
}

// Only base lists: the hot and disabled lists map onto these and differ only by mode, so listing
// them would rasterise the same files again.
constexpr tListaImagenes kListasBase[] = {tListaImagenes::Menu, tListaImagenes::Acciones, tListaImagenes::Leds,
                                          tListaImagenes::Usuarios};
constexpr tDibujoSuelto kSueltos[] = {tDibujoSuelto::Conexion, tDibujoSuelto::Aplicacion,
                                      tDibujoSuelto::ExtensionHorizontal, tDibujoSuelto::ExtensionVertical};

} // namespace

tListaImagenes ListaBase(tListaImagenes lista)
{
    switch (lista) {
    case tListaImagenes::MenuHot:
    case tListaImagenes::MenuDis:
        return tListaImagenes::Menu;
    case tListaImagenes::AccionesHot:
        return tListaImagenes::Acciones;
    default:
        return lista;
    }
}

QIcon::Mode ModoLista(tListaImagenes lista)
{
    switch (lista) {
    case tListaImagenes::MenuHot:
    case tListaImagenes::AccionesHot:
        return QIcon::Active;
    case tListaImagenes::MenuDis:
        return QIcon::Disabled;
    default:
        return QIcon::Normal;
    }
}

// Counts the base list's files, e.g. 11 for MenuHot and 14 for AccionesHot.
int NumeroImagenes(tListaImagenes lista)
{
    return int(archivos(lista).size());
}

int TamanoImagenes(tListaImagenes lista)
{
    switch (ListaBase(lista)) {
    case tListaImagenes::Menu:
        return 32;
    case tListaImagenes::Acciones:
        return 24;
    default:
        return 16;
    }
}

// The index is checked against the base list, so MenuDis with 3 gives "exit.svg" while 11 or -1
// gives an empty string.
QString ArchivoImagen(tListaImagenes lista, int indice)
{
    if (indice < 0 || indice >= NumeroImagenes(lista))
        return QString();
    return QLatin1String(archivos(lista)[indice]);
}

QString ArchivoDibujo(tDibujoSuelto dibujo)
{
    switch (dibujo) {
    case tDibujoSuelto::Conexion:
        return QStringLiteral("connection.svg");
    case tDibujoSuelto::Aplicacion:
        return QStringLiteral("application.svg");
    case tDibujoSuelto::ExtensionHorizontal:
        return QStringLiteral("extension-horizontal.svg");
    default:
        return QStringLiteral("extension-vertical.svg");
    }
}

QList<int> LadosDibujo(tDibujoSuelto dibujo)
{
    switch (dibujo) {
    case tDibujoSuelto::Conexion:
        return {32};
    case tDibujoSuelto::Aplicacion:
        // From a title bar's to the About box's and a task switcher's.
        return {16, 24, 32, 48, 64};
    default:
        return {16, 24, 32};
    }
}

// The lists give 11 + 14 + 3 + 3 = 31 entries and the loose pictures 1 + 5 + 3 + 3 = 12, so 43 in
// all; edit-document.svg appears twice, at 32 and at 24.
QList<tDibujo> Dibujos()
{
    QList<tDibujo> dibujos;
    for (const tListaImagenes lista : kListasBase)
        for (int indice = 0; indice < NumeroImagenes(lista); ++indice)
            dibujos.append({ArchivoImagen(lista, indice), TamanoImagenes(lista)});
    for (const tDibujoSuelto dibujo : kSueltos)
        for (const int lado : LadosDibujo(dibujo))
            dibujos.append({ArchivoDibujo(dibujo), lado});
    return dibujos;
}

QImage Variante(const QImage& base, QIcon::Mode modo)
{
    if (modo == QIcon::Normal)
        return base;
    // ARGB32 is unpremultiplied, so each pixel can be read and rewritten as a QRgb that carries
    // its own alpha.
    QImage imagen = base.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < imagen.height(); ++y) {
        auto* fila = reinterpret_cast<QRgb*>(imagen.scanLine(y));
        for (int x = 0; x < imagen.width(); ++x) {
            const QRgb c = fila[x];
            const int a = qAlpha(c);
            if (modo == QIcon::Disabled) {
                // Maps grey 0..255 into 150..235, a light grey. For example, qGray 120 gives 190,
                // and alpha 255 drops to 153.
                const int gris = 150 + qGray(c) / 3;
                fila[x] = qRgba(gris, gris, gris, a * 3 / 5);
            } else if (a > 0) {
                // Brighter and a little more saturated.
                QColor color = QColor::fromRgba(c);
                // Every mode except Normal and Disabled takes this branch, Selected included.
                // Saturation 200 becomes 220 and value 200 becomes 234, each capped at 255. Fully
                // transparent pixels are left as they are.
                color.setHsv(color.hsvHue(), std::min(255, color.hsvSaturation() * 11 / 10),
                             std::min(255, color.value() * 112 / 100 + 10), a);
                fila[x] = color.rgba();
            }
        }
    }
    return imagen;
}
