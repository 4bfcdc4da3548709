/*
 * Converts letter case with a Spanish-aware mapping and splits semicolon lists. ASCII letters
 * shift by offset, and the six accented letters map through kPequenas and kCapitales, which must
 * keep the same order.
 */
#include "core/Texto.h"

namespace {

constexpr char16_t kPequenas[] = u"áéíñóú";
constexpr char16_t kCapitales[] = u"ÁÉÍÑÓÚ";

QChar aMayuscula(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
        return QChar(char16_t(u - u'a' + u'A'));
    // The loop stops at the literal's terminating zero; any other character comes back unchanged.
    for (int i = 0; kPequenas[i]; ++i) {
        if (kPequenas[i] == u)
            return QChar(kCapitales[i]);
    }
    return c;
}

QChar aMinuscula(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return QChar(char16_t(u - u'A' + u'a'));
    for (int i = 0; kCapitales[i]; ++i) {
        if (kCapitales[i] == u)
            return QChar(kPequenas[i]);
    }
    return c;
}

} // namespace

QString MayusculasEsp(const QString& texto)
{
    QString resultado = texto;
    for (QChar& c : resultado)
        c = aMayuscula(c);
    return resultado;
}

QString MinusculasEsp(const QString& texto)
{
    QString resultado = texto;
    for (QChar& c : resultado)
        c = aMinuscula(c);
    return resultado;
}

QString PrimeraMayuscula(const QString& texto)
{
    if (texto.isEmpty())
        return texto;
    QString resultado = texto;
    resultado[0] = aMayuscula(resultado[0]);
    return resultado;
}

void DividirLista(const QString& texto, QStringList& lista)
{
    lista = texto.split(u';');
    // split yields at least one piece, so last() is valid; empty text gives an empty list.
    if (lista.last().isEmpty())
        lista.removeLast();
}
