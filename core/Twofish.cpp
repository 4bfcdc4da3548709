/*
 * Implements the Twofish block cipher on 16-byte blocks with keys of 1 to 32 bytes, and byte-wise
 * cipher feedback (CFB-8) over it. Tables built at compile time, the q permutations and the MDS
 * columns, feed hByte. The constructor uses hByte to derive 40 subkeys and four key-dependent
 * 256-entry tables, so each round function needs only four look-ups. Block and CFB routines
 * convert bytes to little-endian words, and paired variants interleave two independent blocks. Key
 * bytes on the stack and the object's tables are overwritten with 0xFF through secureFill.
 */
#include "core/Twofish.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace zel {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Multiplication in GF(2^8) modulo the given polynomial (bit 8 included).
constexpr u8 gfMul(u8 a, u8 b, unsigned poly)
{
    unsigned result = 0;
    unsigned x = a;
    while (b != 0) {
        if (b & 1)
            result ^= x;
        x <<= 1;
        // After each doubling, a carry into bit 8 is reduced by the polynomial, which keeps x
        // below 256; gfMul(3, 3, p) is 3 xor 6 = 5 with no reduction.
        if (x & 0x100)
            x ^= poly;
        b >>= 1;
    }
    return static_cast<u8>(result);
}

constexpr unsigned MdsPolynomial = 0x169;
constexpr unsigned RsPolynomial = 0x14D;

// The 4-bit permutations behind q0 and q1.
constexpr u8 Q0Nibbles[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA},
};
constexpr u8 Q1Nibbles[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA},
};

// Rotates a 4-bit value right by one: ror4(0x1) is 0x8.
constexpr u8 ror4(u8 x) { return static_cast<u8>(((x >> 1) | (x << 3)) & 0xF); }

constexpr u8 qPermute(const u8 (&t)[4][16], u8 x)
{
    // The byte splits into high and low nibbles, which are mixed, sent through rows 0 and 1 of t,
    // mixed again and sent through rows 2 and 3; b4 becomes the high nibble of the result.
    const u8 a0 = x >> 4, b0 = x & 0xF;
    const u8 a1 = a0 ^ b0, b1 = a0 ^ ror4(b0) ^ ((8 * a0) & 0xF);
    const u8 a2 = t[0][a1], b2 = t[1][b1];
    const u8 a3 = a2 ^ b2, b3 = a2 ^ ror4(b2) ^ ((8 * a2) & 0xF);
    const u8 a4 = t[2][a3], b4 = t[3][b3];
    return static_cast<u8>((b4 << 4) | a4);
}

struct QTables {
    u8 q[2][256];
};

constexpr QTables makeQ()
{
    QTables t{};
    // Each of the 256 byte values is permuted once at compile time, so later stages index Q.q[0]
    // or Q.q[1] directly.
    for (int x = 0; x < 256; ++x) {
        t.q[0][x] = qPermute(Q0Nibbles, static_cast<u8>(x));
        t.q[1][x] = qPermute(Q1Nibbles, static_cast<u8>(x));
    }
    return t;
}

constexpr QTables Q = makeQ();

// Which permutation each byte of h goes through, by stage: index 0 is the
// last stage (folded into the MDS tables), index 4 the first (256-bit keys).
constexpr u8 QOrder[4][5] = {
    {1, 0, 0, 1, 1},
    {0, 0, 1, 1, 0},
    {1, 1, 0, 0, 0},
    {0, 1, 1, 0, 1},
};

constexpr u8 Mds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B},
    {0x5B, 0xEF, 0xEF, 0x01},
    {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B},
};

constexpr u8 Rs[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};

struct MdsTables {
    u32 t[4][256];
};

// Column j of the MDS matrix times the last permutation of byte j.
constexpr MdsTables makeMds()
{
    MdsTables m{};
    for (int j = 0; j < 4; ++j)
        for (int x = 0; x < 256; ++x) {
            // Entry x of table j already holds the final q stage of byte j times MDS column j,
            // with row i packed in byte i; XORing the four tables' entries gives the whole column
            // mix.
            const u8 y = Q.q[QOrder[j][0]][x];
            u32 column = 0;
            for (int i = 0; i < 4; ++i)
                column |= static_cast<u32>(gfMul(Mds[i][j], y, MdsPolynomial)) << (8 * i);
            m.t[j][x] = column;
        }
    return m;
}

constexpr MdsTables MdsT = makeMds();

constexpr u8 byteOf(u32 word, int j) { return static_cast<u8>(word >> (8 * j)); }

// Contribution of byte j (value x) to h(X, L) for a key of `k` 64-bit words.
u32 hByte(int j, u8 x, const u32* list, int k)
{
    u8 y = x;
    // With k of 2 only stages 2 and 1 run before the MDS table; k = 3 adds stage 3 and k = 4 adds
    // stage 4 first. Each stage XORs byte j of one word of list, the highest-indexed word first.
    if (k == 4)
        y = Q.q[QOrder[j][4]][y] ^ byteOf(list[3], j);
    if (k >= 3)
        y = Q.q[QOrder[j][3]][y] ^ byteOf(list[2], j);
    y = Q.q[QOrder[j][2]][y] ^ byteOf(list[1], j);
    y = Q.q[QOrder[j][1]][y] ^ byteOf(list[0], j);
    return MdsT.t[j][y];
}

u32 rsEncode(const u8* bytes)
{
    u32 word = 0;
    for (int i = 0; i < 4; ++i) {
        u8 s = 0;
        // Row i of Rs times the eight key bytes, summed in the field, gives byte i of the word.
        for (int c = 0; c < 8; ++c)
            s ^= gfMul(Rs[i][c], bytes[c], RsPolynomial);
        word |= static_cast<u32>(s) << (8 * i);
    }
    return word;
}

inline u32 load32(const u8* p)
{
    // Byte 0 is the least significant, so words are little-endian whatever the host.
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

inline void store32(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

inline u64 load64(const u8* p) { return static_cast<u64>(load32(p)) | static_cast<u64>(load32(p + 4)) << 32; }

inline void store64(u8* p, u64 v)
{
    store32(p, static_cast<u32>(v));
    store32(p + 4, static_cast<u32>(v >> 32));
}

// The CFB feedback register as two little-endian halves.
struct Register {
    u64 lo;
    u64 hi;

    void push(u8 c)
    {
        // The oldest byte (byte 0 of lo) falls off, byte 0 of hi moves to the top of lo, and c
        // becomes the last of the 16 bytes.
        lo = (lo >> 8) | (hi << 56);
        hi = (hi >> 8) | (static_cast<u64>(c) << 56);
    }
};

} // namespace

void secureFill(void* data, std::size_t length, std::uint8_t value)
{
    std::memset(data, value, length);
    // Keeps the compiler from treating the stores as dead.
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

Twofish::Twofish(const void* key, std::size_t length)
{
    // A null key, or a length of 0 or above MaxKeyLength, is rejected before anything is written.
    if (key == nullptr || length < 1 || length > MaxKeyLength)
        throw std::invalid_argument("Twofish key must have 1 to 32 bytes");
    // Keys are zero-padded to 16, 24 or 32 bytes: a 20-byte key gives padded 24, k = 3 words of 64
    // bits, and keyBits_ 192.
    const std::size_t padded = length <= 16 ? 16 : length <= 24 ? 24 : 32;
    const int k = static_cast<int>(padded / 8);
    keyBits_ = static_cast<int>(padded * 8);

    u8 bytes[MaxKeyLength] = {};
    std::memcpy(bytes, key, length);
    u32 even[4] = {};
    u32 odd[4] = {};
    // Each 8-byte group i gives even[i] from its first four bytes and odd[i] from the next four.
    // Its RS word goes to sboxKeys_[k - 1 - i], so the groups appear there in reverse order.
    for (int i = 0; i < k; ++i) {
        even[i] = load32(bytes + 8 * i);
        odd[i] = load32(bytes + 8 * i + 4);
        sboxKeys_[k - 1 - i] = rsEncode(bytes + 8 * i);
    }

    // Twenty iterations yield 40 subkeys: 0 to 7 for whitening and 8 to 39 for the rounds.
    // Iteration i feeds byte 2i with the even words and byte 2i + 1 with the odd words, then
    // combines a and b by additions modulo 2^32.
    for (int i = 0; i < 20; ++i) {
        const u8 x = static_cast<u8>(2 * i), y = static_cast<u8>(2 * i + 1);
        const u32 a = hByte(0, x, even, k) ^ hByte(1, x, even, k) ^ hByte(2, x, even, k) ^ hByte(3, x, even, k);
        const u32 b = std::rotl(hByte(0, y, odd, k) ^ hByte(1, y, odd, k) ^ hByte(2, y, odd, k) ^ hByte(3, y, odd, k), 8);
        subkeys_[2 * i] = a + b;
        subkeys_[2 * i + 1] = std::rotl(a + 2 * b, 9);
    }

    // sbox_[j][x] is the contribution of byte j with value x, MDS column included, so g0 and g1
    // need only four look-ups and XORs.
    for (int j = 0; j < 4; ++j)
        for (int x = 0; x < 256; ++x)
            sbox_[j][x] = hByte(j, static_cast<u8>(x), sboxKeys_.data(), k);

    // Only the stack copies are overwritten here; the derived tables and subkeys stay until the
    // destructor.
    secureFill(bytes, sizeof bytes, 0xFF);
    secureFill(even, sizeof even, 0xFF);
    secureFill(odd, sizeof odd, 0xFF);
}

Twofish::~Twofish()
{
    // Expanded tables, S-box words and subkeys are overwritten before the object's memory is
    // released.
    secureFill(sbox_.data(), sizeof sbox_, 0xFF);
    secureFill(sboxKeys_.data(), sizeof sboxKeys_, 0xFF);
    secureFill(subkeys_.data(), sizeof subkeys_, 0xFF);
}

inline u32 Twofish::g0(u32 x) const
{
    // Byte j of x indexes table j, and the XOR of the four entries gives the key-dependent
    // function of x.
    return sbox_[0][byteOf(x, 0)] ^ sbox_[1][byteOf(x, 1)] ^ sbox_[2][byteOf(x, 2)] ^ sbox_[3][byteOf(x, 3)];
}

// g of the word rotated left by 8 bits.
inline u32 Twofish::g1(u32 x) const
{
    // Each table takes the byte that the rotation would have moved into its position, so no
    // rotation is done: byte 3 goes to table 0.
    return sbox_[0][byteOf(x, 3)] ^ sbox_[1][byteOf(x, 0)] ^ sbox_[2][byteOf(x, 1)] ^ sbox_[3][byteOf(x, 2)];
}

inline Twofish::Words Twofish::encryptWords(Words in) const
{
    const u32* k = subkeys_.data();
    // Input whitening uses k[0] to k[3], and output whitening k[4] to k[7].
    u32 a = in.w[0] ^ k[0], b = in.w[1] ^ k[1], c = in.w[2] ^ k[2], d = in.w[3] ^ k[3];
#pragma GCC unroll 8
    // Each pass runs two rounds, the second with the halves exchanged, so eight passes make 16
    // rounds. Round pair r uses k[2r + 8] to k[2r + 11], which covers k[8] to k[39].
    for (int r = 0; r < 16; r += 2) {
        u32 x = g0(a), y = g1(b);
        // x += y then y += x leaves x + y and x + 2y, modulo 2^32.
        x += y;
        y += x;
        c = std::rotr(c ^ (x + k[2 * r + 8]), 1);
        d = std::rotl(d, 1) ^ (y + k[2 * r + 9]);
        x = g0(c);
        y = g1(d);
        x += y;
        y += x;
        a = std::rotr(a ^ (x + k[2 * r + 10]), 1);
        b = std::rotl(b, 1) ^ (y + k[2 * r + 11]);
    }
    // Returning c, d, a, b undoes the exchange of the last round.
    return Words{{c ^ k[4], d ^ k[5], a ^ k[6], b ^ k[7]}};
}

// Two independent blocks interleaved, so their table look-ups overlap.
inline void Twofish::encryptWords2(Words& p, Words& q) const
{
    const u32* k = subkeys_.data();
    // The same steps as encryptWords run on both blocks with the same subkeys; no value passes
    // between p and q.
    u32 a = p.w[0] ^ k[0], b = p.w[1] ^ k[1], c = p.w[2] ^ k[2], d = p.w[3] ^ k[3];
    u32 e = q.w[0] ^ k[0], f = q.w[1] ^ k[1], g = q.w[2] ^ k[2], h = q.w[3] ^ k[3];
#pragma GCC unroll 8
    for (int r = 0; r < 16; r += 2) {
        u32 x = g0(a), y = g1(b);
        u32 u = g0(e), v = g1(f);
        x += y;
        y += x;
        u += v;
        v += u;
        c = std::rotr(c ^ (x + k[2 * r + 8]), 1);
        d = std::rotl(d, 1) ^ (y + k[2 * r + 9]);
        g = std::rotr(g ^ (u + k[2 * r + 8]), 1);
        h = std::rotl(h, 1) ^ (v + k[2 * r + 9]);
        x = g0(c);
        y = g1(d);
        u = g0(g);
        v = g1(h);
        x += y;
        y += x;
        u += v;
        v += u;
        a = std::rotr(a ^ (x + k[2 * r + 10]), 1);
        b = std::rotl(b, 1) ^ (y + k[2 * r + 11]);
        e = std::rotr(e ^ (u + k[2 * r + 10]), 1);
        f = std::rotl(f, 1) ^ (v + k[2 * r + 11]);
    }
    p = Words{{c ^ k[4], d ^ k[5], a ^ k[6], b ^ k[7]}};
    q = Words{{g ^ k[4], h ^ k[5], e ^ k[6], f ^ k[7]}};
}

inline Twofish::Words Twofish::decryptWords(Words in) const
{
    const u32* k = subkeys_.data();
    // Starts from the exchanged order that encryptWords produced and removes the output whitening.
    u32 c = in.w[0] ^ k[4], d = in.w[1] ^ k[5], a = in.w[2] ^ k[6], b = in.w[3] ^ k[7];
#pragma GCC unroll 8
    // Runs the round pairs from the last down to the first; each rotation is inverted and moved to
    // the other side of the XOR.
    for (int r = 14; r >= 0; r -= 2) {
        u32 x = g0(c), y = g1(d);
        x += y;
        y += x;
        a = std::rotl(a, 1) ^ (x + k[2 * r + 10]);
        b = std::rotr(b ^ (y + k[2 * r + 11]), 1);
        x = g0(a);
        y = g1(b);
        x += y;
        y += x;
        c = std::rotl(c, 1) ^ (x + k[2 * r + 8]);
        d = std::rotr(d ^ (y + k[2 * r + 9]), 1);
    }
    // Removing the input whitening restores the plaintext words in their original order.
    return Words{{a ^ k[0], b ^ k[1], c ^ k[2], d ^ k[3]}};
}

inline void Twofish::decryptWords2(Words& p, Words& q) const
{
    const u32* k = subkeys_.data();
    // The same steps as decryptWords on two independent blocks.
    u32 c = p.w[0] ^ k[4], d = p.w[1] ^ k[5], a = p.w[2] ^ k[6], b = p.w[3] ^ k[7];
    u32 g = q.w[0] ^ k[4], h = q.w[1] ^ k[5], e = q.w[2] ^ k[6], f = q.w[3] ^ k[7];
#pragma GCC unroll 8
    for (int r = 14; r >= 0; r -= 2) {
        u32 x = g0(c), y = g1(d);
        u32 u = g0(g), v = g1(h);
        x += y;
        y += x;
        u += v;
        v += u;
        a = std::rotl(a, 1) ^ (x + k[2 * r + 10]);
        b = std::rotr(b ^ (y + k[2 * r + 11]), 1);
        e = std::rotl(e, 1) ^ (u + k[2 * r + 10]);
        f = std::rotr(f ^ (v + k[2 * r + 11]), 1);
        x = g0(a);
        y = g1(b);
        u = g0(e);
        v = g1(f);
        x += y;
        y += x;
        u += v;
        v += u;
        c = std::rotl(c, 1) ^ (x + k[2 * r + 8]);
        d = std::rotr(d ^ (y + k[2 * r + 9]), 1);
        g = std::rotl(g, 1) ^ (u + k[2 * r + 8]);
        h = std::rotr(h ^ (v + k[2 * r + 9]), 1);
    }
    p = Words{{a ^ k[0], b ^ k[1], c ^ k[2], d ^ k[3]}};
    q = Words{{e ^ k[0], f ^ k[1], g ^ k[2], h ^ k[3]}};
}

namespace {

template <class W>
W loadBlock(const u8* p)
{
    // Bytes become four little-endian words, byte 0 in the low byte of w[0].
    return W{{load32(p), load32(p + 4), load32(p + 8), load32(p + 12)}};
}

template <class W>
W wordsOf(const Register& r)
{
    // Word 0 is the low half of lo, so register byte 0 becomes the first byte of the block to
    // encrypt.
    return W{{static_cast<u32>(r.lo), static_cast<u32>(r.lo >> 32), static_cast<u32>(r.hi),
              static_cast<u32>(r.hi >> 32)}};
}

template <class W>
void storeBlock(u8* p, const W& w)
{
    for (int i = 0; i < 4; ++i)
        store32(p + 4 * i, w.w[i]);
}

} // namespace

void Twofish::encryptBlock(const u8* in, u8* out) const
{
    storeBlock(out, encryptWords(loadBlock<Words>(in)));
}

void Twofish::decryptBlock(const u8* in, u8* out) const
{
    storeBlock(out, decryptWords(loadBlock<Words>(in)));
}

void Twofish::encryptBlocks(const u8* in, u8* out, std::size_t blocks) const
{
    // Blocks go in pairs, and an odd count leaves one for the single-block path: 5 blocks give two
    // pairs and one single.
    for (; blocks >= 2; blocks -= 2, in += 2 * BlockSize, out += 2 * BlockSize) {
        Words p = loadBlock<Words>(in), q = loadBlock<Words>(in + BlockSize);
        encryptWords2(p, q);
        storeBlock(out, p);
        storeBlock(out + BlockSize, q);
    }
    if (blocks == 1)
        encryptBlock(in, out);
}

void Twofish::decryptBlocks(const u8* in, u8* out, std::size_t blocks) const
{
    for (; blocks >= 2; blocks -= 2, in += 2 * BlockSize, out += 2 * BlockSize) {
        Words p = loadBlock<Words>(in), q = loadBlock<Words>(in + BlockSize);
        decryptWords2(p, q);
        storeBlock(out, p);
        storeBlock(out + BlockSize, q);
    }
    if (blocks == 1)
        decryptBlock(in, out);
}

// The first byte of O is the low byte of its first word.
void Twofish::cfb8Encrypt(std::array<u8, BlockSize>& feedback, const u8* in, u8* out,
                          std::size_t length) const
{
    // The feedback array holds the register as 16 bytes. It is read into two halves here and
    // written back at the end, so the next call continues the stream; a length of 0 writes it back
    // unchanged.
    Register reg{load64(feedback.data()), load64(feedback.data() + 8)};
    for (std::size_t i = 0; i < length; ++i) {
        // Each register needs the ciphertext byte made just before it, so encryption runs one
        // register at a time.
        const Words o = encryptWords(wordsOf<Words>(reg));
        // Only the first byte of the encrypted register, the low byte of word 0, is used.
        const u8 c = in[i] ^ static_cast<u8>(o.w[0]);
        out[i] = c;
        reg.push(c);
    }
    store64(feedback.data(), reg.lo);
    store64(feedback.data() + 8, reg.hi);
}

// Deciphering knows every register in advance, so it runs two at a time.
void Twofish::cfb8Decrypt(std::array<u8, BlockSize>& feedback, const u8* in, u8* out,
                          std::size_t length) const
{
    Register reg{load64(feedback.data()), load64(feedback.data() + 8)};
    std::size_t i = 0;
    for (; i + 2 <= length; i += 2) {
        const u8 c0 = in[i], c1 = in[i + 1];
        // The second register is the first shifted by c0, which is already known from the input,
        // so both go through encryptWords2 together.
        Register next = reg;
        next.push(c0);
        Words o0 = wordsOf<Words>(reg), o1 = wordsOf<Words>(next);
        encryptWords2(o0, o1);
        out[i] = c0 ^ static_cast<u8>(o0.w[0]);
        out[i + 1] = c1 ^ static_cast<u8>(o1.w[0]);
        next.push(c1);
        reg = next;
    }
    // An odd length leaves one byte for a single encryption.
    if (i < length) {
        const u8 c = in[i];
        const Words o = encryptWords(wordsOf<Words>(reg));
        out[i] = c ^ static_cast<u8>(o.w[0]);
        reg.push(c);
    }
    store64(feedback.data(), reg.lo);
    store64(feedback.data() + 8, reg.hi);
}

} // namespace zel
