/*
 * Paints tool bars with a gradient through an event filter that takes over their paint events. A
 * dynamic property marks bars that paint themselves, and DegradadoBarra leaves those bars alone.
 */
#include "framework/BarraHerramientas.h"

#include "core/Avisos.h"
#include "framework/Colores.h"
#include "framework/Graficos.h"

#include <QEvent>
#include <QPainter>
#include <QToolBar>

namespace {

const char* const kDibujoPropio = "zelDibujoPropio";

class PintorBarra : public QObject {
public:
    explicit PintorBarra(const QColor& desde, QObject* parent = nullptr) : QObject(parent), desde_(desde) {}

    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        auto* barra = qobject_cast<QToolBar*>(objeto);
        // Only paint events of tool bars are handled. Returning true for them stops the bar's own
        // painting, so the gradient replaces it.
        if (!barra || evento->type() != QEvent::Paint)
            return false;
        QPainter p(barra);
        const bool vertical = barra->orientation() == Qt::Vertical;
        // The gradient runs from desde_ to OscurecerColor(desde_, 20). It spans the bar's width
        // when the bar is vertical and its height when horizontal.
        RellenarDegradado(p, desde_, OscurecerColor(desde_, 20), vertical, barra->rect(),
                          vertical ? barra->width() : barra->height());
        return true;
    }

private:
    QColor desde_;
};

PintorBarra& pintor()
{
    // One filter is shared by every bar that DegradadoBarra paints. It is created on first use and
    // lives until the program ends.
    static PintorBarra p(ColorDiseno(ColorBarraDegradado));
    return p;
}

} // namespace

void MarcarDibujoPropio(QToolBar* barra)
{
    if (barra)
        barra->setProperty(kDibujoPropio, true);
}

void DegradadoBarra(QToolBar* barra, bool informarConflicto)
{
    if (!barra)
        return;
    barra->setContentsMargins(0, 0, 0, 0);
    // A second call to DegradadoBarra on the same bar takes this path, because the first call
    // marked the bar.
    if (barra->property(kDibujoPropio).toBool()) {
        if (informarConflicto)
            MostrarAviso(QString(),
                         QStringLiteral("Error: %1.OnCustomDraw ya est\u00e1 asignado").arg(barra->objectName()),
                         avAdvertencia);
        return;
    }
    MarcarDibujoPropio(barra);
    barra->installEventFilter(&pintor());
    barra->update();
}

void PintarBarraDegradada(QToolBar* barra, const QColor& desde)
{
    if (!barra)
        return;
    MarcarDibujoPropio(barra);
    // Each call installs a new filter, owned by the bar and deleted with it. No existing mark is
    // checked.
    barra->installEventFilter(new PintorBarra(desde, barra));
    barra->update();
}
