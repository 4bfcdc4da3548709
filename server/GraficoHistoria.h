#pragma once
// A small line chart of the server's history, painted by hand: its title (the
// window title, so the language database translates it as a caption), a
// legend with each series' latest value, the top of the value axis, and one
// line per series over a time span. A day of samples is reduced to one value
// per pixel column, the largest, so a peak is never lost; a gap in the
// samples (the server stopped) breaks the line.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

struct tSerieGrafico {
    QString nombre;
    QColor color;
    QList<QPointF> puntos; // x: milliseconds since the epoch, ascending; y: value
};

// The top of a value axis: the least of 1, 2 or 5 times a power of ten that
// is at least maximo, and at least 1 (an idle server draws on 0..1, not 0..0).
double TopeEje(double maximo);

// The largest y of the points in each pixel column of a plot `ancho` pixels
// wide over [desde, hasta]; x of the result is the column (0..ancho-1).
// Points outside the span are left out; a column without points gives none.
QList<QPointF> ColumnasMaximas(const QList<QPointF>& puntos, qint64 desde, qint64 hasta, int ancho);

// The runs of points without a gap longer than `hueco` milliseconds between two of them.
QList<QList<QPointF>> TramosSinHuecos(const QList<QPointF>& puntos, qint64 hueco);

class tGraficoHistoria : public QWidget {
    Q_OBJECT
public:
    explicit tGraficoHistoria(const QString& nombre, const QString& titulo, QWidget* parent = nullptr);

    // The series over [desde, hasta] (ms since the epoch); points further
    // apart than hueco ms are not joined. decimales: of the legend's values.
    void PonerSeries(const QList<tSerieGrafico>& series, qint64 desde, qint64 hasta, qint64 hueco, int decimales = 0);

    const QList<tSerieGrafico>& Series() const { return series_; }
    double Tope() const { return tope_; }
    // The legend as drawn: "name value" per series, "·" between them.
    QString TextoLeyenda() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(class QPaintEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    QList<tSerieGrafico> series_;
    qint64 desde_ = 0;
    qint64 hasta_ = 1;
    qint64 hueco_ = 0;
    int decimales_ = 0;
    double tope_ = 1;
};
