#include "engine/remote/LinkCipher.h"

#include "engine/remote/RemoteError.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace zel {

namespace {

constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES] = {'Z', 'E', 'L', 'L', 'I', 'N', 'K', '1'};
constexpr unsigned long long kPwhashOps = 3;
constexpr size_t kPwhashMemory = 8u << 20;

} // namespace

void ensureSodium()
{
    static const int result = sodium_init();
    if (result < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

LinkKey linkKeyFor(const QString& encryptionPassword)
{
    ensureSodium();
    static std::mutex mutex;
    static std::map<QByteArray, LinkKey> cache;
    const QByteArray password = encryptionPassword.toUtf8();
    std::lock_guard lock(mutex);
    if (const auto found = cache.find(password); found != cache.end())
        return found->second;
    static const unsigned char salt[crypto_pwhash_SALTBYTES] = {'Z', 'E', 'L', ' ', 'r', 'e', 'm', 'o',
                                                                't', 'e', ' ', 'l', 'i', 'n', 'k', '1'};
    LinkKey key{};
    if (crypto_pwhash(key.data(), key.size(), password.constData(), size_t(password.size()), salt, kPwhashOps,
                      kPwhashMemory, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("out of memory deriving the link key");
    cache.emplace(password, key);
    return key;
}

LinkNonce randomLinkNonce()
{
    ensureSodium();
    LinkNonce nonce{};
    randombytes_buf(nonce.data(), nonce.size());
    return nonce;
}

LinkCipher::LinkCipher(const LinkKey& linkKey, const LinkNonce& clientNonce, const LinkNonce& serverNonce,
                       Side side)
{
    ensureSodium();
    unsigned char both[2 * kLinkNonceSize];
    std::copy(clientNonce.begin(), clientNonce.end(), both);
    std::copy(serverNonce.begin(), serverNonce.end(), both + kLinkNonceSize);
    unsigned char connectionKey[crypto_kdf_KEYBYTES];
    crypto_generichash(connectionKey, sizeof connectionKey, both, sizeof both, linkKey.data(), linkKey.size());
    LinkKey clientToServer{};
    LinkKey serverToClient{};
    crypto_kdf_derive_from_key(clientToServer.data(), clientToServer.size(), 1, kKdfContext, connectionKey);
    crypto_kdf_derive_from_key(serverToClient.data(), serverToClient.size(), 2, kKdfContext, connectionKey);
    sodium_memzero(connectionKey, sizeof connectionKey);
    const LinkKey& outgoing = side == Side::Client ? clientToServer : serverToClient;
    incomingKey_ = side == Side::Client ? serverToClient : clientToServer;
    crypto_secretstream_xchacha20poly1305_init_push(&push_, header_.data(), outgoing.data());
    sodium_memzero(clientToServer.data(), clientToServer.size());
    sodium_memzero(serverToClient.data(), serverToClient.size());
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
    sodium_memzero(incomingKey_.data(), incomingKey_.size());
    incomingReady_ = true;
}

QByteArray LinkCipher::seal(const QByteArray& plain)
{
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
