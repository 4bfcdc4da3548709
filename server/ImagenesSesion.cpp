/*
 * Builds the session-list icons, each painted with antialiasing on a transparent 16 x 16 pixmap.
 * Every state shows a bust; for the two connected states the bust moves left and a computer
 * (encrypted) or a globe (unencrypted) is painted at the right. UserImageList builds the three
 * once, in a function-local static, in the order of tImagenSesion, so an enum value indexes the
 * list.
 */
#include "server/ImagenesSesion.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kLado = 16;

// A small bust: head and shoulders, drawn left of centre when `aLaIzquierda`.
void dibujarUsuario(QPainter& p, bool aLaIzquierda)
{
    // Coordinates ending in .5 put the 1-pixel outlines on pixel centres. From x 3.5 the
    // 9-pixel-wide bust is centred; from x 0.5 it leaves room for the second figure, which starts
    // at x 8.5.
    const qreal x = aLaIzquierda ? 0.5 : 3.5;
    p.setPen(QPen(QColor(0x2B, 0x4A, 0x7A), 1));
    p.setBrush(QColor(0x4F, 0x81, 0xC7));
    QPainterPath hombros;
    hombros.moveTo(x, 15.5);
    hombros.cubicTo(x, 10.0, x + 9.0, 10.0, x + 9.0, 15.5);
    hombros.closeSubpath();
    p.drawPath(hombros);
    p.setBrush(QColor(0xF2, 0xC7, 0x9E));
    p.setPen(QPen(QColor(0x9A, 0x6B, 0x45), 1));
    p.drawEllipse(QRectF(x + 2.0, 3.0, 5.0, 6.0));
}

void dibujarOrdenador(QPainter& p)
{
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    p.drawRect(QRectF(8.5, 6.5, 7.0, 5.0));
    p.setBrush(QColor(0x3C, 0xA0, 0x3C));
    p.drawRect(QRectF(9.5, 7.5, 5.0, 3.0));
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRect(QRectF(10.5, 12.5, 3.0, 1.0));
    p.drawRect(QRectF(8.5, 14.5, 7.0, 1.0));
}

void dibujarGlobo(QPainter& p)
{
    const QRectF globo(8.5, 7.5, 7.0, 7.0);
    p.setPen(QPen(QColor(0x1E, 0x5A, 0x9A), 1));
    p.setBrush(QColor(0x7F, 0xC4, 0xF0));
    p.drawEllipse(globo);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(10.5, 7.5, 3.0, 7.0));
    p.drawLine(QPointF(8.5, 11.0), QPointF(15.5, 11.0));
}

QIcon imagen(tImagenSesion cual)
{
    QPixmap lienzo(kLado, kLado);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    dibujarUsuario(p, cual != isDesconectada);
    if (cual == isCifrada)
        dibujarOrdenador(p);
    else if (cual == isSinCifrar)
        dibujarGlobo(p);
    p.end();
    return QIcon(lienzo);
}

} // namespace

const QList<QIcon>& UserImageList()
{
    static const QList<QIcon> lista{imagen(isDesconectada), imagen(isCifrada), imagen(isSinCifrar)};
    return lista;
}
