/*
 * Turns font descriptions into Qt fonts and palettes. Sizes are kept as design points and set as
 * pixels at 96 per inch, and PixelesDePuntos and TamanoFuente convert between the two.
 * AplicarDescFuente writes family, pixel size and style flags to a QFont, and the widget overload
 * then writes the text colour roles to the palette. The three house fonts are function-local
 * statics built on their first call from Arial 8-point descriptions.
 */
#include "framework/Fuentes.h"

#include "framework/Colores.h"

#include <QPalette>
#include <QWidget>

namespace {

// Text in a colour while the control is enabled; greyed while it is disabled,
// so that a disabled button or field never looks ready for use.
void ponerColorTexto(QPalette& p, QPalette::ColorRole papel, const QColor& color)
{
    p.setColor(QPalette::Active, papel, color);
    p.setColor(QPalette::Inactive, papel, color);
    // The disabled colour comes from the design palette, whatever colour was asked for.
    p.setColor(QPalette::Disabled, papel, ColorDiseno(ColorTextoDeshabilitado));
}

} // namespace

tDescFuente CrearDescFuente(const QString& nombre, int tamano, tEstilosFuente estilo,
                            const QColor& color, quint8 juegoCaracteres)
{
    // Names longer than 50 characters are cut, keeping the first 50.
    return tDescFuente{nombre.left(50), tamano, estilo, color, juegoCaracteres};
}

int PixelesDePuntos(int puntos)
{
    // Adding 36, half of 72, rounds to nearest: 8 points gives (768 + 36) / 72 = 11 pixels.
    return (puntos * 96 + 36) / 72;
}

int TamanoFuente(const QFont& fuente)
{
    // Pixel-sized fonts are converted back with the same rounding, so 11 pixels gives (792 + 48) /
    // 96 = 8 points; a point-sized font reports its point size as it is.
    if (fuente.pixelSize() > 0)
        return (fuente.pixelSize() * 72 + 48) / 96;
    return fuente.pointSize();
}

void PonerTamanoFuente(QFont& fuente, int puntos)
{
    fuente.setPixelSize(PixelesDePuntos(puntos));
}

void AplicarDescFuente(const tDescFuente& desc, QFont* fuente)
{
    if (!fuente)
        return;
    // A QFont carries no colour, so the description's colour reaches a control only through the
    // widget overload's palette.
    fuente->setFamily(desc.nombre);
    PonerTamanoFuente(*fuente, desc.tamano);
    fuente->setBold(desc.estilo.testFlag(tEstiloFuente::Negrita));
    fuente->setItalic(desc.estilo.testFlag(tEstiloFuente::Cursiva));
    fuente->setUnderline(desc.estilo.testFlag(tEstiloFuente::Subrayada));
    fuente->setStrikeOut(desc.estilo.testFlag(tEstiloFuente::Tachada));
}

void AplicarDescFuente(const tDescFuente& desc, QWidget* control)
{
    if (!control)
        return;
    QFont f = control->font();
    AplicarDescFuente(desc, &f);
    control->setFont(f);
    QPalette p = control->palette();
    for (QPalette::ColorRole papel : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        ponerColorTexto(p, papel, desc.color);
    control->setPalette(p);
}

void PonerEstiloFuente(QWidget* control, bool negrita, const QColor& color)
{
    if (!control)
        return;
    // Bold is only ever added; passing false leaves any bold already on the font.
    if (negrita) {
        QFont f = control->font();
        f.setBold(true);
        control->setFont(f);
    }
    if (color.isValid()) {
        QPalette p = control->palette();
        ponerColorTexto(p, QPalette::WindowText, color);
        ponerColorTexto(p, QPalette::Text, color);
        control->setPalette(p);
    }
}

namespace {

tDescFuente construir(tEstilosFuente estilo)
{
    return CrearDescFuente(QStringLiteral("Arial"), 8, estilo, Qt::black);
}

} // namespace

const tDescFuente& FuenteFormulario()
{
    static const tDescFuente f = construir({});
    return f;
}

const tDescFuente& FuenteEdicion()
{
    static const tDescFuente f = construir(tEstiloFuente::Negrita);
    return f;
}

const tDescFuente& FuenteRejilla()
{
    static const tDescFuente f = construir({});
    return f;
}
