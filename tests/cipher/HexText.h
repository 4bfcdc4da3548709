/*
 * Converts between uppercase hex text and byte strings for the cipher tests, and views a string's
 * bytes as uint8_t pointers for the block cipher calls.
 */
#pragma once
// Hex text <-> byte strings for the cipher tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string fromHex(const std::string& hex)
{
    std::string bytes;
    // Two digits make one byte; an odd trailing digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        // High nibble first: 0xAF gives 10 and then 15, written "AF".
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0xF]);
    }
    return hex;
}

inline const std::uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
inline std::uint8_t* bytesOf(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }
