#include "framework/DialogosSistema.h"

#include "framework/ScriptedDialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace zel {

namespace {

QString textoPantalla(QString texto)
{
    return texto.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

void showPlainMessage(const QString& text)
{
    if (auto* guion = ScriptedDialogs::active()) {
        ShownDialog d;
        d.window = ShownDialog::PlainMessage;
        d.caption = QApplication::applicationName();
        d.text = text;
        guion->take(d, true);
        return;
    }
    QMessageBox caja(QMessageBox::NoIcon, QApplication::applicationName(), textoPantalla(text), QMessageBox::Ok,
                     QApplication::activeWindow());
    caja.setTextFormat(Qt::PlainText);
    caja.exec();
}

bool askPlainQuestion(const QString& title, const QString& text)
{
    if (auto* guion = ScriptedDialogs::active()) {
        ShownDialog d;
        d.window = ShownDialog::PlainQuestion;
        d.caption = title;
        d.text = text;
        d.kind = avConfirmacion;
        d.buttons = baSiNo;
        return guion->take(d, true);
    }
    QMessageBox caja(QMessageBox::Question, title, textoPantalla(text), QMessageBox::Yes | QMessageBox::No,
                     QApplication::activeWindow());
    caja.setTextFormat(Qt::PlainText);
    return caja.exec() == QMessageBox::Yes;
}

bool askPlainOkCancel(const QString& text)
{
    if (auto* guion = ScriptedDialogs::active()) {
        ShownDialog d;
        d.window = ShownDialog::PlainQuestion;
        d.caption = QApplication::applicationName();
        d.text = text;
        d.kind = avInformacion;
        d.buttons = baAceptarCancelar;
        return guion->take(d, true);
    }
    QMessageBox caja(QMessageBox::Information, QApplication::applicationName(), textoPantalla(text),
                     QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
    caja.setTextFormat(Qt::PlainText);
    return caja.exec() == QMessageBox::Ok;
}

void showPlainError(const QString& text)
{
    if (auto* guion = ScriptedDialogs::active()) {
        ShownDialog d;
        d.window = ShownDialog::PlainMessage;
        d.caption = QApplication::applicationName();
        d.text = text;
        d.kind = avError;
        guion->take(d, true);
        return;
    }
    QMessageBox caja(QMessageBox::Critical, QApplication::applicationName(), textoPantalla(text), QMessageBox::Ok,
                     QApplication::activeWindow());
    caja.setTextFormat(Qt::PlainText);
    caja.exec();
}

} // namespace zel
