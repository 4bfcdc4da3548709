/*
 * Checks the conversion between text and Windows-1252 bytes in both directions, with every byte
 * value, sample characters, and characters the code page lacks.
 */
#include "core/Cp1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1252, TodosLosBytesVuelvenIguales)
{
    QByteArray todos;
    for (int b = 0; b < 256; ++b)
        todos.append(char(b));
    const QString texto = zel::fromCp1252(todos);
    // Every byte, including those the code page leaves undefined, maps to exactly one character
    // and back again.
    ASSERT_EQ(texto.size(), 256);
    EXPECT_EQ(zel::toCp1252(texto), todos);
    EXPECT_TRUE(zel::fitsCp1252(texto));
}

TEST(Cp1252, Caracteres)
{
    struct Caso {
        const char16_t* texto;
        QByteArray bytes;
    };
    const Caso casos[] = {
        {u"Código", QByteArray("C\xF3" "digo")},
        {u"€ ‚ Ž ž Ÿ", QByteArray("\x80 \x82 \x8E \x9E \x9F")},
        {u"ÁÉÍÑÓÚáéíñóú", QByteArray("\xC1\xC9\xCD\xD1\xD3\xDA\xE1\xE9\xED\xF1\xF3\xFA")},
        {u"“quoted” – ok…", QByteArray("\x93quoted\x94 \x96 ok\x85")},
    };
    for (const auto& c : casos) {
        const QString texto = QString::fromUtf16(c.texto);
        EXPECT_EQ(zel::toCp1252(texto), c.bytes) << texto.toStdString();
        EXPECT_EQ(zel::fromCp1252(c.bytes), texto) << texto.toStdString();
    }
}

TEST(Cp1252, LoQueNoCabeEsInterrogacion)
{
    struct Caso {
        const char16_t* texto;
        const char* bytes;
    };
    // Each unmappable character becomes one question mark, while ó, which fits, keeps its byte.
    const Caso casos[] = {
        {u"Łódź", "?\xF3" "d?"},
        {u"a😀b", "a?b"},  // one character outside the basic plane: one mark
        {u"日本", "??"},
    };
    for (const auto& c : casos) {
        const QString texto = QString::fromUtf16(c.texto);
        EXPECT_EQ(zel::toCp1252(texto), QByteArray(c.bytes)) << texto.toStdString();
        // fitsCp1252 is false as soon as any one character has no byte.
        EXPECT_FALSE(zel::fitsCp1252(texto));
    }
}

} // namespace
