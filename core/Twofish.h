#pragma once
// Twofish block cipher (128-bit block, 16 rounds, 128/192/256-bit keys) and
// 8-bit cipher feedback over it. Private to the text cipher; nothing else in
// the program should need it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zel {

// Overwrites memory with `value` in a way the optimiser may not drop.
void secureFill(void* data, std::size_t length, std::uint8_t value);

class Twofish {
public:
    static constexpr std::size_t BlockSize = 16;
    static constexpr std::size_t MaxKeyLength = 32;

    // Keys of 1 to 32 bytes, zero-padded on the right to 16, 24 or 32 bytes
    // (the smallest that holds them). Throws std::invalid_argument otherwise.
    Twofish(const void* key, std::size_t length);
    // Overwrites the key schedule with 0xFF bytes.
    ~Twofish();

    Twofish(const Twofish&) = delete;
    Twofish& operator=(const Twofish&) = delete;

    // Key size after padding: 128, 192 or 256.
    int keyBits() const { return keyBits_; }

    // `in` and `out` may be the same memory.
    void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void decryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    // Independent blocks (ECB), two at a time where possible.
    void encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
    void decryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;

    // 8-bit cipher feedback. `feedback` is the feedback register: it comes in
    // holding the initial vector (or the state a previous call left) and goes
    // out holding the state after the last byte, so a stream may be split
    // across calls. `in` and `out` may be the same memory.
    void cfb8Encrypt(std::array<std::uint8_t, BlockSize>& feedback, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t length) const;
    void cfb8Decrypt(std::array<std::uint8_t, BlockSize>& feedback, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t length) const;

private:
    struct Words {
        std::uint32_t w[4];
    };

    std::uint32_t g0(std::uint32_t x) const;
    std::uint32_t g1(std::uint32_t x) const;
    Words encryptWords(Words block) const;
    void encryptWords2(Words& a, Words& b) const;
    Words decryptWords(Words block) const;
    void decryptWords2(Words& a, Words& b) const;

    std::array<std::uint32_t, 40> subkeys_{};
    // Key-dependent S-boxes folded with the MDS matrix, one table per byte.
    std::array<std::array<std::uint32_t, 256>, 4> sbox_{};
    std::array<std::uint32_t, 4> sboxKeys_{};
    int keyBits_ = 0;
};

} // namespace zel
