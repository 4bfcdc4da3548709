/*
 * Shows the platform's message boxes, or hands their description to the test script when one is
 * active. Each public call builds a ShownDialog with caption, text, kind and buttons. It passes
 * that to mostrarCaja with the matching icon and buttons, and only the question calls return its
 * bool result.
 */
#include "framework/DialogosSistema.h"

#include "framework/ScriptedDialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace zel {

namespace {

QString textoPantalla(QString texto)
{
    // Texts may break lines with CR, as the error tables do; CR LF and a lone CR both become LF.
    // Example: "a\r\rb" shows as a, a blank line, then b.
    return texto.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

namespace {

// Records the box for a test script, or shows it; true when the answer is the
// affirmative button (the only button of a message).
bool mostrarCaja(ShownDialog d, QMessageBox::Icon icono, QMessageBox::StandardButtons botones,
                 QMessageBox::StandardButton afirmativo)
{
    if (auto* guion = ScriptedDialogs::active())
        return guion->take(d, true);
    // Parented to the active window, which is null before any window exists; the plain text format
    // keeps markup-like text literal.
    QMessageBox caja(icono, d.caption, textoPantalla(d.text), botones, QApplication::activeWindow());
    caja.setTextFormat(Qt::PlainText);
    return caja.exec() == afirmativo;
}

ShownDialog caja(ShownDialog::Window ventana, const QString& caption, const QString& text, tTipoAviso kind,
                 tBotonesAviso buttons)
{
    ShownDialog d;
    d.window = ventana;
    d.caption = caption;
    d.text = text;
    d.kind = kind;
    d.buttons = buttons;
    return d;
}

} // namespace

void showPlainMessage(const QString& text)
{
    mostrarCaja(caja(ShownDialog::PlainMessage, QApplication::applicationName(), text, avInformacion, baAceptar),
                QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok);
}

bool askPlainQuestion(const QString& title, const QString& text)
{
    return mostrarCaja(caja(ShownDialog::PlainQuestion, title, text, avConfirmacion, baSiNo), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

bool askPlainOkCancel(const QString& text)
{
    return mostrarCaja(
        caja(ShownDialog::PlainQuestion, QApplication::applicationName(), text, avInformacion, baAceptarCancelar),
        QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
}

void showPlainError(const QString& text)
{
    mostrarCaja(caja(ShownDialog::PlainMessage, QApplication::applicationName(), text, avError, baAceptar),
                QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace zel
