/*
 * Tests the Twofish block cipher against fixed known answers, an iterated chain of encryptions,
 * key padding and rejection, multi-block calls and the byte-wise CFB mode. encrypt and decrypt
 * build a fresh cipher from the key for a single sixteen-byte block, while the later tests keep
 * one cipher and compare its batch and CFB calls with single blocks or with referenceCfb8. All hex
 * strings pass through fromHex and toHex from HexText.h.
 */
#include "core/Twofish.h"
#include "tests/cipher/HexText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>

using zel::Twofish;

namespace {

// plain must hold at least one block, since encryptBlock reads BlockSize bytes from it.
std::string encrypt(const std::string& key, const std::string& plain)
{
    std::string out(Twofish::BlockSize, '\0');
    Twofish(key.data(), key.size()).encryptBlock(bytesOf(plain), bytesOf(out));
    return out;
}

std::string decrypt(const std::string& key, const std::string& cipher)
{
    std::string out(Twofish::BlockSize, '\0');
    Twofish(key.data(), key.size()).decryptBlock(bytesOf(cipher), bytesOf(out));
    return out;
}

std::string patterned(std::size_t length, unsigned seed)
{
    std::string s(length, '\0');
    // Seeds that differ by less than 256 give a different byte at every index, since 17 shares no
    // factor with 256.
    for (std::size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 3)) & 0xFF);
    return s;
}

using Block = std::array<std::uint8_t, Twofish::BlockSize>;

// CFB-8 written out the plain way: a 16-byte register shifted one byte at a time.
std::string referenceCfb8(const Twofish& cipher, Block& reg, const std::string& in, bool encrypting)
{
    // Each byte costs one full block encryption of the register, and only the first output byte is
    // used as keystream.
    std::string out(in.size(), '\0');
    for (std::size_t i = 0; i < in.size(); ++i) {
        Block o{};
        cipher.encryptBlock(reg.data(), o.data());
        out[i] = static_cast<char>(in[i] ^ o[0]);
        std::rotate(reg.begin(), reg.begin() + 1, reg.end());
        // The register takes in the ciphertext byte in both directions: the output when
        // encrypting, the input when decrypting. reg is changed in place so callers can compare
        // the final register.
        reg[15] = static_cast<std::uint8_t>(encrypting ? out[i] : in[i]);
    }
    return out;
}

struct KnownAnswer {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

// Thirty-two hex zeros, that is sixteen zero bytes, used both as the 128-bit zero key and as the
// zero plaintext.
const char Zero128[] = "00000000000000000000000000000000";

// Each entry holds a key, plaintext and ciphertext in hex; the key's length of 16, 24 or 32 bytes
// picks the key size. The step rows continue one chain, each using the previous plaintext as key
// and the previous ciphertext as plaintext.
const KnownAnswer KnownAnswers[] = {
    {"128 zero key", Zero128, Zero128, "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
    {"128 table step 2", Zero128, "9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419"},
    {"128 table step 3", "9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419",
     "019F9809DE1711858FAAC3A3BA20FBC3"},
    {"192 zero key", "000000000000000000000000000000000000000000000000", Zero128,
     "EFA71F788965BD4453F860178FC19101"},
    {"192 counting key", "0123456789ABCDEFFEDCBA98765432100011223344556677", Zero128,
     "CFD1D2E5A9BE9CDF501F13B892BD2248"},
    {"256 zero key", "0000000000000000000000000000000000000000000000000000000000000000", Zero128,
     "57FF739D4DC92C1BD7FC01700CC8216F"},
    {"256 counting key", "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", Zero128,
     "37527BE0052334B89F0CFCCAE87CFA20"},
};

TEST(Twofish, MatchesPublishedVectorsBothWays)
{
    for (const auto& v : KnownAnswers) {
        SCOPED_TRACE(v.name);
        const std::string key = fromHex(v.key);
        EXPECT_EQ(toHex(encrypt(key, fromHex(v.plain))), v.cipher);
        EXPECT_EQ(toHex(decrypt(key, fromHex(v.cipher))), v.plain);
    }
}

// The published tables chain 49 encryptions: the next plaintext is the last
// ciphertext and the next key is the last plaintext followed by the start of
// the last key.
TEST(Twofish, MatchesPublishedIteratedTables)
{
    const struct {
        std::size_t keyLength;
        const char* last;
    } chains[] = {
        {16, "5D9D4EEFFA9151575524F115815A12E0"},
        {24, "E75449212BEEF9F4A390BD860A640941"},
        {32, "37FE26FF1CF66175F5DDF4C33B97A205"},
    };
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.keyLength);
        // Every chain starts from a zero key of the chain's length and a zero plaintext.
        std::string key(chain.keyLength, '\0');
        std::string plain(16, '\0');
        std::string cipher;
        for (int i = 0; i < 49; ++i) {
            cipher = encrypt(key, plain);
            ASSERT_EQ(decrypt(key, cipher), plain) << "step " << i + 1;
            // For a 24-byte key this joins the sixteen plaintext bytes with the first eight bytes
            // of the old key; for sixteen bytes the substring is empty and the key is just the
            // plaintext.
            key = plain + key.substr(0, chain.keyLength - 16);
            plain = cipher;
        }
        EXPECT_EQ(toHex(cipher), chain.last);
    }
}

TEST(Twofish, PadsShortKeysWithZerosToTheNextSize)
{
    const struct {
        std::size_t length;
        std::size_t padded;
    } cases[] = {{1, 16}, {2, 16}, {15, 16}, {16, 16}, {17, 24}, {24, 24}, {25, 32}, {32, 32}};
    const std::string plain = patterned(16, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string key = patterned(c.length, 7);
        std::string padded = key;
        padded.resize(c.padded, '\0');
        // keyBits reports the padded size: a 17-byte key is counted as 24 bytes, 192 bits.
        EXPECT_EQ(Twofish(key.data(), key.size()).keyBits(), static_cast<int>(c.padded * 8));
        // The cipher must treat a short key exactly like that key with zero bytes appended.
        EXPECT_EQ(encrypt(key, plain), encrypt(padded, plain));
    }
}

TEST(Twofish, RejectsKeysOutsideOneToThirtyTwoBytes)
{
    const std::string key(33, 'k');
    // The key string holds 33 bytes, so only the given length makes the 33 case fail; zero length,
    // more than 32 bytes and a null pointer each throw std::invalid_argument.
    EXPECT_THROW(Twofish(key.data(), 0), std::invalid_argument);
    EXPECT_THROW(Twofish(key.data(), 33), std::invalid_argument);
    EXPECT_THROW(Twofish(nullptr, 16), std::invalid_argument);
}

TEST(Twofish, BatchesMatchSingleBlocksAndWorkInPlace)
{
    const std::string key = patterned(16, 1);
    const Twofish cipher(key.data(), key.size());
    // The counts include zero blocks, which must leave the data unchanged.
    for (std::size_t blocks : {0u, 1u, 2u, 3u, 8u, 9u}) {
        SCOPED_TRACE(blocks);
        const std::string plain = patterned(blocks * 16, 5);
        std::string expected(plain.size(), '\0');
        for (std::size_t b = 0; b < blocks; ++b)
            cipher.encryptBlock(bytesOf(plain) + 16 * b, bytesOf(expected) + 16 * b);

        std::string batch = plain;
        // Input and output are the same buffer, so the batch calls must work in place.
        cipher.encryptBlocks(bytesOf(batch), bytesOf(batch), blocks);
        EXPECT_EQ(batch, expected);
        cipher.decryptBlocks(bytesOf(batch), bytesOf(batch), blocks);
        EXPECT_EQ(batch, plain);
    }
}

TEST(Twofish, Cfb8MatchesPlainShiftRegister)
{
    const std::string key = patterned(16, 9);
    const Twofish cipher(key.data(), key.size());
    Block iv{};
    // The IV is 0xF0 XOR index, so no two register bytes are equal.
    for (std::size_t i = 0; i < iv.size(); ++i)
        iv[i] = static_cast<std::uint8_t>(0xF0 ^ i);

    // Lengths around 16 and 32 cross multiples of the register's size, and 0 checks that an empty
    // call changes neither data nor register.
    for (std::size_t length : {0u, 1u, 2u, 3u, 15u, 16u, 17u, 33u, 100u}) {
        SCOPED_TRACE(length);
        const std::string plain = patterned(length, 11);
        Block refReg = iv;
        const std::string expected = referenceCfb8(cipher, refReg, plain, true);

        Block reg = iv;
        std::string data = plain;
        cipher.cfb8Encrypt(reg, bytesOf(data), bytesOf(data), data.size());
        EXPECT_EQ(data, expected);
        // The register the call leaves must match the reference register, since a later call
        // continues from it.
        EXPECT_EQ(reg, refReg);

        Block refBack = iv;
        EXPECT_EQ(referenceCfb8(cipher, refBack, expected, false), plain);
        reg = iv;
        cipher.cfb8Decrypt(reg, bytesOf(data), bytesOf(data), data.size());
        EXPECT_EQ(data, plain);
        // Decryption must leave the same register as the reference decryption, which feeds in the
        // same ciphertext bytes.
        EXPECT_EQ(reg, refBack);
    }
}

// The register a call leaves lets the next call carry on the same stream.
TEST(Twofish, Cfb8StreamMaySplitAcrossCalls)
{
    const std::string key = patterned(24, 2);
    const Twofish cipher(key.data(), key.size());
    const Block iv{};
    const std::string plain = patterned(41, 4);
    std::string whole(plain.size(), '\0');
    Block reg = iv;
    cipher.cfb8Encrypt(reg, bytesOf(plain), bytesOf(whole), plain.size());

    // A split of 40 leaves a one-byte second call, and 16 splits exactly at the register's length.
    for (std::size_t split : {1u, 2u, 5u, 16u, 40u}) {
        SCOPED_TRACE(split);
        std::string pieces(plain.size(), '\0');
        reg = iv;
        cipher.cfb8Encrypt(reg, bytesOf(plain), bytesOf(pieces), split);
        // The second call picks up the register the first one left, so the two pieces must equal
        // one pass over all 41 bytes.
        cipher.cfb8Encrypt(reg, bytesOf(plain) + split, bytesOf(pieces) + split, plain.size() - split);
        EXPECT_EQ(pieces, whole);

        std::string back(plain.size(), '\0');
        reg = iv;
        cipher.cfb8Decrypt(reg, bytesOf(whole), bytesOf(back), split);
        cipher.cfb8Decrypt(reg, bytesOf(whole) + split, bytesOf(back) + split, plain.size() - split);
        EXPECT_EQ(back, plain);
    }
}

} // namespace
