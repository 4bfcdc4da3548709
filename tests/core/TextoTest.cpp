/*
 * Table-driven checks of the text helpers. Upper- and lower-casing change ASCII letters and the
 * Spanish accented vowels and ñ, but leave other accented letters such as ü and à alone. Other
 * cases capitalise only the first character and split a semicolon-separated list.
 */
#include "core/Texto.h"

#include <gtest/gtest.h>

namespace {

struct CasoTexto {
    const char16_t* entrada;
    const char16_t* esperado;
};

// Builds a QString from a UTF-16 literal, so the cases can hold non-ASCII letters directly.
QString q(const char16_t* s) { return QString::fromUtf16(s); }

TEST(Texto, MayusculasEspSoloEspanolasYAscii)
{
    const CasoTexto casos[] = {
        {u"árbol ñandú", u"ÁRBOL ÑANDÚ"},
        {u"éíó", u"ÉÍÓ"},
        {u"über àè", u"üBER àè"},  // other accented letters stay as they are
        {u"abc-123_xyz", u"ABC-123_XYZ"},
        {u"", u""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(MayusculasEsp(q(c.entrada)), q(c.esperado)) << q(c.entrada).toStdString();
}

TEST(Texto, MinusculasEspSoloEspanolasYAscii)
{
    const CasoTexto casos[] = {
        {u"ÁRBOL Ñ", u"árbol ñ"},
        {u"ÉÍÓÚ", u"éíóú"},
        {u"ÜBER ÀÈ", u"Über ÀÈ"},
        {u"ADMINEMPLEADOSZEL.OPC", u"adminempleadoszel.opc"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(MinusculasEsp(q(c.entrada)), q(c.esperado)) << q(c.entrada).toStdString();
}

TEST(Texto, PrimeraMayusculaCambiaSoloLaPrimera)
{
    const CasoTexto casos[] = {
        {u"ésta", u"Ésta"}, {u"ñu", u"Ñu"}, {u"today", u"Today"}, {u"aBC", u"ABC"},
        {u"1abc", u"1abc"}, {u"", u""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(PrimeraMayuscula(q(c.entrada)), q(c.esperado)) << q(c.entrada).toStdString();
}

TEST(Texto, DividirListaPorPuntoYComa)
{
    struct Caso {
        QString texto;
        QStringList esperado;
    };
    // One trailing semicolon ends the list without adding an empty item, but a second one adds it.
    // An empty text gives no items.
    const Caso casos[] = {
        {QStringLiteral("First record;Previous record;Next record;Last record"),
         {QStringLiteral("First record"), QStringLiteral("Previous record"), QStringLiteral("Next record"),
          QStringLiteral("Last record")}},
        {QStringLiteral("uno;;dos"), {QStringLiteral("uno"), QString(), QStringLiteral("dos")}},
        {QStringLiteral("uno;"), {QStringLiteral("uno")}},
        {QStringLiteral("uno;;"), {QStringLiteral("uno"), QString()}},
        {QStringLiteral(";uno"), {QString(), QStringLiteral("uno")}},
        {QString(), {}},
    };
    for (const auto& c : casos) {
        // Seeded with a stale item to show that DividirLista replaces the list's contents instead
        // of appending to them.
        QStringList lista{QStringLiteral("left over")};
        DividirLista(c.texto, lista);
        EXPECT_EQ(lista, c.esperado) << c.texto.toStdString();
    }
}

} // namespace
