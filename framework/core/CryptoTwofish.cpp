/*
 * Encrypts and decrypts byte strings with Twofish in 8-bit cipher feedback mode, so the output has
 * the input's length. Every call checks the key length, builds a fresh tContextoCifrado whose
 * starting register is the all-0xFF block encrypted under the key, processes the data in one pass
 * and discards the context. The remaining functions rebuild fixed texts by decrypting stored byte
 * arrays under keys that are themselves produced by Encripta. These texts therefore depend on the
 * same key and input always giving the same output.
 */
#include "framework/core/CryptoTwofish.h"

#include "framework/core/Avisos.h"
#include "framework/core/Twofish.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace {

enum class Sentido { Cifrar, Descifrar };

constexpr std::size_t LongitudMinimaClave = 2;
constexpr std::size_t LongitudMaximaClave = 16;

bool ClaveCorrecta(const std::string& clave, const QString& titulo)
{
    // A key of 2 to 16 bytes is accepted; any other length shows a warning under the operation's
    // title, and Cifrar then returns an empty string.
    if (clave.size() >= LongitudMinimaClave && clave.size() <= LongitudMaximaClave)
        return true;
    MostrarAviso(titulo, QStringLiteral("El tamaño de la clave encriptadora no es correcto"), avAdvertencia);
    return false;
}

// The state of one operation: key schedule, initial vector and feedback
// register. All of it is overwritten when the operation ends, however it ends.
class tContextoCifrado {
public:
    explicit tContextoCifrado(const std::string& clave)
        : cifra_(clave.data(), clave.size())
    {
        // The starting register depends only on the key, so decryption rebuilds the same register
        // that encryption started from.
        vector_.fill(0xFF);
        cifra_.encryptBlock(vector_.data(), vector_.data());
        registro_ = vector_;
    }

    ~tContextoCifrado()
    {
        zel::secureFill(vector_.data(), vector_.size(), 0xFF);
        zel::secureFill(registro_.data(), registro_.size(), 0xFF);
    }

    tContextoCifrado(const tContextoCifrado&) = delete;
    tContextoCifrado& operator=(const tContextoCifrado&) = delete;

    std::string Procesar(const void* datos, std::size_t longitud, Sentido sentido)
    {
        // The mode works byte by byte, so the result is sized exactly to the input and no padding
        // is added.
        std::string resultado(longitud, '\0');
        const auto* entrada = static_cast<const std::uint8_t*>(datos);
        auto* salida = reinterpret_cast<std::uint8_t*>(resultado.data());
        // registro_ advances as bytes pass, so a context serves one operation only; Cifrar builds
        // a new one for each call.
        if (sentido == Sentido::Cifrar)
            cifra_.cfb8Encrypt(registro_, entrada, salida, longitud);
        else
            cifra_.cfb8Decrypt(registro_, entrada, salida, longitud);
        return resultado;
    }

private:
    zel::Twofish cifra_;
    std::array<std::uint8_t, zel::Twofish::BlockSize> vector_{};
    std::array<std::uint8_t, zel::Twofish::BlockSize> registro_{};
};

std::string Cifrar(const QString& titulo, const void* datos, std::size_t longitud,
                   const std::string& clave, Sentido sentido)
{
    if (!ClaveCorrecta(clave, titulo))
        return {};
    // A null buffer is refused only when there are bytes to read; null with zero length gives an
    // empty result.
    if (datos == nullptr && longitud > 0)
        throw std::invalid_argument("cipher buffer is null");
    tContextoCifrado contexto(clave);
    return contexto.Procesar(datos, longitud, sentido);
}

template <std::size_t N>
std::string Bytes(const unsigned char (&datos)[N])
{
    // All N bytes are kept, since these arrays carry no terminator.
    return std::string(reinterpret_cast<const char*>(datos), N);
}

template <std::size_t N>
std::string Texto(const char (&texto)[N])
{
    // N - 1 drops the literal's terminating null.
    return std::string(texto, N - 1);
}

// The key under which the maker's texts are kept.
std::string ClaveAutor()
{
    static constexpr char Fuente[] = "f85M=l7*#UL3j1I5Vn2uG5-^yYkFpyRMA";
    static constexpr char Clave[] = "EmiA4GHtYBCb";
    static_assert(sizeof Fuente - 1 == 33 && sizeof Clave - 1 == 12);
    // Encrypts the first 12 characters of Fuente under the 12-character Clave, giving a 12-byte
    // key within the accepted range.
    return Encripta(Texto(Fuente).substr(0, 12), Texto(Clave));
}

} // namespace

std::string Encripta(const std::string& texto, const std::string& clave)
{
    return Cifrar(QStringLiteral("Encripta"), texto.data(), texto.size(), clave, Sentido::Cifrar);
}

std::string Desencripta(const std::string& texto, const std::string& clave)
{
    return Cifrar(QStringLiteral("Desencripta"), texto.data(), texto.size(), clave, Sentido::Descifrar);
}

std::string EncriptaBuffer(const void* buffer, std::size_t longitud, const std::string& clave)
{
    return Cifrar(QStringLiteral("Encripta buffer"), buffer, longitud, clave, Sentido::Cifrar);
}

std::string DesencriptaBuffer(const void* buffer, std::size_t longitud, const std::string& clave)
{
    return Cifrar(QStringLiteral("Desencripta buffer"), buffer, longitud, clave, Sentido::Descifrar);
}

std::string ClaveEncriptadora()
{
    static constexpr char Fuente[] = "@8?hr+1Exyo@wX4&cV5JTe&NRMmru";
    static constexpr char Clave[] = "RP3xK~B1CZMQ";
    static_assert(sizeof Fuente - 1 == 29 && sizeof Clave - 1 == 12);
    // Uses the same scheme with the 14 characters of Fuente from index 1, giving a 14-byte key.
    return Encripta(Texto(Fuente).substr(1, 14), Texto(Clave));
}

std::string ClaveTablas()
{
    static constexpr unsigned char Cifrada[9] = {0x87, 0xBC, 0xBC, 0xB5, 0x62, 0x69, 0xE0, 0xDF, 0x63};
    return Desencripta(Bytes(Cifrada), ClaveEncriptadora());
}

std::string TextoAutor()
{
    static constexpr unsigned char Cifrado[11] = {0xC5, 0xF1, 0x43, 0xCA, 0xFD, 0x77, 0x8E, 0xFC, 0x78, 0xBE, 0x37};
    return Desencripta(Bytes(Cifrado), ClaveAutor());
}

std::string DireccionWeb()
{
    static constexpr unsigned char Cifrada[15] = {0xE8, 0x45, 0x44, 0x73, 0x8C, 0x33, 0x5A, 0xF0,
                                                     0x4B, 0xFC, 0xE0, 0x3D, 0xBE, 0x17, 0x47};
    return Desencripta(Bytes(Cifrada), ClaveAutor());
}

std::string DireccionSoporte()
{
    static constexpr unsigned char Carpeta[4] = {0xB0, 0xA5, 0xD2, 0x15};
    static constexpr unsigned char Pagina[11] = {0xEC, 0x15, 0x9B, 0x96, 0x23, 0x3D, 0xF1, 0xCE, 0x2A, 0xFC, 0x9B};
    // Each piece is decrypted in its own call, so each starts from a fresh register before the
    // pieces are joined with a slash between the last two.
    return DireccionWeb() + Desencripta(Bytes(Carpeta), ClaveAutor()) + '/' +
           Desencripta(Bytes(Pagina), ClaveAutor());
}
