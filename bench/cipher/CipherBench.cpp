// Throughput of our Twofish block function and of the 8-bit CFB entry points,
// against Botan's Twofish and "Twofish/CFB(8)" measured in the same run.
// Each case alternates the two sides over several rounds and keeps each side's
// best round, so a busy machine hurts both alike. Prints MB/s and the ratio
// ours / Botan (above 1: ours is faster).
//
// Usage: bench_cipher [rounds]

#include "core/CryptoTwofish.h"
#include "core/Twofish.h"

#include <botan/cipher_mode.h>
#include <botan/twofish.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t ArchiveChunk = 16384;
const std::string Key = "Empleados-2026";

// Seconds for one call of `work`.
double timeOnce(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

volatile std::uint8_t sink;

struct Result {
    const char* name;
    double oursMBs;
    double botanMBs;
};

std::vector<Result> results;

// `bytes` processed per call of either side.
void compare(const char* name, std::size_t bytes, int rounds, const std::function<void()>& ours,
             const std::function<void()>& botan)
{
    ours();
    botan();
    double bestOurs = 1e30, bestBotan = 1e30;
    for (int r = 0; r < rounds; ++r) {
        bestOurs = std::min(bestOurs, timeOnce(ours));
        bestBotan = std::min(bestBotan, timeOnce(botan));
    }
    const Result res{name, bytes / bestOurs / 1e6, bytes / bestBotan / 1e6};
    std::printf("%-44s ours %9.2f MB/s   Botan %9.2f MB/s   ratio %.2f\n", name, res.oursMBs, res.botanMBs,
                res.oursMBs / res.botanMBs);
    std::fflush(stdout);
    results.push_back(res);
}

Bytes pattern(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
    return b;
}

Bytes paddedKey()
{
    Bytes k(Key.begin(), Key.end());
    k.resize(16, 0);
    return k;
}

// Botan's side of one entry-point call: key set-up, the vector, one CFB pass.
Bytes botanEntryPoint(const Bytes& data, Botan::Cipher_Dir direction)
{
    const Bytes key = paddedKey();
    Botan::Twofish block;
    block.set_key(key);
    Bytes iv(16, 0xFF);
    block.encrypt(iv.data());
    auto mode = Botan::Cipher_Mode::create_or_throw("Twofish/CFB(8)", direction);
    mode->set_key(key);
    mode->start(iv);
    Bytes out(data);
    mode->process(out.data(), out.size());
    return out;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_cipher: %s differs from Botan\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const Bytes key = paddedKey();
    const zel::Twofish ours(key.data(), key.size());
    Botan::Twofish botan;
    botan.set_key(key);

    // Both sides must compute the same thing before their speed means anything.
    const Bytes chunk = pattern(ArchiveChunk);
    const std::string sealed = EncriptaBuffer(chunk.data(), chunk.size(), Key);
    const Bytes botanSealed = botanEntryPoint(chunk, Botan::ENCRYPTION);
    if (sealed != std::string(botanSealed.begin(), botanSealed.end()))
        fail("EncriptaBuffer");
    if (DesencriptaBuffer(sealed.data(), sealed.size(), Key) !=
        std::string(chunk.begin(), chunk.end()))
        fail("DesencriptaBuffer round trip");
    {
        Bytes a = pattern(64), b = a;
        ours.encryptBlocks(a.data(), a.data(), 4);
        botan.encrypt_n(b.data(), b.data(), 4);
        if (a != b)
            fail("block encryption");
    }

    std::printf("Twofish, 128-bit key; best of %d rounds per side\n", rounds);

    // Block function, one block per call with each output fed back in (the
    // way the feedback mode drives it).
    {
        constexpr std::size_t blocks = 1 << 17;
        compare("block, one chained block per call", blocks * 16, rounds,
                [&] {
                    std::uint8_t b[16] = {};
                    for (std::size_t i = 0; i < blocks; ++i)
                        ours.encryptBlock(b, b);
                    sink = b[0];
                },
                [&] {
                    std::uint8_t b[16] = {};
                    for (std::size_t i = 0; i < blocks; ++i)
                        botan.encrypt_n(b, b, 1);
                    sink = b[0];
                });
    }
    // Block function over many independent blocks (ECB).
    {
        Bytes a = pattern(1 << 20), b = a;
        compare("block, 1 MiB of independent blocks", a.size(), rounds,
                [&] { ours.encryptBlocks(a.data(), a.data(), a.size() / 16); },
                [&] { botan.encrypt_n(b.data(), b.data(), b.size() / 16); });
    }
    // The entry points on archive chunks: key set-up and vector every call.
    {
        constexpr int chunks = 16;
        compare("EncriptaBuffer, 16 KiB chunks", chunks * ArchiveChunk, rounds,
                [&] {
                    for (int i = 0; i < chunks; ++i)
                        sink = static_cast<std::uint8_t>(EncriptaBuffer(chunk.data(), chunk.size(), Key)[0]);
                },
                [&] {
                    for (int i = 0; i < chunks; ++i)
                        sink = botanEntryPoint(chunk, Botan::ENCRYPTION)[0];
                });
        const Bytes sealedBytes(sealed.begin(), sealed.end());
        compare("DesencriptaBuffer, 16 KiB chunks", chunks * ArchiveChunk, rounds,
                [&] {
                    for (int i = 0; i < chunks; ++i)
                        sink = static_cast<std::uint8_t>(
                            DesencriptaBuffer(sealedBytes.data(), sealedBytes.size(), Key)[0]);
                },
                [&] {
                    for (int i = 0; i < chunks; ++i)
                        sink = botanEntryPoint(sealedBytes, Botan::DECRYPTION)[0];
                });
    }
    // Raw 8-bit CFB over one long buffer, key set once.
    {
        Bytes a = pattern(1 << 20), b = a;
        std::array<std::uint8_t, 16> iv{};
        auto enc = Botan::Cipher_Mode::create_or_throw("Twofish/CFB(8)", Botan::ENCRYPTION);
        auto dec = Botan::Cipher_Mode::create_or_throw("Twofish/CFB(8)", Botan::DECRYPTION);
        enc->set_key(key);
        dec->set_key(key);
        compare("raw CFB-8 encrypt, 1 MiB", a.size(), rounds,
                [&] {
                    auto reg = iv;
                    ours.cfb8Encrypt(reg, a.data(), a.data(), a.size());
                },
                [&] {
                    enc->start(iv.data(), iv.size());
                    enc->process(b.data(), b.size());
                });
        compare("raw CFB-8 decrypt, 1 MiB", a.size(), rounds,
                [&] {
                    auto reg = iv;
                    ours.cfb8Decrypt(reg, a.data(), a.data(), a.size());
                },
                [&] {
                    dec->start(iv.data(), iv.size());
                    dec->process(b.data(), b.size());
                });
    }

    double worst = 1e30;
    for (const auto& r : results)
        worst = std::min(worst, r.oursMBs / r.botanMBs);
    std::printf("lowest ratio ours/Botan: %.2f (goal 0.80)\n", worst);
    return 0;
}
