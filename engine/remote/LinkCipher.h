#pragma once
// Encryption of a remote session's byte stream, once the handshake has agreed
// one key per direction (engine/remote/Handshake). Each direction is a
// crypto_secretstream (XChaCha20-Poly1305) whose 24-byte header is the first
// record sent; every later record is one sealed chunk, so a changed, dropped,
// replayed or reordered record fails authentication and closes the connection.

#include <QByteArray>

#include <sodium.h>

#include <array>

namespace zel {

using LinkKey = std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES>;

// Initialises libsodium; safe to call repeatedly. Throws RemoteError (11280) when it cannot.
void ensureSodium();

class LinkCipher {
public:
    // The key this end seals with and the key its peer seals with.
    LinkCipher(const LinkKey& outgoingKey, const LinkKey& incomingKey);
    ~LinkCipher();
    LinkCipher(const LinkCipher&) = delete;
    LinkCipher& operator=(const LinkCipher&) = delete;

    // Header of the outgoing stream; sent once, before any sealed record.
    QByteArray outgoingHeader() const;
    // Takes the peer's header; throws ProtocolError when malformed.
    void acceptIncomingHeader(const QByteArray& header);
    bool incomingReady() const { return incomingReady_; }

    QByteArray seal(const QByteArray& plain);
    // Throws ProtocolError when the record fails authentication.
    QByteArray open(const QByteArray& sealed);

private:
    crypto_secretstream_xchacha20poly1305_state push_{};
    crypto_secretstream_xchacha20poly1305_state pull_{};
    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_HEADERBYTES> header_{};
    LinkKey incomingKey_{};
    bool incomingReady_ = false;
};

} // namespace zel
