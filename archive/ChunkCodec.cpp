#include "archive/ChunkCodec.h"

#include "archive/ArchiveFormat.h"

#include <zlib.h>

namespace zel::archive {

struct Deflater::State {
    z_stream stream{};
    bool ready = false;
};

Deflater::Deflater(int zlibLevel) : state_(std::make_unique<State>())
{
    state_->ready = deflateInit2(&state_->stream, zlibLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::~Deflater()
{
    if (state_->ready)
        deflateEnd(&state_->stream);
}

Deflater::Result Deflater::deflate(const unsigned char* in, int size, unsigned char* out, int& outSize)
{
    z_stream& s = state_->stream;
    if (!state_->ready || deflateReset(&s) != Z_OK)
        return Result::Failed;
    s.next_in = const_cast<Bytef*>(in);
    s.avail_in = uInt(size);
    s.next_out = out;
    s.avail_out = ChunkSize;
    const int status = ::deflate(&s, Z_FINISH);
    if (status == Z_STREAM_END) {
        outSize = int(ChunkSize - s.avail_out);
        return Result::Compressed;
    }
    if (status == Z_OK || status == Z_BUF_ERROR)
        return Result::Stored;
    return Result::Failed;
}

struct Inflater::State {
    z_stream stream{};
    bool ready = false;
};

Inflater::Inflater() : state_(std::make_unique<State>())
{
    state_->ready = inflateInit2(&state_->stream, 15) == Z_OK;
}

Inflater::~Inflater()
{
    if (state_->ready)
        inflateEnd(&state_->stream);
}

Inflater::Result Inflater::inflate(const unsigned char* in, int size, unsigned char* out, int& outSize, int* trailing)
{
    z_stream& s = state_->stream;
    if (!state_->ready || inflateReset(&s) != Z_OK)
        return Result::Failed;
    s.next_in = const_cast<Bytef*>(in);
    s.avail_in = uInt(size);
    s.next_out = out;
    s.avail_out = ChunkSize;
    if (::inflate(&s, Z_FINISH) != Z_STREAM_END)
        return Result::Failed;
    outSize = int(ChunkSize - s.avail_out);
    if (trailing)
        *trailing = int(s.avail_in);
    return Result::Ok;
}

} // namespace zel::archive
