#pragma once
// The opening of a connection, both sides: Hello / HelloAck settle the
// protocol version, the compression level and whether the link is encrypted.
//
// An encrypted link agrees fresh keys on every connection and authenticates
// the server:
//
//   client -> Hello    { ..., client ephemeral public key c }
//   server -> HelloAck { status, server long-term public key S, server ephemeral public key e }
//   server -> its stream header, then KeyConfirm sealed under the agreed keys
//   client -> its stream header, then every later message sealed
//
// Both sides compute X25519(c, e) and X25519(c, S) and hash them with the two
// plain messages into one key per direction. The first secret makes a
// recorded session unreadable even to whoever later learns the long-term
// secret key; the second means only the holder of that key can seal
// KeyConfirm, so a server that merely repeats someone else's public key is
// found out before the client sends its login.

#include "engine/remote/Channel.h"

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include <array>
#include <cstdint>
#include <functional>

namespace zel::handshake {

inline constexpr size_t kPublicKeySize = crypto_scalarmult_BYTES;

// The server's long-term key pair.
class ServerKey {
public:
    // A new random key pair.
    static ServerKey generate();
    // Reads the key file, or creates it (mode 0600, through a temporary file
    // and a rename) when there is none. A file readable by others is narrowed
    // to 0600. `note` tells what was done beyond reading. Throws FileError
    // when the file cannot be read, written or is damaged.
    static ServerKey loadOrCreate(const QString& path, QString* note = nullptr);

    ServerKey(const ServerKey& other) = default;
    ServerKey& operator=(const ServerKey& other) = default;
    ~ServerKey();

    const QByteArray& publicKey() const { return public_; }
    // X25519 of the secret key with a peer's public key; throws ProtocolError for a degenerate peer key.
    std::array<unsigned char, crypto_scalarmult_BYTES> agree(const QByteArray& peerPublic) const;

private:
    ServerKey() = default;
    void derivePublic();

    std::array<unsigned char, crypto_scalarmult_SCALARBYTES> secret_{};
    QByteArray public_;
};

// Short printable fingerprint of a public key: the first 16 bytes of its
// BLAKE2b hash in hexadecimal, in groups of four ("3fa2:91bc:...").
QString fingerprint(const QByteArray& publicKey);

// Client side, on a freshly connected channel. Sends Hello, reads HelloAck and
// for an encrypted link completes the key agreement; `checkKey` is called with
// the server's public key once the server has proven it holds its secret key,
// before anything else is sent, and refuses the server by throwing. On return
// the channel carries the agreed compression and encryption. Throws
// RemoteError with the server's refusal, ProtocolError or LinkDown otherwise.
void greetServer(Channel& channel, bool encrypt, uint8_t compression, Clock::time_point deadline,
                 const std::function<void(const QByteArray& serverKey)>& checkKey);

// Server side, on an accepted channel. Reads Hello and answers it. A client of
// another protocol version is told so in this version's terms and a plain
// link where `encryptionRequired` is refused with codes::EncryptionRequired;
// both then throw (ProtocolError, RemoteError). Returns whether the link is
// encrypted; the channel then carries the agreed compression and encryption.
bool answerClient(Channel& channel, const ServerKey& key, bool encryptionRequired, Clock::time_point deadline);

} // namespace zel::handshake
