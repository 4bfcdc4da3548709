// Runs a fuzz target without libFuzzer: feeds it seeded random inputs for a
// bounded number of rounds, so the test command exercises every target with the
// ordinary compiler. Build with clang and -DZEL_LIBFUZZER=ON for real fuzzing.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char* argv[])
{
    const unsigned long rounds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    std::mt19937_64 random(0x5EEDu);
    std::vector<uint8_t> input;
    for (unsigned long i = 0; i < rounds; ++i) {
        input.resize(random() % 4096);
        for (auto& byte : input)
            byte = static_cast<uint8_t>(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}
