#pragma once
// Deflate and inflate of one chunk: a complete zlib stream (window of 32 KiB)
// made or read in one call, with libdeflate. Its streams are standard zlib
// streams, which any zlib reader inflates, and depend only on the piece and
// the level, never on earlier chunks. One object per thread.

#include <QtGlobal>

#include <memory>

namespace zel::archive {

class Deflater {
public:
    // zlibLevel: 0 (stored blocks) to 9, or -1 for the default (6).
    explicit Deflater(int zlibLevel);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    enum class Result { Compressed, Stored, Failed };
    // Deflates size bytes (1 to ChunkSize) into out (ChunkSize bytes).
    // Compressed: the stream fits and outSize is its length. Stored: it does not fit.
    Result deflate(const unsigned char* in, int size, unsigned char* out, int& outSize);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    enum class Result { Ok, Failed };
    // Inflates one zlib stream into out (ChunkSize bytes). Fails when the
    // stream is damaged, incomplete or holds more than ChunkSize bytes.
    // trailing receives the number of input bytes after the stream's end.
    Result inflate(const unsigned char* in, int size, unsigned char* out, int& outSize, int* trailing = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace zel::archive
