#pragma once
// Encryption of a remote session's byte stream.
//
// Both ends hold the shared encryption password. From it each process derives
// a link key once (Argon2id through crypto_pwhash, fixed application salt).
// Every connection then mixes the link key with a random nonce from each side
// (BLAKE2b keyed hash) into a connection key, and from that one key per
// direction (crypto_kdf). Each direction is a crypto_secretstream
// (XChaCha20-Poly1305) whose 24-byte header is the first record sent; every
// later record is one sealed chunk, so a changed, dropped, replayed or
// reordered record fails authentication and closes the connection.

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include <array>

namespace zel {

inline constexpr size_t kLinkNonceSize = 32;
using LinkKey = std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES>;
using LinkNonce = std::array<unsigned char, kLinkNonceSize>;

// Initialises libsodium; safe to call repeatedly.
void ensureSodium();

// The link key of a shared password (cached per process).
LinkKey linkKeyFor(const QString& encryptionPassword);
LinkNonce randomLinkNonce();

class LinkCipher {
public:
    enum class Side { Client, Server };

    LinkCipher(const LinkKey& linkKey, const LinkNonce& clientNonce, const LinkNonce& serverNonce, Side side);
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
