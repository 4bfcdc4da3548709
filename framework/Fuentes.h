#pragma once
// Font descriptions and the three fonts of the house style.

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

enum class tEstiloFuente { Negrita = 1, Cursiva = 2, Subrayada = 4, Tachada = 8 };
Q_DECLARE_FLAGS(tEstilosFuente, tEstiloFuente)
Q_DECLARE_OPERATORS_FOR_FLAGS(tEstilosFuente)

struct tDescFuente {
    QString nombre;        // at most 50 characters
    int tamano = 8;        // points
    tEstilosFuente estilo;
    QColor color = Qt::black;
    quint8 juegoCaracteres = 1; // the default character set
};

tDescFuente CrearDescFuente(const QString& nombre, int tamano, tEstilosFuente estilo,
                            const QColor& color, quint8 juegoCaracteres = 1);

// Points at the designs' 96 pixels per inch, rounded as the designs did.
int PixelesDePuntos(int puntos);

// Sets name, size, style and colour; a null widget or font is left alone.
void AplicarDescFuente(const tDescFuente& desc, QFont* fuente);
void AplicarDescFuente(const tDescFuente& desc, QWidget* control);

// The design size of a font in points (fonts are set in pixels at 96 dpi).
int TamanoFuente(const QFont& fuente);
void PonerTamanoFuente(QFont& fuente, int puntos);

// Adds bold when asked; an invalid colour leaves the text colour alone.
void PonerEstiloFuente(QWidget* control, bool negrita, const QColor& color = QColor());

// The house fonts, built at start-up.
const tDescFuente& FuenteFormulario();
const tDescFuente& FuenteEdicion();
const tDescFuente& FuenteRejilla();
