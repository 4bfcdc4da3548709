#pragma once
// Decoder of the LZRW1-KH blocks held by the older kind of data section.

#include <QByteArray>
#include <QByteArrayView>

namespace zel::archive {

// Decodes one block and appends its bytes to out. Returns false, with out
// holding what was decoded so far, for a block that is damaged: an item cut
// short, a copy from before the block's start, or more than 32768 bytes.
bool decodeLzrw1kh(QByteArrayView block, QByteArray& out);

} // namespace zel::archive
