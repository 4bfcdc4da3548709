/*
 * Paints a history chart by hand. PonerSeries stores the series and their span, takes the axis top
 * from the largest value inside the span through TopeEje, and asks for a repaint. paintEvent draws
 * the header (a bold title, a legend that stops before it reaches the axis label, and the axis
 * top) and the guide lines. For each series it then splits the points into gap-free runs with
 * TramosSinHuecos, reduces each run to one maximum per pixel column with ColumnasMaximas, and
 * strokes the result as an antialiased path.
 */
#include "server/GraficoHistoria.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargenGrafico = 4;

QString textoValor(double valor, int decimales)
{
    return QLocale().toString(valor, 'f', decimales);
}

} // namespace

double TopeEje(double maximo)
{
    if (!std::isfinite(maximo) || maximo <= 1)
        return 1;
    // Example: maximo 37 gives potencia 10, and the first step with paso times 10 at least 37 is
    // 5, so the top is 50; maximo 100 gives potencia 100 and a top of 100.
    const double potencia = std::pow(10.0, std::floor(std::log10(maximo)));
    for (const double paso : {1.0, 2.0, 5.0, 10.0})
        if (paso * potencia >= maximo)
            return paso * potencia;
    return 10 * potencia;
}

QList<QPointF> ColumnasMaximas(const QList<QPointF>& puntos, qint64 desde, qint64 hasta, int ancho)
{
    QList<QPointF> columnas;
    if (ancho <= 0 || hasta <= desde)
        return columnas;
    // Pixels per millisecond: a 100-pixel plot over 86,400,000 ms gives one column per 864,000 ms.
    const double escala = double(ancho) / double(hasta - desde);
    for (const QPointF& punto : puntos) {
        if (punto.x() < double(desde) || punto.x() > double(hasta))
            continue;
        // A point exactly at hasta would land on column ancho, so it is clamped to the last
        // column. Because points arrive in ascending x, those sharing a column are consecutive,
        // and comparing with the last column found is enough to merge them.
        const double columna = std::min(double(ancho - 1), std::floor((punto.x() - double(desde)) * escala));
        if (!columnas.isEmpty() && columnas.last().x() == columna)
            columnas.last().setY(std::max(columnas.last().y(), punto.y()));
        else
            columnas.append(QPointF(columna, punto.y()));
    }
    return columnas;
}

QList<QList<QPointF>> TramosSinHuecos(const QList<QPointF>& puntos, qint64 hueco)
{
    QList<QList<QPointF>> tramos;
    for (const QPointF& punto : puntos) {
        // A run starts at the first point and again wherever the step from the run's last point
        // exceeds hueco; hueco 0 or less never splits. Example: x 0, 10 and 50 with hueco 20 give
        // the runs {0, 10} and {50}. Empty input gives no runs.
        if (tramos.isEmpty() || (hueco > 0 && punto.x() - tramos.last().last().x() > double(hueco)))
            tramos.append(QList<QPointF>());
        tramos.last().append(punto);
    }
    return tramos;
}

tGraficoHistoria::tGraficoHistoria(const QString& nombre, const QString& titulo, QWidget* parent) : QWidget(parent)
{
    setObjectName(nombre);
    setWindowTitle(titulo);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void tGraficoHistoria::PonerSeries(const QList<tSerieGrafico>& series, qint64 desde, qint64 hasta, qint64 hueco,
                                   int decimales)
{
    series_ = series;
    desde_ = desde;
    // Keeps the span at least 1 ms wide, because ColumnasMaximas returns nothing for an empty or
    // reversed span.
    hasta_ = std::max(hasta, desde + 1);
    hueco_ = hueco;
    decimales_ = decimales;
    // Starting at 0 means negative values never raise the axis, and series with no points in the
    // span leave the top at 1.
    double maximo = 0;
    for (const tSerieGrafico& serie : series_)
        for (const QPointF& punto : serie.puntos)
            if (punto.x() >= double(desde_) && punto.x() <= double(hasta_))
                maximo = std::max(maximo, punto.y());
    tope_ = TopeEje(maximo);
    update();
}

QString tGraficoHistoria::TextoLeyenda() const
{
    QStringList partes;
    for (const tSerieGrafico& serie : series_)
        partes.append(serie.puntos.isEmpty() ? serie.nombre
                                             : serie.nombre + u' ' + textoValor(serie.puntos.last().y(), decimales_));
    return partes.join(QStringLiteral(" \u00b7 "));
}

QSize tGraficoHistoria::minimumSizeHint() const
{
    const QFontMetrics medidas(font());
    return {160, medidas.height() + 24};
}

QSize tGraficoHistoria::sizeHint() const
{
    const QFontMetrics medidas(font());
    return {320, medidas.height() + 60};
}

void tGraficoHistoria::changeEvent(QEvent* evento)
{
    // The title and the font both shape the header, so either change repaints it.
    if (evento->type() == QEvent::WindowTitleChange || evento->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(evento);
}

void tGraficoHistoria::paintEvent(QPaintEvent*)
{
    QPainter pintor(this);
    pintor.fillRect(rect(), palette().color(QPalette::Base));
    pintor.setPen(palette().color(QPalette::Mid));
    pintor.drawRect(rect().adjusted(0, 0, -1, -1));

    // Title and legend on the first line, the axis top at its right.
    const QFontMetrics medidas(font());
    const int alto = medidas.height();
    const QRect cabecera(kMargenGrafico, 1, width() - 2 * kMargenGrafico, alto);
    // The axis top shows decimals only when it is below 10: top 2 with decimales 1 reads "2.0" in
    // the locale's format, while top 50 reads "50".
    const QString tope = textoValor(tope_, tope_ < 10 && decimales_ > 0 ? decimales_ : 0);
    const int anchoTope = medidas.horizontalAdvance(tope);
    pintor.setPen(palette().color(QPalette::Text));
    QFont negrita = font();
    negrita.setBold(true);
    pintor.setFont(negrita);
    const QString titulo = windowTitle();
    pintor.drawText(cabecera, Qt::AlignLeft | Qt::AlignVCenter, titulo);
    const int anchoTitulo = QFontMetrics(negrita).horizontalAdvance(titulo) + 8;
    pintor.setFont(font());
    int x = cabecera.left() + anchoTitulo;
    // The legend ends 8 pixels before the axis label; an entry that would cross that point is
    // dropped together with every entry after it.
    const int finLeyenda = cabecera.right() - anchoTope - 8;
    for (const tSerieGrafico& serie : series_) {
        const QString texto = serie.puntos.isEmpty()
                                  ? serie.nombre
                                  : serie.nombre + u' ' + textoValor(serie.puntos.last().y(), decimales_);
        const int ancho = 10 + medidas.horizontalAdvance(texto) + 8;
        if (x + ancho > finLeyenda)
            break;
        pintor.fillRect(QRect(x, cabecera.center().y() - 3, 7, 7), serie.color);
        pintor.drawText(QRect(x + 10, cabecera.top(), ancho, alto), Qt::AlignLeft | Qt::AlignVCenter, texto);
        x += ancho;
    }
    pintor.setPen(palette().color(QPalette::PlaceholderText));
    pintor.drawText(cabecera, Qt::AlignRight | Qt::AlignVCenter, tope);

    // The plot: 0 at the bottom, the axis top at the top.
    const QRect area(kMargenGrafico, cabecera.bottom() + 3, width() - 2 * kMargenGrafico, height() - alto - 8);
    // A widget too small for a plot below the header draws the header alone.
    if (area.width() < 2 || area.height() < 2)
        return;
    pintor.setPen(QPen(palette().color(QPalette::Midlight), 1, Qt::DotLine));
    pintor.drawLine(area.topLeft(), area.topRight());
    pintor.drawLine(area.left(), area.center().y(), area.right(), area.center().y());
    pintor.setPen(palette().color(QPalette::Mid));
    pintor.drawLine(area.bottomLeft(), area.bottomRight());

    pintor.setRenderHint(QPainter::Antialiasing);
    // Maps 0 to the bottom row and tope_ to the top row: in an area 101 pixels high with tope_ 50,
    // the scale is 2, so a value of 25 sits 50 pixels above the bottom.
    const double escalaY = double(area.height() - 1) / tope_;
    for (const tSerieGrafico& serie : series_) {
        pintor.setPen(QPen(serie.color, 1.5));
        for (const QList<QPointF>& tramo : TramosSinHuecos(serie.puntos, hueco_)) {
            const QList<QPointF> columnas = ColumnasMaximas(tramo, desde_, hasta_, area.width());
            // A run reduced to one column has no segment to stroke, so it is drawn as a single
            // point.
            if (columnas.size() == 1) {
                const QPointF p(area.left() + columnas[0].x(), area.bottom() - columnas[0].y() * escalaY);
                pintor.drawPoint(p);
                continue;
            }
            QPainterPath linea;
            for (qsizetype i = 0; i < columnas.size(); ++i) {
                const QPointF p(area.left() + columnas[i].x(), area.bottom() - columnas[i].y() * escalaY);
                if (i == 0)
                    linea.moveTo(p);
                else
                    linea.lineTo(p);
            }
            pintor.drawPath(linea);
        }
    }
}
