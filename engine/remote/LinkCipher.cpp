/*
 * Wraps libsodium's secretstream so that each direction of a link is sealed under its own key. The
 * constructor starts the outgoing stream at once and keeps its header for outgoingHeader(). The
 * incoming stream waits for the peer's header, so acceptIncomingHeader() must come before any
 * open(), while seal() works from construction. Both stream states and any key still held are
 * wiped when the object is destroyed.
 */
#include "engine/remote/LinkCipher.h"

#include "engine/remote/RemoteError.h"

#include <stdexcept>

namespace zel {

void ensureSodium()
{
    // The static runs sodium_init() only on the first call and keeps its result, a failure
    // included, so every later call throws again rather than retrying.
    static const int result = sodium_init();
    if (result < 0)
        throw RemoteError(ErrorCode::CannotConnect, QStringLiteral("libsodium could not be initialised"));
}

LinkCipher::LinkCipher(const LinkKey& outgoingKey, const LinkKey& incomingKey)
    : incomingKey_(incomingKey)
{
    ensureSodium();
    // The outgoing key is used here and not stored; init_push writes a fresh header into header_,
    // and the peer needs that header to open anything sealed after it.
    crypto_secretstream_xchacha20poly1305_init_push(&push_, header_.data(), outgoingKey.data());
}

LinkCipher::~LinkCipher()
{
    sodium_memzero(&push_, sizeof push_);
    sodium_memzero(&pull_, sizeof pull_);
    sodium_memzero(incomingKey_.data(), incomingKey_.size());
}

QByteArray LinkCipher::outgoingHeader() const
{
    return QByteArray(reinterpret_cast<const char*>(header_.data()), qsizetype(header_.size()));
}

void LinkCipher::acceptIncomingHeader(const QByteArray& header)
{
    if (size_t(header.size()) != crypto_secretstream_xchacha20poly1305_HEADERBYTES)
        throw ProtocolError("encryption header has the wrong size");
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &pull_, reinterpret_cast<const unsigned char*>(header.constData()), incomingKey_.data())
        != 0)
        throw ProtocolError("encryption header rejected");
    // Once the pull state holds the key, this copy is no longer needed, so it is wiped now rather
    // than at destruction.
    sodium_memzero(incomingKey_.data(), incomingKey_.size());
    incomingReady_ = true;
}

QByteArray LinkCipher::seal(const QByteArray& plain)
{
    // A sealed chunk is the plain bytes plus ABYTES of overhead: 100 bytes in gives 117 out.
    QByteArray sealed(plain.size() + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES), Qt::Uninitialized);
    unsigned long long sealedSize = 0;
    crypto_secretstream_xchacha20poly1305_push(&push_, reinterpret_cast<unsigned char*>(sealed.data()), &sealedSize,
                                               reinterpret_cast<const unsigned char*>(plain.constData()),
                                               size_t(plain.size()), nullptr, 0,
                                               crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    sealed.truncate(qsizetype(sealedSize));
    return sealed;
}

QByteArray LinkCipher::open(const QByteArray& sealed)
{
    if (!incomingReady_)
        throw ProtocolError("sealed record before the encryption header");
    if (size_t(sealed.size()) < crypto_secretstream_xchacha20poly1305_ABYTES)
        throw ProtocolError("sealed record too short");
    QByteArray plain(sealed.size() - qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES), Qt::Uninitialized);
    unsigned long long plainSize = 0;
    unsigned char tag = 0;
    // Only TAG_MESSAGE is accepted, matching what seal() writes; a record with any other tag is
    // refused like one that fails its check.
    if (crypto_secretstream_xchacha20poly1305_pull(&pull_, reinterpret_cast<unsigned char*>(plain.data()),
                                                   &plainSize, &tag,
                                                   reinterpret_cast<const unsigned char*>(sealed.constData()),
                                                   size_t(sealed.size()), nullptr, 0)
            != 0
        || tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
        throw ProtocolError("sealed record failed authentication");
    plain.truncate(qsizetype(plainSize));
    return plain;
}

} // namespace zel
