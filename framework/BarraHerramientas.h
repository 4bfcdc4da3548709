#pragma once
// The gradient background of the main window's page tool bars.

class QColor;
class QToolBar;

// Paints the bar from $00F4F4F4 to 20 per cent darker, one band per pixel
// line. A bar that already paints itself is left alone, with a warning when
// informarConflicto is true.
void DegradadoBarra(QToolBar* barra, bool informarConflicto);

// A bar that paints itself with the same gradient from another colour.
void PintarBarraDegradada(QToolBar* barra, const QColor& desde);

// Marks a bar as painting itself.
void MarcarDibujoPropio(QToolBar* barra);
