/*
 * Keeps grid columns in place by undoing each drag, and paints the selected cells of an unfocused
 * grid in the inactive selection colour through a delegate.
 */
#include "framework/Rejillas.h"

#include "framework/Colores.h"

#include <QHeaderView>
#include <QTableView>

namespace {
const char* const kRestaurarColumna = "zelRestaurarColumna";
}

bool TieneRestaurarColumna(const QTableView* rejilla)
{
    return rejilla && rejilla->property(kRestaurarColumna).toBool();
}

void RestaurarColumna(QTableView* rejilla)
{
    // The property marks a grid already handled, so a second call cannot connect a second handler.
    if (!rejilla || TieneRestaurarColumna(rejilla))
        return;
    rejilla->setProperty(kRestaurarColumna, true);
    QHeaderView* cabecera = rejilla->horizontalHeader();
    QObject::connect(cabecera, &QHeaderView::sectionMoved, cabecera, [cabecera](int, int desde, int hasta) {
        // Blocking the header's signals keeps the reverse move from firing sectionMoved again and
        // undoing itself.
        const QSignalBlocker bloqueo(cabecera);
        cabecera->moveSection(hasta, desde);
    });
}

void DibujarCelda::initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const
{
    QStyledItemDelegate::initStyleOption(opcion, indice);
    auto* vista = qobject_cast<const QAbstractItemView*>(opcion->widget);
    if (vista && opcion->state.testFlag(QStyle::State_Selected) && !vista->hasFocus()) {
        opcion->backgroundBrush = ColorDiseno(ColorSeleccionInactiva);
        // Both palette groups get the colour so the style paints it whichever group it draws from.
        opcion->palette.setColor(QPalette::Inactive, QPalette::Highlight, ColorDiseno(ColorSeleccionInactiva));
        opcion->palette.setColor(QPalette::Active, QPalette::Highlight, ColorDiseno(ColorSeleccionInactiva));
    }
}

void InstalarDibujarCelda(QTableView* rejilla)
{
    if (!rejilla)
        return;
    QAbstractItemDelegate* actual = rejilla->itemDelegate();
    // Only a null delegate or an exact QStyledItemDelegate is replaced; subclasses and other
    // delegate classes are kept.
    if (actual && (qobject_cast<DibujarCelda*>(actual) || actual->metaObject() != &QStyledItemDelegate::staticMetaObject))
        return;
    rejilla->setItemDelegate(new DibujarCelda(rejilla));
}
