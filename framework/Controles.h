#pragma once
// The behaviour of input controls: focus highlight, read-only look, colours
// by mode, digits-only edits and information panels.
//
// Input controls are line edits (also masked), text edits, combo boxes and
// list views.

class QLineEdit;
class QWidget;

bool EsControlEntrada(const QWidget* control);

// Installs the focus highlight on every input control in the container that is not read-only.
void PrepararControles(QWidget* contenedor);
// The focus handlers: a control that can be edited now takes the focus
// colour; a highlighted control gets its own colour back, whatever became of
// it while it had the focus.
void ResaltarAlEntrar(QWidget* control);
void RestaurarAlSalir(QWidget* control);

// Background of input controls and grids: 0 read-only, 1 editable, 2 inactive.
void ColorearControles(QWidget* contenedor, int modo);
// 0 read-only, 1 editable; combo boxes keep their state but are enabled only in mode 1.
void HacerEditable(QWidget* control, int modo, bool cambiar3D);
void HacerEditables(QWidget* contenedor, int modo, bool cambiar3D);
// Digits only; control characters such as backspace pass.
void HacerNumerico(QLineEdit* edicion);
// Information panel colours (modes 0 and 1) and bold text (every mode).
void EstiloPanel(QWidget* panel, int modo);
