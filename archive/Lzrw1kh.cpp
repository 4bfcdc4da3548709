/*
 * Decodes one compressed block and appends the result to out; on failure out may already hold part
 * of it. A first byte 0x80 marks a stored block copied as is. Otherwise a 16-bit control word,
 * read from its top bit, tells for each item whether it is one literal byte or a copy code; a new
 * control word follows every 16 items. No block may produce more than OlderBlockOutput bytes.
 */
#include "archive/Lzrw1kh.h"

#include "archive/ArchiveFormat.h"

namespace zel::archive {

bool decodeLzrw1kh(QByteArrayView block, QByteArray& out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(block.data());
    const qsizetype n = block.size();
    if (n == 0)
        return true;
    if (in[0] == 0x80) {
        if (n - 1 > OlderBlockOutput)
            return false;
        out.append(block.sliced(1));
        return true;
    }
    if (n < 3)
        return false;

    const qsizetype start = out.size();
    auto produced = [&] { return out.size() - start; };
    unsigned control = unsigned(in[1]) << 8 | in[2];
    int bits = 16;
    qsizetype pos = 3;
    while (pos < n) {
        if (bits == 0) {
            if (pos + 2 > n)
                return false;
            control = unsigned(in[pos]) << 8 | in[pos + 1];
            pos += 2;
            bits = 16;
            // Input ending right after a control word is accepted.
            if (pos == n)
                break;
        }
        const bool item = (control & 0x8000) != 0;
        control <<= 1;
        --bits;
        if (!item) {
            if (produced() + 1 > OlderBlockOutput)
                return false;
            out.append(char(in[pos++]));
            continue;
        }
        if (pos + 2 > n)
            return false;
        const unsigned b0 = in[pos], b1 = in[pos + 1];
        // A 12-bit offset and a 4-bit count: bytes 0x01 0x25 copy 5 + 3 = 8 bytes from 18 back.
        const qsizetype offset = qsizetype(b0) * 16 + (b1 >> 4);
        if (offset != 0) {
            const qsizetype count = (b1 & 0x0F) + 3;
            // An offset past this block's own output is rejected, so a copy never reads bytes out
            // held before the call.
            if (offset > produced() || produced() + count > OlderBlockOutput)
                return false;
            // Byte by byte: the source may overlap the bytes being written.
            for (qsizetype i = 0; i < count; ++i)
                out.append(out.at(out.size() - offset));
            pos += 2;
        } else {
            if (pos + 4 > n)
                return false;
            // Offset 0 is a run: a count byte pair 0x00 0x04 repeats the fourth byte 4 + 16 = 20
            // times.
            const qsizetype count = qsizetype(b1) * 256 + in[pos + 2] + 16;
            if (produced() + count > OlderBlockOutput)
                return false;
            out.append(count, char(in[pos + 3]));
            pos += 4;
        }
    }
    return true;
}

} // namespace zel::archive
