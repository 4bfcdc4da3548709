/*
 * Tests the address helpers: padding an IPv4 address to three digits per group, checking that it
 * is valid, removing the padding again, and reading the local host's name and address.
 */
#include "core/DireccionesIP.h"

#include <gtest/gtest.h>

namespace {

struct CasoTexto {
    const char* entrada;
    const char* esperado;
};

TEST(DireccionesIP, NormalizarIP)
{
    // An all-zero address normalizes to empty, and so does one whose groups are all non-numeric,
    // since such groups count as zero. A fifth group leaves the fourth at zero, a group too long
    // to read becomes zero, and 300 is kept although it is above 255.
    const CasoTexto casos[] = {
        {"192.168.1.5", "192.168.001.005"},
        {"", ""},
        {"0.0.0.0", ""},
        {"000.000.000.000", ""},
        {" 10 . 1 .0. 25 ", "010.001.000.025"},
        // Fewer than three dots: the missing middle groups are zero.
        {"1.2.3", "001.002.000.003"},
        {"192", "000.000.000.192"},
        {"a.b.c.d", ""},
        {"1.2.3.4.5", "001.002.003.000"},
        {"300.1.1.1", "300.001.001.001"},
        {"99999999999.1.1.1", "000.001.001.001"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(NormalizarIP(QLatin1String(c.entrada)), QLatin1String(c.esperado)) << c.entrada;
}

TEST(DireccionesIP, ValidarIP)
{
    struct Caso {
        const char* entrada;
        bool valida;
    };
    // Spaces around a group are accepted except after the last group; a sign, an empty group, a
    // group above 255, a number too long to read, or fewer or more than four groups make the
    // address invalid.
    const Caso casos[] = {
        {"1.2.3.4", true},
        {"255.255.255.255", true},
        {"010.001.000.025", true},
        {" 1 . 2 . 3 .4", true},
        {"1.2.3.4 ", false},
        {"256.1.1.1", false},
        {"1.2.3.256", false},
        {"1.2.3", false},
        {"1..3.4", false},
        {"", false},
        {"1.2.3.x", false},
        {"1.2.3.4.5", false},
        {"-1.2.3.4", false},
        {"+1.2.3.4", false},
        {"1.2.3.99999999999999999999", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ValidarIP(QLatin1String(c.entrada)), c.valida) << c.entrada;
}

TEST(DireccionesIP, QuitarCerosIP)
{
    // Leading zeros go, an empty group becomes 0, a trailing dot is dropped, a non-numeric group
    // reads as 0, and a zero inside a number such as 10 stays.
    const CasoTexto casos[] = {
        {"192.168.001.005", "192.168.1.5"},
        {"010.000.000.005", "10.0.0.5"},
        {"", ""},
        {"1.2.3.", "1.2.3"},
        {"1..3", "1.0.3"},
        {" 010 .1.1.1", "10.1.1.1"},
        {"x.1.1.1", "0.1.1.1"},
        {"192.168.1.10", "192.168.1.10"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(QuitarCerosIP(QLatin1String(c.entrada)), QLatin1String(c.esperado)) << c.entrada;
}

TEST(DireccionesIP, DireccionLocalDaNombreYDireccionRellenada)
{
    QString host, direccion, error;
    // Both outcomes pass, so the test holds on a machine without a usable network; on success the
    // address comes padded to the fifteen characters of the three-digit form.
    if (DireccionLocal(host, direccion, error)) {
        EXPECT_FALSE(host.isEmpty());
        EXPECT_LE(host.size(), 100);
        EXPECT_EQ(direccion.size(), 15) << direccion.toStdString();
        EXPECT_TRUE(ValidarIP(direccion)) << direccion.toStdString();
        EXPECT_TRUE(error.isEmpty());
    } else {
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
