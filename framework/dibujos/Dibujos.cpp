#include "framework/dibujos/Dibujos.h"

#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

// Every picture is drawn on a 32 x 32 grid and scaled to its list's size, so
// the lists share one look: soft gradients, a darker outline, round joins.
namespace {

const QColor kAzul(52, 110, 190);
const QColor kVerde(46, 160, 67);
const QColor kRojo(205, 50, 45);
const QColor kAmbar(230, 160, 30);
const QColor kGris(120, 128, 138);
const QColor kPapel(250, 250, 246);

QBrush relleno(const QColor& color, const QRectF& caja)
{
    QLinearGradient g(caja.topLeft(), caja.bottomLeft());
    g.setColorAt(0, color.lighter(135));
    g.setColorAt(1, color.darker(110));
    return g;
}

QPen borde(const QColor& color, qreal ancho = 1.4)
{
    return QPen(color.darker(160), ancho, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void rectangulo(QPainter& p, const QRectF& r, const QColor& color, qreal radio = 2.5)
{
    p.setPen(borde(color));
    p.setBrush(relleno(color, r));
    p.drawRoundedRect(r, radio, radio);
}

void circulo(QPainter& p, const QPointF& centro, qreal radio, const QColor& color)
{
    const QRectF caja(centro.x() - radio, centro.y() - radio, 2 * radio, 2 * radio);
    QRadialGradient g(centro.x() - radio / 3, centro.y() - radio / 3, radio * 1.4);
    g.setColorAt(0, color.lighter(160));
    g.setColorAt(1, color.darker(115));
    p.setPen(borde(color));
    p.setBrush(g);
    p.drawEllipse(caja);
}

void trazo(QPainter& p, const QPainterPath& camino, const QColor& color, qreal ancho)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, ancho, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(camino);
}

void simbolo(QPainter& p, const QRectF& caja, const QString& texto, const QColor& color)
{
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(int(caja.height() * 0.8));
    p.setFont(f);
    p.setPen(color);
    p.drawText(caja, Qt::AlignCenter, texto);
}

// Small badges in the lower right corner: a disc with a white mark of two strokes.
void insignia(QPainter& p, const QColor& color, const QLineF& uno, const QLineF& otro)
{
    circulo(p, {24, 24}, 7, color);
    QPainterPath marca;
    for (const QLineF& linea : {uno, otro}) {
        marca.moveTo(linea.p1());
        marca.lineTo(linea.p2());
    }
    trazo(p, marca, Qt::white, 2.4);
}

void insigniaMas(QPainter& p) { insignia(p, kVerde, {24, 20, 24, 28}, {20, 24, 28, 24}); }

void insigniaAspa(QPainter& p) { insignia(p, kRojo, {21, 21, 27, 27}, {27, 21, 21, 27}); }

void lapiz(QPainter& p, qreal x, qreal y, qreal largo)
{
    p.save();
    p.translate(x, y);
    p.rotate(-45);
    rectangulo(p, QRectF(0, -3, largo, 6), kAmbar, 1);
    QPainterPath punta;
    punta.moveTo(0, -3);
    punta.lineTo(-5, 0);
    punta.lineTo(0, 3);
    punta.closeSubpath();
    p.setPen(borde(kAmbar, 1));
    p.setBrush(QColor(240, 215, 170));
    p.drawPath(punta);
    p.setBrush(kRojo.lighter(120));
    p.drawRoundedRect(QRectF(largo - 4, -3, 4, 6), 1, 1);
    p.restore();
}

void persona(QPainter& p, qreal x, qreal y, qreal escala, const QColor& color)
{
    p.save();
    p.translate(x, y);
    p.scale(escala, escala);
    QPainterPath cuerpo;
    cuerpo.moveTo(-9, 12);
    cuerpo.cubicTo(-9, 2, 9, 2, 9, 12);
    cuerpo.closeSubpath();
    p.setPen(borde(color));
    p.setBrush(relleno(color, QRectF(-9, 2, 18, 10)));
    p.drawPath(cuerpo);
    circulo(p, {0, -3}, 5.5, QColor(236, 190, 150));
    p.restore();
}

void pagina(QPainter& p, const QRectF& r)
{
    QPainterPath hoja;
    hoja.moveTo(r.left(), r.top());
    hoja.lineTo(r.right() - 6, r.top());
    hoja.lineTo(r.right(), r.top() + 6);
    hoja.lineTo(r.right(), r.bottom());
    hoja.lineTo(r.left(), r.bottom());
    hoja.closeSubpath();
    p.setPen(borde(kGris));
    p.setBrush(kPapel);
    p.drawPath(hoja);
    QPainterPath lineas;
    for (qreal y = r.top() + 9; y < r.bottom() - 3; y += 4) {
        lineas.moveTo(r.left() + 4, y);
        lineas.lineTo(r.right() - 4, y);
    }
    trazo(p, lineas, kGris.lighter(140), 1.2);
}

void enchufe(QPainter& p, qreal x, qreal y, bool izquierda, const QColor& color)
{
    const qreal s = izquierda ? 1 : -1;
    rectangulo(p, QRectF(izquierda ? x - 8 : x, y - 6, 8, 12), color, 2);
    QPainterPath patas;
    patas.moveTo(x, y - 3);
    patas.lineTo(x + s * 4, y - 3);
    patas.moveTo(x, y + 3);
    patas.lineTo(x + s * 4, y + 3);
    trazo(p, patas, QColor(150, 150, 150), 1.8);
    QPainterPath cable;
    cable.moveTo(x - s * 8, y);
    cable.lineTo(x - s * 13, y);
    trazo(p, cable, color.darker(140), 2.2);
}

void flechaCircular(QPainter& p, const QColor& color)
{
    QPainterPath arco;
    arco.arcMoveTo(QRectF(7, 7, 18, 18), 100);
    arco.arcTo(QRectF(7, 7, 18, 18), 100, 250);
    trazo(p, arco, color.darker(130), 5);
    trazo(p, arco, color.lighter(120), 2.6);
    QPainterPath punta;
    punta.moveTo(14, 2);
    punta.lineTo(21, 8);
    punta.lineTo(13, 12);
    punta.closeSubpath();
    p.setPen(borde(color, 1));
    p.setBrush(color.lighter(110));
    p.drawPath(punta);
}

void caja(QPainter& p)
{
    rectangulo(p, QRectF(5, 15, 22, 13), QColor(170, 120, 70));
    rectangulo(p, QRectF(3, 12, 26, 5), QColor(190, 140, 85), 1.5);
}

void flecha(QPainter& p, qreal x, qreal desde, qreal hasta, const QColor& color)
{
    const qreal s = hasta > desde ? 1 : -1;
    QPainterPath f;
    f.moveTo(x - 3, desde);
    f.lineTo(x + 3, desde);
    f.lineTo(x + 3, hasta - s * 6);
    f.lineTo(x + 7, hasta - s * 6);
    f.lineTo(x, hasta);
    f.lineTo(x - 7, hasta - s * 6);
    f.lineTo(x - 3, hasta - s * 6);
    f.closeSubpath();
    p.setPen(borde(color, 1.2));
    p.setBrush(relleno(color, f.boundingRect()));
    p.drawPath(f);
}

void engranaje(QPainter& p, const QPointF& c, qreal radio, const QColor& color)
{
    QPainterPath rueda;
    const int dientes = 8;
    for (int i = 0; i < dientes * 2; ++i) {
        const qreal angulo = i * M_PI / dientes;
        const qreal r = (i % 2 == 0) ? radio : radio * 0.78;
        const QPointF punto(c.x() + r * std::cos(angulo), c.y() + r * std::sin(angulo));
        const QPointF punto2(c.x() + r * std::cos(angulo + M_PI / dientes * 0.6),
                             c.y() + r * std::sin(angulo + M_PI / dientes * 0.6));
        if (i == 0)
            rueda.moveTo(punto);
        else
            rueda.lineTo(punto);
        rueda.lineTo(punto2);
    }
    rueda.closeSubpath();
    rueda.addEllipse(c, radio * 0.32, radio * 0.32);
    rueda.setFillRule(Qt::OddEvenFill);
    p.setPen(borde(color, 1.2));
    p.setBrush(relleno(color, rueda.boundingRect()));
    p.drawPath(rueda);
}

void monitor(QPainter& p, const QRectF& r)
{
    rectangulo(p, r, QColor(70, 80, 95), 2);
    p.setPen(Qt::NoPen);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(140, 200, 250));
    g.setColorAt(1, QColor(40, 110, 190));
    p.setBrush(g);
    p.drawRect(r.adjusted(2, 2, -2, -2));
    rectangulo(p, QRectF(r.center().x() - 5, r.bottom() + 1, 10, 3), QColor(110, 115, 125), 1);
}

void globo(QPainter& p, const QPointF& c, qreal radio)
{
    circulo(p, c, radio, QColor(60, 140, 210));
    QPainterPath meridianos;
    meridianos.addEllipse(c, radio * 0.45, radio);
    meridianos.moveTo(c.x() - radio, c.y());
    meridianos.lineTo(c.x() + radio, c.y());
    trazo(p, meridianos, QColor(220, 240, 255), 1.1);
}

const QList<Dibujo>& dibujosMenu()
{
    static const QList<Dibujo> lista = {
        [](QPainter& p) { pagina(p, QRectF(6, 3, 20, 26)); },
        [](QPainter& p) {
            pagina(p, QRectF(4, 3, 18, 24));
            lapiz(p, 14, 27, 19);
        },
        [](QPainter& p) {
            pagina(p, QRectF(4, 3, 18, 24));
            insigniaMas(p);
        },
        [](QPainter& p) {
            // Exit: a door and an arrow leaving through it.
            rectangulo(p, QRectF(5, 3, 15, 26), QColor(150, 105, 65), 1.5);
            circulo(p, {16, 17}, 1.4, kAmbar);
            QPainterPath f;
            f.moveTo(14, 13);
            f.lineTo(22, 13);
            f.lineTo(22, 8);
            f.lineTo(30, 16);
            f.lineTo(22, 24);
            f.lineTo(22, 19);
            f.lineTo(14, 19);
            f.closeSubpath();
            p.setPen(borde(kVerde, 1.2));
            p.setBrush(relleno(kVerde, f.boundingRect()));
            p.drawPath(f);
        },
        [](QPainter& p) {
            // Connect: two plugs joined, a green light above.
            enchufe(p, 16, 18, true, kAzul);
            enchufe(p, 16, 18, false, kAzul);
            circulo(p, {16, 6}, 4, kVerde);
        },
        [](QPainter& p) {
            enchufe(p, 11, 18, true, kGris);
            enchufe(p, 21, 18, false, kGris);
            circulo(p, {16, 6}, 4, kRojo);
        },
        [](QPainter& p) {
            // Server: a tower with drive bays and a gear.
            rectangulo(p, QRectF(4, 2, 17, 28), QColor(90, 100, 115), 2);
            for (qreal y : {6.0, 11.0, 16.0})
                rectangulo(p, QRectF(7, y, 11, 3), QColor(180, 190, 200), 0.8);
            circulo(p, {9, 25}, 1.6, kVerde);
            engranaje(p, {23, 22}, 8, kAmbar);
        },
        [](QPainter& p) {
            caja(p);
            flecha(p, 16, 0, 20, kAzul);
        },
        [](QPainter& p) {
            caja(p);
            flecha(p, 16, 22, 1, kVerde);
        },
        [](QPainter& p) {
            // Help contents: a book with a question mark.
            rectangulo(p, QRectF(6, 3, 20, 26), kAzul, 2);
            rectangulo(p, QRectF(6, 25, 20, 4), kPapel, 1);
            simbolo(p, QRectF(6, 3, 20, 22), QStringLiteral("?"), Qt::white);
        },
        [](QPainter& p) {
            circulo(p, {16, 16}, 13, kAzul);
            simbolo(p, QRectF(3, 3, 26, 26), QStringLiteral("i"), Qt::white);
        },
    };
    return lista;
}

const QList<Dibujo>& dibujosAcciones()
{
    static const QList<Dibujo> lista = {
        [](QPainter& p) {
            // Search: a magnifying glass.
            QPainterPath mango;
            mango.moveTo(19, 19);
            mango.lineTo(28, 28);
            trazo(p, mango, QColor(80, 60, 40), 5);
            circulo(p, {13, 13}, 9, QColor(170, 210, 240));
        },
        [](QPainter& p) {
            persona(p, 13, 14, 1.1, kAzul);
            lapiz(p, 17, 29, 15);
        },
        [](QPainter& p) {
            persona(p, 13, 14, 1.1, kAzul);
            insigniaMas(p);
        },
        [](QPainter& p) {
            persona(p, 13, 14, 1.1, kAzul);
            insigniaAspa(p);
        },
        [](QPainter& p) {
            // Status: a monitor with a pulse.
            monitor(p, QRectF(3, 4, 26, 20));
            QPainterPath pulso;
            pulso.moveTo(6, 15);
            pulso.lineTo(11, 15);
            pulso.lineTo(14, 8);
            pulso.lineTo(18, 21);
            pulso.lineTo(21, 13);
            pulso.lineTo(26, 13);
            trazo(p, pulso, QColor(200, 255, 200), 2);
        },
        [](QPainter& p) { engranaje(p, {16, 16}, 13, kGris); },
        [](QPainter& p) {
            persona(p, 20, 13, 0.95, kVerde);
            persona(p, 12, 16, 1.1, kAzul);
        },
        [](QPainter& p) {
            // Cancel: an arrow turning back.
            QPainterPath arco;
            arco.moveTo(8, 12);
            arco.cubicTo(14, 4, 28, 8, 26, 20);
            arco.cubicTo(25, 26, 18, 28, 13, 26);
            trazo(p, arco, kRojo.darker(130), 5);
            trazo(p, arco, kRojo.lighter(115), 2.6);
            QPainterPath punta;
            punta.moveTo(3, 6);
            punta.lineTo(12, 17);
            punta.lineTo(3, 17);
            punta.closeSubpath();
            p.setPen(borde(kRojo, 1));
            p.setBrush(kRojo);
            p.drawPath(punta);
        },
        [](QPainter& p) { flechaCircular(p, kVerde); },
        [](QPainter& p) {
            circulo(p, {16, 16}, 13, kVerde);
            QPainterPath triangulo;
            triangulo.moveTo(12, 9);
            triangulo.lineTo(23, 16);
            triangulo.lineTo(12, 23);
            triangulo.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPath(triangulo);
        },
        [](QPainter& p) {
            circulo(p, {16, 16}, 13, kRojo);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(10, 10, 12, 12), 1.5, 1.5);
        },
        [](QPainter& p) {
            enchufe(p, 9, 12, true, kGris);
            enchufe(p, 19, 12, false, kGris);
            insigniaAspa(p);
        },
        [](QPainter& p) {
            pagina(p, QRectF(4, 3, 18, 24));
            lapiz(p, 14, 27, 19);
        },
        [](QPainter& p) {
            // Save: a diskette.
            rectangulo(p, QRectF(4, 4, 24, 24), kAzul, 2);
            rectangulo(p, QRectF(9, 4, 14, 9), QColor(220, 225, 230), 1);
            rectangulo(p, QRectF(8, 17, 16, 11), kPapel, 1);
        },
    };
    return lista;
}

void dibujarLed(QPainter& p, int indice)
{
    const QColor colores[3] = {QColor(150, 150, 150), QColor(40, 190, 60), QColor(220, 40, 40)};
    const QColor color = colores[indice];
    QRadialGradient g(12, 11, 16);
    g.setColorAt(0, color.lighter(175));
    g.setColorAt(0.5, color);
    g.setColorAt(1, color.darker(160));
    p.setPen(QPen(color.darker(220), 1.6));
    p.setBrush(g);
    p.drawEllipse(QRectF(4, 4, 24, 24));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(9, 7, 10, 6));
}

void dibujarUsuario(QPainter& p, int indice)
{
    persona(p, indice == 0 ? 16 : 12, 15, 1.2, kAzul);
    if (indice == 1)
        monitor(p, QRectF(17, 17, 14, 10));
    else if (indice == 2)
        globo(p, {24, 23}, 7.5);
}

} // namespace

QImage Dibujar(int tamano, const Dibujo& dibujo)
{
    QImage imagen(tamano, tamano, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(tamano / 32.0, tamano / 32.0);
    dibujo(p);
    return imagen;
}

QImage Variante(const QImage& base, tListaImagenes lista)
{
    QImage imagen = base.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < imagen.height(); ++y) {
        auto* fila = reinterpret_cast<QRgb*>(imagen.scanLine(y));
        for (int x = 0; x < imagen.width(); ++x) {
            const QRgb c = fila[x];
            const int a = qAlpha(c);
            if (lista == tListaImagenes::MenuDis) {
                const int gris = 150 + qGray(c) / 3;
                fila[x] = qRgba(gris, gris, gris, a * 3 / 5);
            } else if (a > 0) {
                // Brighter and a little more saturated.
                QColor color = QColor::fromRgba(c);
                color.setHsv(color.hsvHue(), std::min(255, color.hsvSaturation() * 11 / 10),
                             std::min(255, color.value() * 112 / 100 + 10), a);
                fila[x] = color.rgba();
            }
        }
    }
    return imagen;
}

namespace {

tListaImagenes listaBase(tListaImagenes lista)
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

} // namespace

int NumeroImagenes(tListaImagenes lista)
{
    switch (listaBase(lista)) {
    case tListaImagenes::Menu:
        return int(dibujosMenu().size());
    case tListaImagenes::Acciones:
        return int(dibujosAcciones().size());
    default:
        return 3;
    }
}

int TamanoImagenes(tListaImagenes lista)
{
    switch (listaBase(lista)) {
    case tListaImagenes::Menu:
        return 32;
    case tListaImagenes::Acciones:
        return 24;
    default:
        return 16;
    }
}

bool ImagenConTexto(tListaImagenes lista, int indice)
{
    // The help contents and about pictures carry a letter.
    return listaBase(lista) == tListaImagenes::Menu && (indice == 9 || indice == 10);
}

QImage DibujarImagen(tListaImagenes lista, int indice)
{
    if (indice < 0 || indice >= NumeroImagenes(lista))
        return QImage();
    const int tamano = TamanoImagenes(lista);
    QImage imagen;
    switch (listaBase(lista)) {
    case tListaImagenes::Menu:
        imagen = Dibujar(tamano, dibujosMenu()[indice]);
        break;
    case tListaImagenes::Acciones:
        imagen = Dibujar(tamano, dibujosAcciones()[indice]);
        break;
    case tListaImagenes::Leds:
        imagen = Dibujar(tamano, [indice](QPainter& p) { dibujarLed(p, indice); });
        break;
    default:
        imagen = Dibujar(tamano, [indice](QPainter& p) { dibujarUsuario(p, indice); });
        break;
    }
    return lista == listaBase(lista) ? imagen : Variante(imagen, lista);
}

QImage DibujarConexion()
{
    return Dibujar(32, [](QPainter& p) {
        monitor(p, QRectF(2, 3, 20, 15));
        globo(p, {23, 22}, 8);
    });
}

void DibujarAplicacion(QPainter& p)
{
    rectangulo(p, QRectF(3, 6, 22, 22), QColor(90, 100, 115), 3);
    for (qreal y : {10.0, 15.0, 20.0})
        rectangulo(p, QRectF(6, y, 16, 3), QColor(180, 190, 200), 0.8);
    persona(p, 24, 16, 0.9, kAzul);
}

void DibujarExtension(QPainter& p, Qt::Orientation orientacion)
{
    // Two chevrons pointing the way the hidden items lie.
    if (orientacion == Qt::Vertical) {
        p.translate(32, 0);
        p.rotate(90);
    }
    for (qreal x : {9.0, 17.0}) {
        QPainterPath camino;
        camino.moveTo(x, 9);
        camino.lineTo(x + 6, 16);
        camino.lineTo(x, 23);
        trazo(p, camino, QColor(60, 60, 60), 3);
    }
}
