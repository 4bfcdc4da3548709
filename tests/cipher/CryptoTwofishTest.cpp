/*
 * Checks the Twofish-based helpers that encrypt strings and raw buffers: pinned ciphertexts, round
 * trips, the length and prefix behaviour of byte-wise cipher feedback, key-size rules and the
 * shapes of built-in values. The fixture swaps the notice handler for a recorder in SetUp and puts
 * the previous handler back in TearDown, so every notice the helpers raise lands in the notices
 * vector instead of on screen. Most tests end by asserting that vector is empty, and the key-size
 * test clears it before each call so that each count covers one call only.
 */
#include "core/Avisos.h"
#include "core/CryptoTwofish.h"
#include "tests/cipher/HexText.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::string_literals;

// One recorded notice: the caption, text and kind passed to the handler.
struct Notice {
    QString caption;
    QString text;
    tTipoAviso kind;
};

// Records every notice instead of showing it.
class CryptoTwofishTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tManejadorAvisos recorder;
        recorder.mostrar = [this](const QString& caption, const QString& text, tTipoAviso kind) {
            notices.push_back({caption, text, kind});
        };
        // InstalarManejadorAvisos returns the handler it replaces, which TearDown reinstalls; the
        // lambda captures this, so the recorder must not stay installed past the fixture's
        // lifetime.
        previous = InstalarManejadorAvisos(recorder);
    }
    void TearDown() override { InstalarManejadorAvisos(previous); }

    std::vector<Notice> notices;
    tManejadorAvisos previous;
};

using Operation = std::function<std::string(const std::string& data, const std::string& key)>;

struct NamedOperation {
    const char* caption;
    Operation run;
};

// The captions must match the captions the helpers put on their own notices, since the key-size
// test compares them.
const NamedOperation Operations[] = {
    {"Encripta", [](const std::string& d, const std::string& k) { return Encripta(d, k); }},
    {"Desencripta", [](const std::string& d, const std::string& k) { return Desencripta(d, k); }},
    {"Encripta buffer", [](const std::string& d, const std::string& k) { return EncriptaBuffer(d.data(), d.size(), k); }},
    {"Desencripta buffer",
     [](const std::string& d, const std::string& k) { return DesencriptaBuffer(d.data(), d.size(), k); }},
};

std::string allByteValues()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

// The shift by eight adds one per 256 bytes, so successive blocks differ: byte 0 is 0 but byte 256
// is (1792 + 1) & 0xFF = 1.
std::string patterned(std::size_t length)
{
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>((i * 7 + (i >> 8)) & 0xFF);
    return s;
}

// True only for bytes from space to tilde; an empty string counts as printable.
bool printable(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// Worked out independently of this code, with another Twofish in 8-bit CFB.
TEST_F(CryptoTwofishTest, MatchesIndependentCipherFeedback)
{
    const struct {
        std::string text;
        std::string key;
        const char* cipher;
    } cases[] = {
        {"Copia de seguridad", "clave", "4C5128E7812796368F5A47E78826FBB542B2"},
        {"a\0b\0c"s, "0123456789abcdef", "C655816A74"},
    };
    // The s suffix on the second text keeps its embedded zero bytes, giving a five-byte text and a
    // five-byte ciphertext.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toHex(Encripta(c.text, c.key)), c.cipher);
        EXPECT_EQ(toHex(EncriptaBuffer(c.text.data(), c.text.size(), c.key)), c.cipher);
        EXPECT_EQ(Desencripta(fromHex(c.cipher), c.key), c.text);
        // The buffer decryption is given the length of the text, which equals the ciphertext
        // length.
        EXPECT_EQ(DesencriptaBuffer(fromHex(c.cipher).data(), c.text.size(), c.key), c.text);
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(CryptoTwofishTest, RoundTripRestoresTextsAndBuffers)
{
    const std::string texts[] = {"x", "Hola, mundo", "\0\0\0"s, "ab\0cd\0"s, allByteValues(), patterned(16384)};
    const std::string keys[] = {"ab", "0123456789abcdef", "k\0y"s, "\xFF\x01\x80"s};
    for (const auto& key : keys)
        for (const auto& text : texts) {
            SCOPED_TRACE(toHex(key) + " / " + std::to_string(text.size()));
            const std::string cipher = Encripta(text, key);
            // Cipher feedback keeps the length: every output has exactly as many bytes as its
            // input.
            ASSERT_EQ(cipher.size(), text.size());
            EXPECT_NE(cipher, text);
            EXPECT_EQ(Desencripta(cipher, key), text);

            const std::string buffer = EncriptaBuffer(text.data(), text.size(), key);
            // The buffer form must give the same bytes as the string form for the same text and
            // key.
            EXPECT_EQ(buffer, cipher);
            EXPECT_EQ(DesencriptaBuffer(buffer.data(), buffer.size(), key), text);
        }
    EXPECT_TRUE(notices.empty());
}

TEST_F(CryptoTwofishTest, BufferOperationsUseOnlyTheGivenLength)
{
    const std::string data = patterned(100);
    // Only the first ten of the hundred bytes are read, so the result equals working on a ten-byte
    // copy.
    EXPECT_EQ(EncriptaBuffer(data.data(), 10, "clave"), Encripta(data.substr(0, 10), "clave"));
    EXPECT_EQ(DesencriptaBuffer(data.data(), 10, "clave"), Desencripta(data.substr(0, 10), "clave"));
}

TEST_F(CryptoTwofishTest, EqualPrefixesGiveEqualPrefixes)
{
    const std::string key = "prefijo";
    const std::string shortText = "abc";
    // Each output byte depends only on the input up to that byte, so this three-byte ciphertext
    // must begin every longer ciphertext with the same prefix.
    const std::string cipher = Encripta(shortText, key);
    for (const std::string& longer : {"abcd"s, "abc\0\0"s, "abcdefghijklmnopqrstuvwxyz"s}) {
        SCOPED_TRACE(longer);
        EXPECT_EQ(Encripta(longer, key).substr(0, 3), cipher);
        // Changing the third byte from c to d must change the ciphertext from that byte onwards.
        EXPECT_NE(Encripta(longer, key), Encripta("abd" + longer.substr(3), key).substr(0, longer.size()));
    }
}

TEST_F(CryptoTwofishTest, WrongKeySizeShowsNoticeAndYieldsNothing)
{
    // Keys of zero, one, seventeen and thirty-two bytes are all refused by the helpers, even
    // though the Twofish class itself takes up to thirty-two.
    const std::string keys[] = {"", "a", "0123456789abcdefg", std::string(32, 'k')};
    for (const auto& op : Operations)
        for (const auto& key : keys) {
            SCOPED_TRACE(std::string(op.caption) + " key of " + std::to_string(key.size()));
            notices.clear();
            EXPECT_EQ(op.run("texto", key), "");
            // Each refused call raises exactly one warning, captioned with the operation's name,
            // and returns an empty string.
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].caption.toStdString(), op.caption);
            EXPECT_EQ(notices[0].text.toStdString(), "El tamaño de la clave encriptadora no es correcto");
            EXPECT_EQ(notices[0].kind, avAdvertencia);
        }
}

TEST_F(CryptoTwofishTest, KeysOfTwoToSixteenBytesWork)
{
    // Two and sixteen bytes are the shortest and longest keys the helpers accept; the output keeps
    // the five bytes of the text.
    for (const auto& op : Operations)
        for (const std::string& key : {"ab"s, "0123456789abcdef"s}) {
            SCOPED_TRACE(std::string(op.caption) + " " + key);
            EXPECT_EQ(op.run("texto", key).size(), 5u);
        }
    EXPECT_TRUE(notices.empty());
}

TEST_F(CryptoTwofishTest, TrailingZeroBytesDoNotChangeTheKey)
{
    const std::string text = "Copia de seguridad";
    // The key is zero-padded, so trailing zero bytes up to sixteen give the same key, while a
    // leading zero byte shifts the others and gives a different one.
    EXPECT_EQ(Encripta(text, "ab"), Encripta(text, "ab\0"s));
    EXPECT_EQ(Encripta(text, "ab"), Encripta(text, std::string("ab") + std::string(14, '\0')));
    EXPECT_NE(Encripta(text, "ab"), Encripta(text, "\0ab"s));
}

TEST_F(CryptoTwofishTest, EmptyInputGivesEmptyResult)
{
    for (const auto& op : Operations) {
        SCOPED_TRACE(op.caption);
        // Empty input returns empty without a notice, even with a valid key.
        EXPECT_EQ(op.run("", "clave"), "");
    }
    // A null pointer with zero length is not an error.
    EXPECT_EQ(EncriptaBuffer(nullptr, 0, "clave"), "");
    EXPECT_TRUE(notices.empty());
}

TEST_F(CryptoTwofishTest, MissingBufferIsRefused)
{
    // A null pointer with a nonzero length throws std::invalid_argument.
    EXPECT_THROW(EncriptaBuffer(nullptr, 4, "clave"), std::invalid_argument);
    EXPECT_THROW(DesencriptaBuffer(nullptr, 4, "clave"), std::invalid_argument);
}

TEST_F(CryptoTwofishTest, AnotherKeyGivesOtherBytesWithoutComplaint)
{
    const std::string text = "Informe de nóminas";
    const std::string cipher = Encripta(text, "clave-uno");
    const std::string other = Encripta(text, "clave-dos");
    EXPECT_EQ(other.size(), cipher.size());
    EXPECT_NE(other, cipher);

    // Nothing detects a wrong key: decrypting with it yields other bytes of the same length and
    // raises no notice.
    const std::string wrong = Desencripta(cipher, "clave-dos");
    EXPECT_EQ(wrong.size(), text.size());
    EXPECT_NE(wrong, text);
    EXPECT_TRUE(notices.empty());
}

TEST_F(CryptoTwofishTest, BuiltInValuesHaveTheirShapes)
{
    // Only lengths, character classes and the repeatability of the calls are checked here, never
    // the contents.
    const std::string key = ClaveEncriptadora();
    EXPECT_EQ(key.size(), 14u);
    EXPECT_EQ(ClaveEncriptadora(), key);

    const std::string tables = ClaveTablas();
    EXPECT_EQ(tables.size(), 9u);
    EXPECT_TRUE(printable(tables));
    // The table key must hold no space, single quote, double quote or backslash.
    EXPECT_EQ(tables.find_first_of(" '\"\\"), std::string::npos);

    const std::string maker = TextoAutor();
    EXPECT_EQ(maker.size(), 11u);
    EXPECT_TRUE(printable(maker));

    const std::string web = DireccionWeb();
    EXPECT_EQ(web.size(), 15u);
    EXPECT_TRUE(printable(web));
    EXPECT_EQ(web.find(' '), std::string::npos);

    const std::string support = DireccionSoporte();
    // The support address is the web address, four more characters, a slash at index 15 + 4 = 19,
    // and eleven more characters.
    ASSERT_EQ(support.size(), 15u + 4u + 1u + 11u);
    EXPECT_EQ(support.substr(0, 15), web);
    EXPECT_EQ(support[19], '/');
    EXPECT_TRUE(printable(support));
    EXPECT_TRUE(notices.empty());
}

// Backup titles and the stored tables depend on these two keys: a change
// would lock every existing installation out of its data.
TEST_F(CryptoTwofishTest, BuiltInKeysNeverChange)
{
    // A fixed sixteen-byte text encrypted with each built-in key is pinned in hex, so a change to
    // either key or to the cipher fails here.
    EXPECT_EQ(toHex(Encripta("0123456789abcdef", ClaveEncriptadora())), "FF299599A7C721CCED60DC4664BE9006");
    EXPECT_EQ(toHex(Encripta("0123456789abcdef", ClaveTablas())), "FAEABFA0C8F1D14075EFB2BC8E5B1B3B");
}

} // namespace
