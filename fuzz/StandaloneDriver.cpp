// Runs a fuzz target without libFuzzer: replays every seed of the given
// folders (among them the inputs real fuzzing found crashing), then feeds it
// seeded random inputs for a bounded number of rounds, so the test command
// exercises every target with the ordinary compiler. `make fuzz` builds the
// targets with libFuzzer for real fuzzing.
//   fuzz_x [ROUNDS [SEED_FOLDER...]]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Every regular file of the folder, in name order.
std::vector<std::filesystem::path> seedsIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

std::vector<uint8_t> contentsOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char* argv[])
{
    const unsigned long rounds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    size_t replayed = 0;
    for (int i = 2; i < argc; ++i) {
        if (!std::filesystem::is_directory(argv[i])) {
            std::fprintf(stderr, "no seed folder %s\n", argv[i]);
            return 2;
        }
        for (const auto& seed : seedsIn(argv[i])) {
            // Named before it runs, so that a crash says which seed it was.
            std::fprintf(stderr, "seed %s\n", seed.c_str());
            const std::vector<uint8_t> input = contentsOf(seed);
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++replayed;
        }
    }
    std::fprintf(stderr, "%zu seeds replayed, %lu random inputs\n", replayed, rounds);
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
