/*
 * Restricts what can be typed into an address field: the input mask fixes the 15-character shape,
 * and a key filter owned by the field refuses printable characters that TeclaIPPermitida rejects
 * at the caret position.
 */
#include "server/EdicionIP.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class FiltroTeclasIP : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() != QEvent::KeyPress)
            return false;
        auto* edicion = qobject_cast<QLineEdit*>(objeto);
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        const QString texto = tecla->text();
        // Only typed characters are filtered; editing and navigation keys,
        // Enter and Escape keep their usual work.
        if (!edicion || texto.size() != 1 || !texto[0].isPrint())
            return false;
        // Returning true swallows the key, so a refused character never reaches the field.
        return !TeclaIPPermitida(texto[0], edicion->cursorPosition());
    }
};

} // namespace

bool TeclaIPPermitida(QChar tecla, int posicion)
{
    if (tecla.isDigit() && tecla.unicode() < 128)
        return true;
    if (tecla == u'\b')
        return true;
    // Positions 0, 4, 8 and 12 are the first character of each three-digit group in the mask, so a
    // dot there is refused.
    if (tecla == u'.')
        return posicion != 0 && posicion != 4 && posicion != 8 && posicion != 12;
    return false;
}

void PrepararEdicionIP(QLineEdit* edicion)
{
    edicion->setInputMask(QStringLiteral("000.000.000.000; "));
    edicion->setMaxLength(15);
    edicion->installEventFilter(new FiltroTeclasIP(edicion));
}

QString TextoIP(const QLineEdit* edicion)
{
    return edicion->displayText();
}
