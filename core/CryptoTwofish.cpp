/*
 * Each entry point checks the key size, rejects a null buffer that has a length, and builds a
 * fresh CipherContext, so no cipher state carries from one call to the next. The context schedules
 * the key and makes its initial vector by enciphering a block of 0xFF bytes under that key, which
 * then starts the 8-bit feedback register; the same key and input therefore always give the same
 * output. The stored values are kept as enciphered byte arrays and are deciphered on every call,
 * under keys that are themselves made by enciphering part of one constant under another.
 */
#include "core/CryptoTwofish.h"

#include "core/Avisos.h"
#include "core/Twofish.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace {

enum class Direction { Encrypt, Decrypt };

constexpr std::size_t MinKeyLength = 2;
constexpr std::size_t MaxKeyLength = 16;

bool keySizeAccepted(const std::string& key, const QString& caption)
{
    // For example, a 1-byte or 17-byte key shows the notice and the caller returns an empty
    // string, which looks the same as the result for empty input.
    if (key.size() >= MinKeyLength && key.size() <= MaxKeyLength)
        return true;
    MostrarAviso(caption, QStringLiteral("El tamaño de la clave encriptadora no es correcto"), avAdvertencia);
    return false;
}

// The state of one operation: key schedule, initial vector and feedback
// register. All of it is overwritten when the operation ends, however it ends.
class CipherContext {
public:
    explicit CipherContext(const std::string& key)
        : cipher_(key.data(), key.size())
    {
        // Deciphering rebuilds the same vector from the same key, which is why it is never stored
        // alongside the data.
        vector_.fill(0xFF);
        cipher_.encryptBlock(vector_.data(), vector_.data());
        feedback_ = vector_;
    }

    ~CipherContext()
    {
        // Both registers are overwritten with 0xFF whatever path leaves the operation.
        zel::secureFill(vector_.data(), vector_.size(), 0xFF);
        zel::secureFill(feedback_.data(), feedback_.size(), 0xFF);
    }

    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;

    std::string run(const void* data, std::size_t length, Direction direction)
    {
        // The result has the input's length, so zero length gives an empty string.
        std::string result(length, '\0');
        const auto* in = static_cast<const std::uint8_t*>(data);
        auto* out = reinterpret_cast<std::uint8_t*>(result.data());
        if (direction == Direction::Encrypt)
            cipher_.cfb8Encrypt(feedback_, in, out, length);
        else
            cipher_.cfb8Decrypt(feedback_, in, out, length);
        return result;
    }

private:
    zel::Twofish cipher_;
    std::array<std::uint8_t, zel::Twofish::BlockSize> vector_{};
    std::array<std::uint8_t, zel::Twofish::BlockSize> feedback_{};
};

std::string runEntryPoint(const QString& caption, const void* data, std::size_t length,
                          const std::string& key, Direction direction)
{
    if (!keySizeAccepted(key, caption))
        return {};
    // Checked after the key size, so a bad key with a null buffer gives the notice and an empty
    // string rather than an exception.
    if (data == nullptr && length > 0)
        throw std::invalid_argument("cipher buffer is null");
    CipherContext context(key);
    return context.run(data, length, direction);
}

template <std::size_t N>
std::string asBytes(const unsigned char (&data)[N])
{
    return std::string(reinterpret_cast<const char*>(data), N);
}

template <std::size_t N>
std::string asText(const char (&text)[N])
{
    // N - 1 drops the terminating NUL of the literal.
    return std::string(text, N - 1);
}

// The key under which the maker's texts are kept.
std::string makerKey()
{
    static constexpr char Fuente[] = "f85M=l7*#UL3j1I5Vn2uG5-^yYkFpyRMA";
    static constexpr char Clave[] = "EmiA4GHtYBCb";
    static_assert(sizeof Fuente - 1 == 33 && sizeof Clave - 1 == 12);
    // The first 12 characters of one constant, enciphered under the other, give a 12-byte key; the
    // static_assert pins the lengths so the substr stays in bounds. The key is rebuilt on each
    // call.
    return Encripta(asText(Fuente).substr(0, 12), asText(Clave));
}

} // namespace

std::string Encripta(const std::string& texto, const std::string& clave)
{
    return runEntryPoint(QStringLiteral("Encripta"), texto.data(), texto.size(), clave, Direction::Encrypt);
}

std::string Desencripta(const std::string& texto, const std::string& clave)
{
    return runEntryPoint(QStringLiteral("Desencripta"), texto.data(), texto.size(), clave, Direction::Decrypt);
}

std::string EncriptaBuffer(const void* buffer, std::size_t longitud, const std::string& clave)
{
    return runEntryPoint(QStringLiteral("Encripta buffer"), buffer, longitud, clave, Direction::Encrypt);
}

std::string DesencriptaBuffer(const void* buffer, std::size_t longitud, const std::string& clave)
{
    return runEntryPoint(QStringLiteral("Desencripta buffer"), buffer, longitud, clave, Direction::Decrypt);
}

std::string ClaveEncriptadora()
{
    static constexpr char Fuente[] = "@8?hr+1Exyo@wX4&cV5JTe&NRMmru";
    static constexpr char Clave[] = "RP3xK~B1CZMQ";
    static_assert(sizeof Fuente - 1 == 29 && sizeof Clave - 1 == 12);
    // 14 characters from offset 1 give the 14-byte key; every value deciphered under it changes if
    // either constant changes.
    return Encripta(asText(Fuente).substr(1, 14), asText(Clave));
}

std::string ClaveTablas()
{
    static constexpr unsigned char Cifrada[9] = {0x87, 0xBC, 0xBC, 0xB5, 0x62, 0x69, 0xE0, 0xDF, 0x63};
    // Depends on ClaveEncriptadora, so changing that key changes the password read from these
    // bytes.
    return Desencripta(asBytes(Cifrada), ClaveEncriptadora());
}

std::string TextoAutor()
{
    static constexpr unsigned char Cifrado[11] = {0xC5, 0xF1, 0x43, 0xCA, 0xFD, 0x77, 0x8E, 0xFC, 0x78, 0xBE, 0x37};
    return Desencripta(asBytes(Cifrado), makerKey());
}

std::string DireccionWeb()
{
    static constexpr unsigned char Cifrada[15] = {0xE8, 0x45, 0x44, 0x73, 0x8C, 0x33, 0x5A, 0xF0,
                                                  0x4B, 0xFC, 0xE0, 0x3D, 0xBE, 0x17, 0x47};
    return Desencripta(asBytes(Cifrada), makerKey());
}

std::string DireccionSoporte()
{
    static constexpr unsigned char Carpeta[4] = {0xB0, 0xA5, 0xD2, 0x15};
    static constexpr unsigned char Pagina[11] = {0xEC, 0x15, 0x9B, 0x96, 0x23, 0x3D, 0xF1, 0xCE, 0x2A, 0xFC, 0x9B};
    // The result is the web address, then the folder, a '/' and the page, each part deciphered
    // under makerKey.
    return DireccionWeb() + Desencripta(asBytes(Carpeta), makerKey()) + '/' +
           Desencripta(asBytes(Pagina), makerKey());
}
