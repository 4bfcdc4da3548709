/*
 * Implements both ends of the connection opening and the server's long-term X25519 key.
 * greetServer (client) and answerClient (server) exchange Hello and HelloAck over a Channel. For
 * an encrypted link, each side makes an EphemeralKey, and deriveKeys hashes the two X25519 results
 * with the exact Hello and HelloAck bodies into a DirectionKeys pair; a LinkCipher built from that
 * pair is then installed on the channel. The order of steps is fixed: the server sends its raw
 * stream header and then a sealed KeyConfirm, and the client reads both before calling checkKey
 * and sending its own raw header, which the server reads last. ServerKey::loadOrCreate keeps the
 * secret scalar in a file of exactly that many bytes. Secret buffers are wiped with sodium_memzero
 * after use and in destructors.
 */
#include "engine/remote/Handshake.h"

#include "core/FileError.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/LinkCipher.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::handshake {

using namespace protocol;

namespace {

// The protocol's declared key size must equal the X25519 size used here, or the Hello and HelloAck
// key fields would not fit the agreement code.
static_assert(kPublicKeySize == kLinkPublicKeySize);

using SharedSecret = std::array<unsigned char, crypto_scalarmult_BYTES>;

QByteArray bytesOf(const unsigned char* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A peer key of any length other than kPublicKeySize is refused before crypto_scalarmult reads it.
SharedSecret agreeWith(const unsigned char* secret, const QByteArray& peerPublic)
{
    if (size_t(peerPublic.size()) != kPublicKeySize)
        throw ProtocolError("public key has the wrong size");
    SharedSecret shared{};
    // Fails for the low-order points that would make the secret predictable.
    if (crypto_scalarmult(shared.data(), secret, reinterpret_cast<const unsigned char*>(peerPublic.constData())) != 0)
        throw ProtocolError("degenerate public key");
    return shared;
}

// One side's key pair for a single connection; forgotten when it ends.
class EphemeralKey {
public:
    // ensureSodium is called before the first libsodium call. The public key is the base-point
    // multiple of a fresh random scalar.
    EphemeralKey()
    {
        ensureSodium();
        randombytes_buf(secret_.data(), secret_.size());
        unsigned char pub[kPublicKeySize];
        crypto_scalarmult_base(pub, secret_.data());
        public_ = bytesOf(pub, sizeof pub);
    }
    // Copying is deleted so that no copy of the secret outlives this object unwiped.
    ~EphemeralKey() { sodium_memzero(secret_.data(), secret_.size()); }
    EphemeralKey(const EphemeralKey&) = delete;
    EphemeralKey& operator=(const EphemeralKey&) = delete;

    const QByteArray& publicKey() const { return public_; }
    SharedSecret agree(const QByteArray& peerPublic) const { return agreeWith(secret_.data(), peerPublic); }

private:
    std::array<unsigned char, crypto_scalarmult_SCALARBYTES> secret_{};
    QByteArray public_;
};

// Holds one key per direction. It cannot be copied and is wiped on destruction.
struct DirectionKeys {
    LinkKey clientToServer{};
    LinkKey serverToClient{};

    DirectionKeys() = default;
    DirectionKeys(const DirectionKeys&) = delete;
    DirectionKeys& operator=(const DirectionKeys&) = delete;
    ~DirectionKeys()
    {
        sodium_memzero(clientToServer.data(), clientToServer.size());
        sodium_memzero(serverToClient.data(), serverToClient.size());
    }
};

// Each part is prefixed with its 4-byte big-endian length, so bytes cannot move between
// neighbouring parts. For example, "ab" followed by "c" hashes differently from "a" followed by
// "bc".
void hashPart(crypto_generichash_state& state, const unsigned char* data, size_t size)
{
    const unsigned char length[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    crypto_generichash_update(&state, length, sizeof length);
    crypto_generichash_update(&state, data, size);
}

void hashPart(crypto_generichash_state& state, const QByteArray& bytes)
{
    hashPart(state, reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
}

// Both secrets and both plain messages, so a change to either message by
// someone in between gives the two ends different keys.
void deriveKeys(DirectionKeys& keys, SharedSecret ephemeral, SharedSecret longTerm, const QByteArray& hello,
                const QByteArray& answer)
{
    // sizeof label - 1 leaves out the terminating NUL. The label separates these keys from any
    // other use of the same secrets.
    static const unsigned char label[] = "ZEL remote link keys 2";
    crypto_generichash_state state;
    // The hash length asked for is twice one key; with 32-byte keys it is 64 bytes, which are
    // split into the two direction keys below.
    crypto_generichash_init(&state, nullptr, 0, 2 * keys.clientToServer.size());
    hashPart(state, label, sizeof label - 1);
    hashPart(state, ephemeral.data(), ephemeral.size());
    hashPart(state, longTerm.data(), longTerm.size());
    hashPart(state, hello);
    hashPart(state, answer);
    unsigned char both[2 * crypto_secretstream_xchacha20poly1305_KEYBYTES];
    crypto_generichash_final(&state, both, sizeof both);
    // The first half becomes the client-to-server key and the second half the server-to-client
    // key. Both ends compute the same 64 bytes, so they agree on both keys.
    std::copy(both, both + keys.clientToServer.size(), keys.clientToServer.begin());
    std::copy(both + keys.clientToServer.size(), both + sizeof both, keys.serverToClient.begin());
    sodium_memzero(both, sizeof both);
    // The secrets arrive by value, so this wipes the copies held in this call.
    sodium_memzero(ephemeral.data(), ephemeral.size());
    sodium_memzero(longTerm.data(), longTerm.size());
    sodium_memzero(&state, sizeof state);
}

[[noreturn]] void fileFailure(const QString& what, const QString& path)
{
    // errno is captured first, because building the QString could change it.
    const int code = errno;
    throw FileError(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(strerror(code))), path, code);
}

// An owned file descriptor.
struct FileHandle {
    // -1 means no descriptor is held, so the destructor closes nothing.
    int fd = -1;
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Sends a HelloAck whose nonzero status and text greetServer turns into a RemoteError on the
// client.
void refuseHello(Channel& channel, int code, Clock::time_point deadline)
{
    HelloAnswer refusal;
    refusal.status = code;
    refusal.message = remoteErrorText(code);
    wire::Writer out;
    refusal.write(out);
    channel.send({HelloAck, out.take()}, deadline);
}

} // namespace

ServerKey::~ServerKey()
{
    sodium_memzero(secret_.data(), secret_.size());
}

void ServerKey::derivePublic()
{
    unsigned char pub[kPublicKeySize];
    crypto_scalarmult_base(pub, secret_.data());
    public_ = bytesOf(pub, sizeof pub);
}

ServerKey ServerKey::generate()
{
    ensureSodium();
    ServerKey key;
    randombytes_buf(key.secret_.data(), key.secret_.size());
    key.derivePublic();
    return key;
}

ServerKey ServerKey::loadOrCreate(const QString& path, QString* note)
{
    ensureSodium();
    const QByteArray name = QFile::encodeName(path);
    FileHandle file;
    // O_NOFOLLOW makes the open fail when the path is a symbolic link.
    file.fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file.fd >= 0) {
        ServerKey key;
        // The buffer is one byte larger than the key, so an overlong file is caught. A 40-byte
        // file stops reading at 33 bytes and fails the size check.
        unsigned char buffer[crypto_scalarmult_SCALARBYTES + 1];
        size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(file.fd, buffer + got, sizeof buffer - got);
            // A read interrupted by a signal is retried instead of being reported.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fileFailure(QStringLiteral("Cannot read the key file"), path);
            // Reading stops at end of file or once the buffer is full.
            if (n == 0 || (got += size_t(n)) == sizeof buffer)
                break;
        }
        if (got != key.secret_.size()) {
            sodium_memzero(buffer, sizeof buffer);
            throw FileError(QStringLiteral("The key file %1 is damaged (%2 bytes where %3 are expected); "
                                           "restore it from a backup, or delete it to make a new key "
                                           "that every client must then accept")
                                .arg(path)
                                .arg(got)
                                .arg(key.secret_.size()),
                            path);
        }
        std::copy(buffer, buffer + key.secret_.size(), key.secret_.begin());
        sodium_memzero(buffer, sizeof buffer);
        key.derivePublic();
        struct stat info {};
        // Any group or other permission bit triggers narrowing to 0600. If fstat fails, the mode
        // is left as it is.
        if (::fstat(file.fd, &info) == 0 && (info.st_mode & 077) != 0) {
            if (::fchmod(file.fd, S_IRUSR | S_IWUSR) != 0)
                fileFailure(QStringLiteral("Cannot narrow the permissions of the key file"), path);
            if (note)
                *note = QStringLiteral("The key file %1 was readable by others; it is now readable by its owner only")
                            .arg(path);
        }
        return key;
    }
    // Only a missing file leads to creating one. Any other open error, such as EACCES, throws
    // instead of replacing the key.
    if (errno != ENOENT)
        fileFailure(QStringLiteral("Cannot open the key file"), path);

    ServerKey key = generate();
    // A leftover .new file from an interrupted earlier run is removed first, so that the O_EXCL
    // open can succeed.
    const QString temporaryPath = path + QStringLiteral(".new");
    const QByteArray temporaryName = QFile::encodeName(temporaryPath);
    ::unlink(temporaryName.constData());
    {
        FileHandle out;
        // O_EXCL together with O_NOFOLLOW makes creation fail rather than write through an
        // existing file or link.
        out.fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        S_IRUSR | S_IWUSR);
        if (out.fd < 0)
            fileFailure(QStringLiteral("Cannot create the key file"), temporaryPath);
        // Whatever the umask says: the secret key is its owner's alone.
        const bool written = ::fchmod(out.fd, S_IRUSR | S_IWUSR) == 0
            && ::write(out.fd, key.secret_.data(), key.secret_.size()) == ssize_t(key.secret_.size())
            && ::fsync(out.fd) == 0;
        if (!written) {
            // errno is saved around unlink so that the report names the write failure, not the
            // cleanup.
            const int error = errno;
            ::unlink(temporaryName.constData());
            errno = error;
            fileFailure(QStringLiteral("Cannot write the key file"), temporaryPath);
        }
    }
    // rename replaces the path in one step, so a reader sees either no key file or the complete
    // fsynced one.
    if (::rename(temporaryName.constData(), name.constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        errno = error;
        fileFailure(QStringLiteral("Cannot create the key file"), path);
    }
    if (note)
        *note = QStringLiteral("New key file %1 created").arg(path);
    return key;
}

std::array<unsigned char, crypto_scalarmult_BYTES> ServerKey::agree(const QByteArray& peerPublic) const
{
    return agreeWith(secret_.data(), peerPublic);
}

// 16 of the hash's 32 bytes give 32 hex characters, shown as 8 groups of 4 joined by colons.
QString fingerprint(const QByteArray& publicKey)
{
    ensureSodium();
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                       size_t(publicKey.size()), nullptr, 0);
    const QByteArray hex = bytesOf(hash, 16).toHex();
    QString text;
    for (qsizetype i = 0; i < hex.size(); i += 4) {
        if (i > 0)
            text += QLatin1Char(':');
        text += QString::fromLatin1(hex.mid(i, 4));
    }
    return text;
}

void greetServer(Channel& channel, bool encrypt, uint8_t compression, Clock::time_point deadline,
                 const std::function<void(const QByteArray& serverKey)>& checkKey)
{
    const EphemeralKey mine;
    HelloRequest hello;
    hello.encrypt = encrypt;
    // The level is clamped to 9 before sending, so client and server store the same value.
    hello.compression = std::min<uint8_t>(compression, 9);
    if (encrypt)
        hello.clientKey = mine.publicKey();
    wire::Writer out;
    hello.write(out);
    // The exact Hello bytes are kept because deriveKeys hashes them. The server hashes the same
    // bytes as hello.body.
    const QByteArray helloBody = out.take();
    channel.send({Hello, helloBody}, deadline);

    const frame::Message reply = channel.receive(deadline);
    if (reply.type != HelloAck)
        throw ProtocolError("unexpected answer to hello");
    wire::Reader in(reply.body);
    const HelloAnswer answer = HelloAnswer::read(in);
    // A nonzero status is the server's refusal, for example from refuseHello, and carries its
    // text.
    if (answer.status != 0)
        throw RemoteError(answer.status, answer.message);
    channel.setCompression(hello.compression);
    if (!encrypt)
        return;
    // A server that accepted encryption must return both keys at full size.
    if (size_t(answer.serverKey.size()) != kPublicKeySize || size_t(answer.serverEphemeralKey.size()) != kPublicKeySize)
        throw ProtocolError("the server sent no keys for an encrypted link");

    DirectionKeys keys;
    // The client's ephemeral secret is agreed with the server's ephemeral key and then with its
    // long-term key. answerClient computes the same two values in the same order, so the hashes
    // match.
    deriveKeys(keys, mine.agree(answer.serverEphemeralKey), mine.agree(answer.serverKey), helloBody, reply.body);
    // The client seals with clientToServer and opens with serverToClient. answerClient passes the
    // same keys in reverse order.
    auto cipher = std::make_unique<LinkCipher>(keys.clientToServer, keys.serverToClient);
    // The server's stream header arrives as a raw record before KeyConfirm, so it is read before
    // the cipher is installed.
    cipher->acceptIncomingHeader(channel.receiveRaw(deadline));
    const QByteArray header = cipher->outgoingHeader();
    channel.setCipher(std::move(cipher));
    // Only the holder of the secret key behind answer.serverKey can seal this.
    frame::Message confirm;
    try {
        // Any ProtocolError while reading the sealed confirmation is reported as ServerKeyChanged,
        // naming the fingerprint of the key the server presented.
        confirm = channel.receive(deadline);
    } catch (const ProtocolError&) {
        throw RemoteError(codes::ServerKeyChanged,
                          QStringLiteral("Remote session: the server could not prove that it holds the key %1 it "
                                         "presented; another program may be answering in its place")
                              .arg(fingerprint(answer.serverKey)));
    }
    if (confirm.type != KeyConfirm)
        throw ProtocolError("expected the key confirmation");
    // checkKey runs only after the confirmation has opened. If it throws, the client's header is
    // never sent, so nothing later can be sealed toward this server.
    checkKey(answer.serverKey);
    // The client's header goes out raw as the last unsealed record, for the server's final
    // acceptIncomingHeader.
    channel.sendRaw(header, deadline);
}

bool answerClient(Channel& channel, const ServerKey& key, bool encryptionRequired, Clock::time_point deadline)
{
    // The first byte is checked before any full decode, so a client of another version is still
    // answered by refuseHello.
    const QByteArray payload = channel.receiveRaw(deadline);
    if (uint8_t(payload[0]) != frame::kProtocolVersion) {
        // Tell a client of another version why, in our own version's terms, then close.
        refuseHello(channel, codes::ProtocolVersion, deadline);
        throw ProtocolError("the client speaks protocol version " + std::to_string(uint8_t(payload[0])));
    }
    // Before login, the inflated Hello body is limited to kMaxHandshakeRecord.
    const frame::Message hello = frame::decodeMessage(payload, frame::kMaxHandshakeRecord);
    if (hello.type != Hello)
        throw ProtocolError("expected hello");
    wire::Reader in(hello.body);
    const HelloRequest request = HelloRequest::read(in);
    if (!request.encrypt && encryptionRequired) {
        // Refused before the client sends its password in the clear.
        refuseHello(channel, codes::EncryptionRequired, deadline);
        throw RemoteError(codes::EncryptionRequired, remoteErrorText(codes::EncryptionRequired));
    }

    const EphemeralKey mine;
    HelloAnswer answer;
    if (request.encrypt) {
        // The keys are sent only on an encrypted link. A plain answer leaves them empty, and a
        // client expecting encryption refuses that.
        answer.serverKey = key.publicKey();
        answer.serverEphemeralKey = mine.publicKey();
    }
    wire::Writer out;
    answer.write(out);
    const QByteArray answerBody = out.take();
    // The client's key is checked before anything is answered with it.
    DirectionKeys keys;
    if (request.encrypt)
        deriveKeys(keys, mine.agree(request.clientKey), key.agree(request.clientKey), hello.body, answerBody);
    channel.send({HelloAck, answerBody}, deadline);
    channel.setCompression(request.compression);
    if (!request.encrypt)
        return false;

    // Roles are reversed against greetServer: the server seals with serverToClient.
    auto cipher = std::make_unique<LinkCipher>(keys.serverToClient, keys.clientToServer);
    // A reference is kept because ownership moves into the channel below, yet the client's header
    // must still be handed to this cipher.
    LinkCipher& sealing = *cipher;
    // The header goes out raw before the cipher is installed; the KeyConfirm that follows is
    // sealed, matching the client's order of reads.
    channel.sendRaw(cipher->outgoingHeader(), deadline);
    channel.setCipher(std::move(cipher));
    channel.send({KeyConfirm, {}}, deadline);
    // The client's raw header is the last unsealed record. After it, both directions are sealed.
    sealing.acceptIncomingHeader(channel.receiveRaw(deadline));
    return true;
}

} // namespace zel::handshake
