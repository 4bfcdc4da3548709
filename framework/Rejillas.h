#pragma once
// Data-grid behaviour shared by every window: columns stay where they were
// designed, and the selected row keeps a visible colour without the focus.

#include <QStyledItemDelegate>

class QTableView;

// Moves a column the user dragged back to its place; installed once per grid.
void RestaurarColumna(QTableView* rejilla);
bool TieneRestaurarColumna(const QTableView* rejilla);

// Draws selected cells of a grid without the focus on ColorSeleccionInactiva.
class DibujarCelda : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const override;
};

// Installs DibujarCelda unless the grid already has a delegate of its own.
void InstalarDibujarCelda(QTableView* rejilla);
