/*
 * Each object owns one libdeflate compressor or decompressor, made in the constructor and freed in
 * the destructor; when it cannot be made, the handle stays null and every call returns Failed. The
 * deflater limits its output to ChunkSize, so a piece that does not shrink below that comes back
 * as Stored. The inflater accepts at most ChunkSize output bytes and reports how much input lies
 * past the stream's end.
 */
#include "archive/ChunkCodec.h"

#include "archive/ArchiveFormat.h"

#include <libdeflate.h>

namespace zel::archive {

namespace {
// zlib's default level, as libdeflate numbers it.
constexpr int DefaultLevel = 6;
} // namespace

struct Deflater::State {
    libdeflate_compressor* compressor = nullptr;
};

Deflater::Deflater(int zlibLevel) : state_(std::make_unique<State>())
{
    // -1 becomes DefaultLevel; every other level is passed as given.
    state_->compressor = libdeflate_alloc_compressor(zlibLevel < 0 ? DefaultLevel : zlibLevel);
}

Deflater::~Deflater() { libdeflate_free_compressor(state_->compressor); }

Deflater::Result Deflater::deflate(const unsigned char* in, int size, unsigned char* out, int& outSize)
{
    if (!state_->compressor)
        return Result::Failed;
    // Nothing written: the stream does not fit in a chunk.
    const std::size_t written = libdeflate_zlib_compress(state_->compressor, in, std::size_t(size), out, ChunkSize);
    if (written == 0)
        return Result::Stored;
    outSize = int(written);
    return Result::Compressed;
}

struct Inflater::State {
    libdeflate_decompressor* decompressor = nullptr;
};

Inflater::Inflater() : state_(std::make_unique<State>())
{
    state_->decompressor = libdeflate_alloc_decompressor();
}

Inflater::~Inflater() { libdeflate_free_decompressor(state_->decompressor); }

Inflater::Result Inflater::inflate(const unsigned char* in, int size, unsigned char* out, int& outSize, int* trailing)
{
    if (!state_->decompressor)
        return Result::Failed;
    std::size_t used = 0;
    std::size_t written = 0;
    // An output larger than ChunkSize does not fit the buffer, so the call fails.
    if (libdeflate_zlib_decompress_ex(state_->decompressor, in, std::size_t(size), out, ChunkSize, &used, &written)
        != LIBDEFLATE_SUCCESS)
        return Result::Failed;
    outSize = int(written);
    if (trailing)
        *trailing = size - int(used);
    return Result::Ok;
}

} // namespace zel::archive
