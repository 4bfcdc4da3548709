/*
 * Converts IPv4 address texts between a padded form and a plain form, checks them, and finds this
 * computer's own IPv4 address. NormalizarIP and ValidarIP split text with cuatroGrupos, where the
 * first three groups end at a dot and the fourth takes the rest, while QuitarCerosIP splits at
 * every dot. Group values come from leerEntero, which accepts only a signed decimal within the
 * 32-bit range; enteroOCero turns anything else into 0. DireccionLocal passes the address it picks
 * through NormalizarIP, so it returns the padded form.
 */
#include "core/DireccionesIP.h"

#include "core/Rutas.h"

#include <QStringList>

#include <array>
#include <optional>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A decimal integer with an optional sign and nothing else; nullopt otherwise.
std::optional<long long> leerEntero(const QString& texto)
{
    qsizetype i = 0;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == u'+' || texto[i] == u'-')) {
        negativo = texto[i] == u'-';
        ++i;
    }
    // A lone sign or an empty text has no digits and is rejected.
    if (i == texto.size())
        return std::nullopt;
    long long valor = 0;
    for (; i < texto.size(); ++i) {
        const char16_t c = texto[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        valor = valor * 10 + (c - u'0');
        // Stopping once past 2147483648 keeps valor from overflowing on long digit runs, while
        // that exact value survives so "-2147483648" can still pass.
        if (valor > 0x7FFFFFFFLL + 1)
            return std::nullopt;
    }
    valor = negativo ? -valor : valor;
    // Only positive values are bounded here: "2147483648" fails, "-2147483648" is accepted.
    if (valor > 0x7FFFFFFFLL)
        return std::nullopt;
    return valor;
}

long long enteroOCero(const QString& texto)
{
    return leerEntero(zel::trimBlanks(texto)).value_or(0);
}

// The four groups by the splitting rule: the first three end at the next dot
// (empty when there is none), the rest is the fourth.
std::array<QString, 4> cuatroGrupos(const QString& texto)
{
    std::array<QString, 4> grupos;
    QString resto = texto;
    for (int i = 0; i < 3; ++i) {
        const qsizetype punto = resto.indexOf(u'.');
        // Without a dot the group stays empty and resto is kept, so "10.1" gives "10", "", "" and
        // "1".
        if (punto < 0)
            continue;
        grupos[std::size_t(i)] = resto.left(punto);
        resto.remove(0, punto + 1);
    }
    grupos[3] = resto;
    return grupos;
}

// A group of a valid address: digits only, at most 255.
bool grupoValido(const QString& grupo)
{
    if (grupo.isEmpty())
        return false;
    for (QChar c : grupo) {
        if (c < u'0' || c > u'9')
            return false;
    }
    const auto valor = leerEntero(grupo);
    return valor && *valor <= 255;
}

} // namespace

QString NormalizarIP(const QString& texto)
{
    QStringList partes;
    for (const QString& grupo : cuatroGrupos(texto)) {
        const long long valor = enteroOCero(grupo);
        // The magnitude is padded and the sign put before it: " 7" gives "007", "-5" gives "-005",
        // and "1234" keeps its four digits.
        const QString digitos = QString::number(valor < 0 ? -valor : valor).rightJustified(3, u'0');
        partes.append(valor < 0 ? u'-' + digitos : digitos);
    }
    const QString resultado = partes.join(u'.');
    // Empty or all-invalid input gives four zero groups, so it also returns the empty text.
    return resultado == QLatin1String("000.000.000.000") ? QString() : resultado;
}

bool ValidarIP(const QString& texto)
{
    const auto grupos = cuatroGrupos(texto);
    for (int i = 0; i < 3; ++i) {
        if (!grupoValido(zel::trimBlanks(grupos[std::size_t(i)])))
            return false;
    }
    return grupoValido(grupos[3]);
}

QString QuitarCerosIP(const QString& texto)
{
    // Every dot splits here, so more than four groups are kept; an empty text gives one empty
    // group, which is dropped below.
    QStringList grupos = texto.split(u'.');
    if (zel::trimBlanks(grupos.last()).isEmpty())
        grupos.removeLast();
    QStringList partes;
    for (const QString& grupo : grupos)
        partes.append(QString::number(enteroOCero(grupo)));
    return partes.join(u'.');
}

bool DireccionLocal(QString& nombreHost, QString& direccion, QString& textoError)
{
    char nombre[256] = {};
    // Passing one byte less than the zero-filled buffer keeps a terminating zero even when the
    // name is cut short.
    if (gethostname(nombre, sizeof nombre - 1) != 0) {
        textoError = QStringLiteral("The host name could not be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    nombreHost = QString::fromLocal8Bit(nombre).left(100);

    addrinfo pista{};
    pista.ai_family = AF_INET;
    pista.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    const int error = getaddrinfo(nombre, nullptr, &pista, &lista);
    if (error != 0 || !lista) {
        textoError = QStringLiteral("The address of %1 could not be found: %2")
                         .arg(nombreHost, QString::fromLocal8Bit(gai_strerror(error)));
        return false;
    }
    // The first address that other computers can reach, else the first one.
    const addrinfo* elegida = lista;
    for (const addrinfo* a = lista; a; a = a->ai_next) {
        const auto* entrada = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        // The address is in network byte order, so byte 0 is the first group; 127 there marks a
        // loopback address.
        if (reinterpret_cast<const unsigned char*>(&entrada->sin_addr.s_addr)[0] != 127) {
            elegida = a;
            break;
        }
    }
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(elegida->ai_addr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&ipv4->sin_addr.s_addr);
    direccion = NormalizarIP(QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]));
    freeaddrinfo(lista);
    textoError.clear();
    return true;
}
