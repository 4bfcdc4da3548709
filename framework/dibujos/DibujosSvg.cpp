/*
 * Draws an SVG file into a square image of a given side; the generator of ImagenPrevia() calls it
 * once per picture.
 */
#include "framework/dibujos/DibujosSvg.h"

#include <QPainter>
#include <QSvgRenderer>

QImage RasterizarSvg(const QString& ruta, int lado)
{
    QSvgRenderer svg(ruta);
    if (!svg.isValid() || lado <= 0)
        return QImage();
    QImage imagen(lado, lado, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill makes whatever the SVG leaves undrawn
    // transparent.
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    return imagen;
}
