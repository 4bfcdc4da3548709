/*
 * Gives input controls a focus highlight, a digits-only key filter and backgrounds by mode. Each
 * control's state lives in dynamic properties, so one shared event filter serves every control.
 * PrepararControles and HacerNumerico mark controls and install that filter once per control. The
 * filter then calls ResaltarAlEntrar on focus-in and RestaurarAlSalir on focus-out, and swallows
 * non-digit key presses. Background changes go through ponerFondo, which stores the new colour as
 * the control's own, so leaving the focus shows that colour instead of the one saved at focus-in.
 */
#include "framework/Controles.h"

#include "framework/Colores.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTextEdit>

namespace {

// Names of dynamic properties: a control with kResaltado true gets the focus handlers, and one
// with kNumerico true gets the key filter.
const char* const kResaltado = "zelResaltarAlEntrar";
const char* const kNumerico = "zelHacerNumerico";
// Set while a control shows the focus colour; its own colour is kept in kFondoPropio.
const char* const kConFoco = "zelConColorFoco";
// Holds the colour shown before the focus colour, or a colour set while highlighted; focus-out
// paints it back.
const char* const kFondoPropio = "zelFondoPropio";

// Owns the shared event handlers attached to controls. What the highlight
// needs is kept on each control, so that the highlight of one control never
// depends on the focus history of another.
class tClaseAux : public QObject {
public:
    // Focus events are never consumed, so the control still handles them. A key press is consumed
    // (true) when its text holds any printable character that is not an ASCII digit; keys with
    // empty text, such as arrows, pass.
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        auto* control = qobject_cast<QWidget*>(objeto);
        if (!control)
            return false;
        if (evento->type() == QEvent::FocusIn && control->property(kResaltado).toBool())
            ResaltarAlEntrar(control);
        else if (evento->type() == QEvent::FocusOut && control->property(kResaltado).toBool())
            RestaurarAlSalir(control);
        else if (evento->type() == QEvent::KeyPress && control->property(kNumerico).toBool()) {
            const QString texto = static_cast<QKeyEvent*>(evento)->text();
            for (QChar c : texto)
                if (c.unicode() >= 32 && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                    return true;
        }
        return false;
    }
};

// One filter object for every control, created on first use and kept until the program ends.
tClaseAux& claseAux()
{
    static tClaseAux aux;
    return aux;
}

// Only line edits and the two text edits have a read-only state; any other control counts as
// writable.
bool soloLectura(const QWidget* control)
{
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(control))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(control))
        return e->isReadOnly();
    return false;
}

bool editableAhora(const QWidget* control)
{
    return control->isEnabled() && !soloLectura(control);
}

// Sets the palette's Base role; an editable combo box passes the colour on to its inner line edit
// too.
void pintarFondo(QWidget* control, const QColor& color)
{
    QPalette p = control->palette();
    p.setColor(QPalette::Base, color);
    control->setPalette(p);
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        pintarFondo(combo->lineEdit(), color);
}

// The control's own background. A control showing the focus colour keeps it
// while it still has the focus and can be edited, and takes the new colour
// when the focus leaves.
void ponerFondo(QWidget* control, const QColor& color)
{
    // While highlighted, only the stored own colour changes if the control keeps the focus and is
    // still editable. Otherwise the highlight is dropped here and the new colour painted at once,
    // rather than waiting for a focus-out.
    if (control->property(kConFoco).toBool()) {
        control->setProperty(kFondoPropio, color);
        if (control->hasFocus() && editableAhora(control))
            return;
        control->setProperty(kConFoco, false);
    }
    pintarFondo(control, color);
}

// Mode 0 is read-only, 2 inactive, and any other value (1 or out of range) editable.
QColor colorModo(int modo)
{
    switch (modo) {
    case 0:
        return ColorDiseno(ColorSoloLectura);
    case 2:
        return ColorDiseno(ColorInactivo);
    default:
        return ColorDiseno(ColorEditable);
    }
}

// Input controls of a container, without the editors inside combo boxes.
QList<QWidget*> controlesEntrada(QWidget* contenedor)
{
    QList<QWidget*> lista;
    if (!contenedor)
        return lista;
    for (QWidget* w : contenedor->findChildren<QWidget*>()) {
        if (!EsControlEntrada(w))
            continue;
        bool dentroDeOtro = false;
        // Walks up to the container; a widget anywhere below a combo box or spin box, such as
        // their inner line edits, is left out.
        for (QObject* p = w->parent(); p && p != contenedor; p = p->parent())
            dentroDeOtro = dentroDeOtro || qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p);
        if (!dentroDeOtro)
            lista.append(w);
    }
    return lista;
}

} // namespace

bool EsControlEntrada(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QTextEdit*>(control) ||
           qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QComboBox*>(control) ||
           (qobject_cast<const QListView*>(control) != nullptr);
}

void PrepararControles(QWidget* contenedor)
{
    for (QWidget* control : controlesEntrada(contenedor)) {
        // A control that is read-only at this moment never gets the highlight, even if made
        // editable later; the property check keeps the filter from being installed twice.
        if (soloLectura(control) || control->property(kResaltado).toBool())
            continue;
        control->setProperty(kResaltado, true);
        control->installEventFilter(&claseAux());
    }
}

void ResaltarAlEntrar(QWidget* control)
{
    // The kConFoco check keeps a second focus-in from saving the focus colour as the control's
    // own, which would make focus-out restore the focus colour.
    if (!control || !editableAhora(control) || control->property(kConFoco).toBool())
        return;
    control->setProperty(kFondoPropio, control->palette().color(QPalette::Base));
    control->setProperty(kConFoco, true);
    pintarFondo(control, ColorDiseno(ColorFoco));
}

void RestaurarAlSalir(QWidget* control)
{
    // Whatever happened meanwhile (the control disabled or made read-only
    // while it had the focus), the focus colour leaves with the focus.
    if (!control || !control->property(kConFoco).toBool())
        return;
    control->setProperty(kConFoco, false);
    pintarFondo(control, control->property(kFondoPropio).value<QColor>());
}

void ColorearControles(QWidget* contenedor, int modo)
{
    if (!contenedor)
        return;
    for (QWidget* control : controlesEntrada(contenedor))
        ponerFondo(control, colorModo(modo));
    // Table views are not input controls but take the same colour.
    for (QTableView* rejilla : contenedor->findChildren<QTableView*>())
        ponerFondo(rejilla, colorModo(modo));
}

void HacerEditable(QWidget* control, int modo, bool cambiar3D)
{
    // Modes other than 0 and 1 reach only combo boxes. Example: HacerEditable(combo, 2, true)
    // leaves frame, colour and focus policy as they are and just calls setEnabled(false).
    if (!control || (modo != 0 && modo != 1 && !qobject_cast<QComboBox*>(control)))
        return;
    const bool editable = modo == 1;
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (modo == 0 || modo == 1) {
            if (cambiar3D)
                combo->setFrame(editable);
            ponerFondo(combo, colorModo(modo));
            combo->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
        }
        combo->setEnabled(editable);
        return;
    }
    if (auto* edicion = qobject_cast<QLineEdit*>(control)) {
        edicion->setReadOnly(!editable);
        if (cambiar3D)
            edicion->setFrame(editable);
    } else if (auto* texto = qobject_cast<QTextEdit*>(control)) {
        texto->setReadOnly(!editable);
        if (cambiar3D)
            texto->setFrameShape(editable ? QFrame::StyledPanel : QFrame::NoFrame);
    } else if (auto* plano = qobject_cast<QPlainTextEdit*>(control)) {
        plano->setReadOnly(!editable);
        if (cambiar3D)
            plano->setFrameShape(editable ? QFrame::StyledPanel : QFrame::NoFrame);
    } else {
        return;
    }
    // Coloured after setReadOnly so ponerFondo sees the new state: a focused control just made
    // read-only drops its highlight and shows the read-only colour at once.
    ponerFondo(control, colorModo(modo));
    control->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
}

void HacerEditables(QWidget* contenedor, int modo, bool cambiar3D)
{
    for (QWidget* control : controlesEntrada(contenedor))
        HacerEditable(control, modo, cambiar3D);
}

void HacerNumerico(QLineEdit* edicion)
{
    if (!edicion)
        return;
    edicion->setProperty("tag", 0);
    // A second call only resets the tag; the filter and validator are added once.
    if (edicion->property(kNumerico).toBool())
        return;
    edicion->setProperty(kNumerico, true);
    edicion->installEventFilter(&claseAux());
    // Pasted text is held to the same rule as typed text.
    if (!edicion->validator())
        edicion->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edicion));
}

void EstiloPanel(QWidget* panel, int modo)
{
    if (!panel)
        return;
    // Other modes leave the palette alone and only make the font bold; autoFillBackground makes
    // the widget paint its Window colour.
    if (modo == 0 || modo == 1) {
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, ColorDiseno(modo == 0 ? ColorPanelFondo0 : ColorPanelFondo1));
        p.setColor(QPalette::WindowText, ColorDiseno(modo == 0 ? ColorPanelTexto0 : ColorPanelTexto1));
        panel->setPalette(p);
        panel->setAutoFillBackground(true);
    }
    QFont f = panel->font();
    f.setBold(true);
    panel->setFont(f);
}
