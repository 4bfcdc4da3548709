/*
 * Darkens colours by a percentage and paints a stepped gradient as solid bands, rounding half to
 * even throughout.
 */
#include "framework/Graficos.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

int Redondear(double valor)
{
    return int(std::nearbyint(valor));
}

QColor OscurecerColor(const QColor& color, int porcentaje)
{
    if (!color.isValid())
        return color;
    // With porcentaje 0 and red 200, the channel becomes round(200 × 80 / 100) = 160; the result
    // is built from red, green and blue only, so alpha is not carried over.
    int p = porcentaje == 0 ? 20 : std::clamp(porcentaje, 1, 99);
    auto canal = [p](int v) { return std::clamp(Redondear(v * (100 - p) / 100.0), 0, 255); };
    return QColor(canal(color.red()), canal(color.green()), canal(color.blue()));
}

void RellenarDegradado(QPainter& lienzo, const QColor& desde, const QColor& hasta, bool aTraves,
                       const QRect& rect, int pasos)
{
    pasos = std::max(pasos, 1);
    const double tamano = (aTraves ? rect.width() : rect.height()) / double(pasos);
    // Each band is one pixel thicker than its rounded step, so rounded starts leave no gaps: a
    // width of 100 in 3 steps starts bands at 0, 33 and 67, each 34 wide.
    const int grueso = Redondear(tamano) + 1;
    lienzo.save();
    for (int i = 0; i < pasos; ++i) {
        auto canal = [i, pasos](int a, int b) { return Redondear(a + (b - a) * i / double(pasos)); };
        QColor c(canal(desde.red(), hasta.red()), canal(desde.green(), hasta.green()),
                 canal(desde.blue(), hasta.blue()));
        const int inicio = Redondear(i * tamano);
        QRect banda = aTraves ? QRect(rect.left() + inicio, rect.top(), grueso, rect.height())
                              : QRect(rect.left(), rect.top() + inicio, rect.width(), grueso);
        lienzo.fillRect(banda, c);
    }
    lienzo.restore();
}
