/*
 * Tests a fixed-capacity string whose first byte holds the text length. Text past the capacity is
 * cut, bytes after a shorter text keep their old contents, and a stored length above the capacity
 * is read as the capacity.
 */
#include "core/ShortString.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortString, TextoCortadoALaCapacidad)
{
    struct Caso {
        const char16_t* texto;
        const char16_t* guardado;
    };
    const Caso casos[] = {
        {u"", u""}, {u"Admin", u"Admin"}, {u"ExactlyFifteen!", u"ExactlyFifteen!"},
        {u"Sixteen chars...", u"Sixteen chars.."}, {u"Añoño", u"Añoño"},
    };
    for (const auto& c : casos) {
        zel::ShortString<15> s;
        s.setText(QString::fromUtf16(c.texto));
        EXPECT_EQ(s.text(), QString::fromUtf16(c.guardado));
        // Byte 0 holds the stored length, so the 16-character text records 15.
        EXPECT_EQ(s.bytes()[0], QString::fromUtf16(c.guardado).size());
    }
}

TEST(ShortString, LosBytesTrasElTextoSeConservan)
{
    zel::ShortString<4> s;
    s.setText(QStringLiteral("4.10"));
    s.setText(QStringLiteral("4"));
    EXPECT_EQ(s.text(), QLatin1String("4"));
    // The length byte drops to 1, while ".10" from the earlier text stays in the buffer.
    const std::array<unsigned char, 5> esperado = {1, '4', '.', '1', '0'};
    EXPECT_EQ(s.bytes(), esperado);
}

TEST(ShortString, LongitudDanadaSeLeeComoLaCapacidad)
{
    zel::ShortString<15> s;
    s.bytes().fill('x');
    s.bytes()[0] = 20;
    // A length byte of 20, beyond the capacity of 15, is read as 15; so is 255 below.
    EXPECT_EQ(s.length(), 15);
    EXPECT_EQ(s.text(), QString(15, u'x'));
    s.bytes()[0] = 255;
    EXPECT_EQ(s.text().size(), 15);
}

} // namespace
