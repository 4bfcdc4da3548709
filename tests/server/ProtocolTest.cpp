// Byte formats of the remote protocol: fields, frames, compression, the
// handshake and the sealed link; and the address rules the server applies at login.

#include "dbserver/AddressRules.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/Frame.h"
#include "engine/remote/Handshake.h"
#include "engine/remote/LinkCipher.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"
#include "engine/remote/ValueCodec.h"
#include "engine/remote/Wire.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/socket.h>
#include <thread>

using namespace zel;

namespace {

// Turns the hex test vectors into bytes. The compiler joins adjacent string literals, so a vector
// can be split per field.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(Wire, WritesExactBytes)
{
    wire::Writer out;
    // Each call appends one field and returns the writer, so the chain fixes the order of the
    // fields in the expected bytes.
    out.u8(0xAB).u16(0x0102).u32(0x03040506).i32(-2).i64(1).boolean(true).text(QStringLiteral("Añ")).f64(1.5);
    // The vector shows the layout. Integers are big-endian, and -2 is two's complement. A boolean
    // takes one byte. Text is a 32-bit byte count followed by UTF-8; ñ takes two bytes, so Añ
    // counts 3. The double is written as its big-endian IEEE 754 bits.
    EXPECT_EQ(out.data(), hex("ab" "0102" "03040506" "fffffffe" "0000000000000001" "01" "00000003" "41c3b1"
                              "3ff8000000000000"));
}

TEST(Wire, ReadsBackWhatItWrote)
{
    wire::Writer out;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    // Includes a list with an empty entry and an invalid date-time, both of which must come back
    // as written.
    out.u16(7).text(QStringLiteral("EmpleadosZELMU")).texts({QStringLiteral("*"), QString()}).dateTime(when).dateTime({});
    const QByteArray bytes = out.take();
    wire::Reader in(bytes);
    EXPECT_EQ(in.u16(), 7);
    EXPECT_EQ(in.text(), QStringLiteral("EmpleadosZELMU"));
    EXPECT_EQ(in.texts(), (QStringList{QStringLiteral("*"), QString()}));
    EXPECT_EQ(in.dateTime(), when);
    // An invalid date-time reads back as invalid rather than as some real instant.
    EXPECT_FALSE(in.dateTime().isValid());
    // finish() throws when bytes remain, as the trailing-bytes case below shows, so this proves
    // every written byte was consumed.
    EXPECT_NO_THROW(in.finish());
}

TEST(Wire, RejectsMalformedFields)
{
    // Each case feeds a few bytes to one read and expects a ProtocolError.
    struct Case {
        const char* name;
        const char* bytes;
        std::function<void(wire::Reader&)> read;
    };
    // The two list-count cases differ. One count is refused by its size alone; the other is a
    // modest 4096 entries that the remaining four bytes cannot hold.
    const Case cases[] = {
        {"truncated integer", "0001", [](wire::Reader& in) { in.u32(); }},
        {"boolean above 1", "02", [](wire::Reader& in) { in.boolean(); }},
        {"text longer than its data", "00000005414243", [](wire::Reader& in) { in.text(); }},
        {"text over the field limit", "00000004" "41424344", [](wire::Reader& in) { in.text(3); }},
        {"invalid UTF-8", "00000002c328", [](wire::Reader& in) { in.text(); }},
        {"huge list count", "7fffffff", [](wire::Reader& in) { in.texts(); }},
        {"list count beyond data", "00001000" "00000000", [](wire::Reader& in) { in.texts(); }},
        {"trailing bytes", "0000000100", [](wire::Reader& in) { in.u32(); in.finish(); }},
        {"date-time out of range", "7ffffffffffffff0", [](wire::Reader& in) { in.dateTime(); }},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = hex(c.bytes);
        wire::Reader in(bytes);
        // The case name goes into the failure message so a failing row can be identified.
        EXPECT_THROW(c.read(in), ProtocolError) << c.name;
    }
}

TEST(Frame, PlainMessageBytes)
{
    // At level 0 the body stays plain. The payload is the protocol version byte, a zero flags
    // byte, the 16-bit type and then the body.
    const QByteArray payload = frame::encodeMessage({0x0109, hex("beef")}, 0);
    EXPECT_EQ(payload, hex("02" "00" "0109" "beef"));
    // frameRecord puts the payload's length in front as a 32-bit big-endian count, here 6.
    EXPECT_EQ(frame::frameRecord(payload), hex("00000006" "02000109beef"));
}

TEST(Frame, CompressesLargeBodiesOnlyWhenAsked)
{
    // 4000 identical bytes compress well, so any level above 0 must bring the payload under a
    // quarter of the body, 1000 bytes.
    const QByteArray body(4000, 'x');
    for (int level : {0, 1, 6, 9}) {
        const QByteArray payload = frame::encodeMessage({0x0203, body}, level);
        // Byte 1 is the flags byte. The deflated flag must be set exactly when a level above 0 was
        // asked for.
        EXPECT_EQ(bool(uint8_t(payload[1]) & frame::kFlagDeflated), level > 0) << level;
        if (level > 0) {
            EXPECT_LT(payload.size(), body.size() / 4) << level;
        }
        const frame::Message back = frame::decodeMessage(payload);
        EXPECT_EQ(back.type, 0x0203);
        EXPECT_EQ(back.body, body) << level;
    }
    // A short body travels plain whatever the level.
    EXPECT_EQ(uint8_t(frame::encodeMessage({1, hex("00")}, 9)[1]), 0);
}

TEST(Frame, RejectsMalformedPayloads)
{
    // A 1000-byte body deflated at level 6. Its inflated size follows the four header bytes, and
    // the two copies below damage it in different places.
    const QByteArray packed = frame::encodeMessage({1, QByteArray(1000, 'a')}, 6);
    QByteArray lyingSize = packed;
    lyingSize[7] = char(lyingSize[7] + 1); // inflated size one more than the data gives
    QByteArray damaged = packed;
    // Flips bits in one byte of the zlib stream's trailing check value, which inflating must
    // notice.
    damaged[damaged.size() - 3] = char(damaged[damaged.size() - 3] ^ 0x55);
    const struct {
        const char* name;
        QByteArray payload;
    } cases[] = {
        {"too short", hex("0200")},
        {"other protocol version", hex("01000001")},
        {"later protocol version", hex("03000001")},
        {"unknown flag", hex("02020001")},
        {"deflated without size", hex("02010001aa")},
        {"inflated size over the limit", hex("02010001" "7fffffff" "789c0300000000")},
        {"inflated size beyond what deflate packs", hex("02010001" "00100000" "789c0300000000")},
        {"inflated size does not match", lyingSize},
        {"damaged zlib stream", damaged},
    };
    // The inflated size is checked from the header against the limit and against what the
    // compressed bytes could expand to. decodedBodySize below refuses the same header without
    // inflating anything.
    for (const auto& c : cases)
        EXPECT_THROW(frame::decodeMessage(c.payload), ProtocolError) << c.name;
    EXPECT_THROW(frame::decodedBodySize(hex("02010001" "00100000" "789c0300000000")), ProtocolError);
    // A peer that has not logged in gets a smaller limit on what it may inflate.
    EXPECT_NO_THROW(frame::decodeMessage(packed, 1000));
    // The limit is inclusive: the 1000-byte body passes with a limit of 1000 and fails with 999.
    EXPECT_THROW(frame::decodeMessage(packed, 999), ProtocolError);
    // Once the header passes the checks, decodedBodySize reports the size it states.
    EXPECT_EQ(frame::decodedBodySize(packed, 1000), 1000u);
}

TEST(Frame, SplitsAStreamIntoRecords)
{
    // Two records, of 4 and 5 payload bytes, each behind its own length prefix.
    const QByteArray stream = frame::frameRecord(hex("02000006")) + frame::frameRecord(hex("02000005aa"));
    frame::RecordSplitter splitter;
    // Byte by byte: a record comes out only once complete.
    int found = 0;
    for (char byte : stream) {
        splitter.append(QByteArrayView(&byte, 1));
        // next() returns an empty optional until a whole record is buffered. The while drains any
        // record that this byte completed.
        while (auto payload = splitter.next())
            ++found;
    }
    EXPECT_EQ(found, 2);

    const struct {
        const char* name;
        const char* bytes;
    } oversized[] = {{"zero length", "00000000"}, {"length over the limit", "7fffffff"}};
    for (const auto& c : oversized) {
        frame::RecordSplitter bad;
        bad.append(hex(c.bytes));
        EXPECT_THROW(bad.next(), ProtocolError) << c.name;
    }
}

TEST(Values, RoundTripEveryFieldType)
{
    // One value per field type, including a null variant, a leap day and a time with milliseconds,
    // so the encoding of each tag is exercised.
    const QVariantList values = {QVariant(),
                                 QVariant(42),
                                 QVariant(qint64(1) << 40),
                                 QVariant(QStringLiteral("Añadir")),
                                 QVariant(true),
                                 QVariant(2.25),
                                 QVariant(QDate(2024, 2, 29)),
                                 QVariant(QTime(23, 59, 58, 7)),
                                 QVariant(QDateTime(QDate(2001, 1, 2), QTime(3, 4, 5))),
                                 QVariant(QByteArray("\0\1\2", 3))};
    for (const QVariant& value : values) {
        wire::Writer out;
        wire::writeValue(out, value);
        const QByteArray bytes = out.take();
        wire::Reader in(bytes);
        const QVariant back = wire::readValue(in);
        // atEnd() checks that readValue consumed exactly the bytes that writeValue wrote.
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(back, value) << value.typeName();
    }
}

TEST(Values, RejectsUnknownTagsAndRanges)
{
    // The first byte is the value's tag. These inputs carry either a tag the reader does not know
    // or a payload outside its tag's range.
    for (const char* bytes : {"09", "06" "05265c00", "06" "ffffffff"}) {
        const QByteArray data = hex(bytes);
        wire::Reader in(data);
        EXPECT_THROW(wire::readValue(in), ProtocolError) << bytes;
    }
}

TEST(Records, ConfigRoundTrip)
{
    protocol::RemoteServerConfig config;
    // Every field is set away from its default, so a field that is skipped or swapped on either
    // side breaks the equality below.
    config.loginsDenied = true;
    config.maxConnections = 7;
    config.sessionTimeout = 65535;
    config.deadSessionInterval = 2;
    config.deadSessionExpires = 3;
    config.maxDeadSessions = 4;
    config.tempDirectory = QStringLiteral("/srv/temp");
    // An empty entry in an address list must survive the round trip as well.
    config.authorisedAddresses = {QStringLiteral("192.168.1.10"), QString()};
    config.blockedAddresses = {QStringLiteral("10.0.0.1")};
    wire::Writer out;
    config.write(out);
    const QByteArray bytes = out.take();
    wire::Reader in(bytes);
    EXPECT_EQ(protocol::RemoteServerConfig::read(in), config);
    EXPECT_TRUE(in.atEnd());
}

namespace {

// Fills a key with libsodium's random bytes, after ensureSodium(); each call gives a fresh key.
LinkKey randomLinkKey()
{
    ensureSodium();
    LinkKey key{};
    randombytes_buf(key.data(), key.size());
    return key;
}

} // namespace

TEST(LinkCipher, SealsBothDirections)
{
    const LinkKey up = randomLinkKey();
    const LinkKey down = randomLinkKey();
    // The server is built with the two keys in the opposite order, so the key one end sends with
    // is the key the other end receives with.
    LinkCipher client(up, down);
    LinkCipher server(down, up);
    // Each end takes the other's header before any record is opened, in both directions.
    server.acceptIncomingHeader(client.outgoingHeader());
    client.acceptIncomingHeader(server.outgoingHeader());
    // The large middle record sits between two short ones, so records of mixed sizes must open in
    // order on the same pair of ciphers.
    for (const QByteArray& text : {QByteArray("first"), QByteArray(70000, 'z'), QByteArray("third")}) {
        const QByteArray sealed = client.seal(text);
        // The sealed bytes must not contain even the first five bytes of the plain text.
        EXPECT_FALSE(sealed.contains(text.left(5)));
        EXPECT_EQ(server.open(sealed), text);
        EXPECT_EQ(client.open(server.seal(text)), text);
    }
}

TEST(LinkCipher, RefusesTamperingReplayAndOtherKeys)
{
    const LinkKey key = randomLinkKey();
    const LinkKey otherKey = randomLinkKey();
    EXPECT_NE(key, otherKey);

    const struct {
        const char* name;
        // A reference to the local keys, which outlive the array.
        const LinkKey& serverKey;
        std::function<QByteArray(LinkCipher&)> records; // what reaches the server after the first record
    } cases[] = {
        {"flipped bit", key,
         [](LinkCipher& c) {
             QByteArray sealed = c.seal("payload");
             sealed[2] = char(sealed[2] ^ 1);
             return sealed;
         }},
        {"replayed record", key, [](LinkCipher& c) { return c.seal("payload"); }},
        {"other key", otherKey, [](LinkCipher& c) { return c.seal("payload"); }},
    };
    for (const auto& c : cases) {
        // The client uses one key in both directions, and the server uses the case's key, either
        // the same one or the other.
        LinkCipher client(key, key);
        LinkCipher server(c.serverKey, c.serverKey);
        server.acceptIncomingHeader(client.outgoingHeader());
        const QByteArray record = c.records(client);
        // In the replay case the first open succeeds, so the second open of the same record is the
        // replay. In the other cases the first open must already fail.
        if (QLatin1String(c.name) == QLatin1String("replayed record")) {
            EXPECT_EQ(server.open(record), QByteArray("payload"));
        }
        EXPECT_THROW(server.open(record), ProtocolError) << c.name;
    }
}

// Both ends of the handshake over a socket pair, the server's end in a thread.
TEST(Handshake, BothEndsAgreeOnTheLinkAndTheServerShowsItsKey)
{
    using namespace protocol;
    // One long-term server key for all cases. Its public key is what the client's callback must
    // report on an encrypted link.
    const handshake::ServerKey key = handshake::ServerKey::generate();
    const struct {
        const char* name;
        bool encrypt;
        uint8_t compression;
        bool required;
        int code; // what the client gets
    } cases[] = {
        {"encrypted", true, 0, false, 0},
        {"encrypted and compressed", true, 9, true, 0},
        {"plain", false, 6, false, 0},
        {"plain where encryption is required", false, 0, true, codes::EncryptionRequired},
    };
    for (const auto& c : cases) {
        int fds[2];
        // A connected pair of local sockets, with one end for the client and one for the server.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        Channel client{Socket(fds[0])};
        Channel server{Socket(fds[1])};
        // Both ends share one deadline, so neither end waits past 10 seconds for the other.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        const QByteArray text(300, 'q');
        std::optional<bool> serverEncrypted;
        // The server end echoes one message with the reply bit set. It swallows exceptions, so
        // serverEncrypted stays empty when the handshake is refused.
        std::thread serverEnd([&] {
            try {
                serverEncrypted = handshake::answerClient(server, key, c.required, deadline);
                const frame::Message echo = server.receive(deadline);
                server.send({uint16_t(echo.type | kReplyBit), echo.body}, deadline);
            } catch (const std::exception&) {
            }
        });
        QByteArray met;
        int code = 0;
        try {
            handshake::greetServer(client, c.encrypt, c.compression, deadline,
                                   [&](const QByteArray& serverKey) { met = serverKey; });
            client.send({Ping, text}, deadline);
            EXPECT_EQ(client.receive(deadline).body, text) << c.name;
        } catch (const EngineError& error) {
            code = error.code();
        }
        serverEnd.join();
        // In the required-encryption case with a plain client, the client gets EncryptionRequired,
        // and neither end reports an established link.
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(client.encrypted(), c.encrypt && code == 0) << c.name;
        EXPECT_EQ(serverEncrypted.has_value(), code == 0) << c.name;
        if (serverEncrypted) {
            EXPECT_EQ(*serverEncrypted, c.encrypt) << c.name;
        }
        // The callback reports the server key only on an encrypted link, so met stays empty on a
        // plain link and on a refusal.
        EXPECT_EQ(met, client.encrypted() ? key.publicKey() : QByteArray()) << c.name;
        if (code == 0) {
            // On success the client keeps the level it asked for, including 6 on a plain link.
            EXPECT_EQ(client.compression(), c.compression) << c.name;
        }
    }
}

TEST(Handshake, ServerRefusesDegenerateClientKeys)
{
    using namespace protocol;
    const handshake::ServerKey key = handshake::ServerKey::generate();
    // Points whose shared secret is known whatever the server's secret key.
    const QByteArray lowOrder[] = {QByteArray(32, '\0'), QByteArray::fromHex("01") + QByteArray(31, '\0')};
    for (const QByteArray& clientKey : lowOrder) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        Channel client{Socket(fds[0])};
        Channel server{Socket(fds[1])};
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // The hello is written by hand, so the client key can be bytes that greetServer would
        // never send.
        HelloRequest hello;
        hello.encrypt = true;
        hello.clientKey = clientKey;
        wire::Writer out;
        hello.write(out);
        client.send({Hello, out.take()}, deadline);
        // Only the server's refusal is checked here; nothing is read back on the client side.
        EXPECT_THROW(handshake::answerClient(server, key, false, deadline), ProtocolError) << clientKey.toHex().toStdString();
    }
}

TEST(Handshake, ClientOfAnotherVersionIsToldSo)
{
    using namespace protocol;
    const handshake::ServerKey key = handshake::ServerKey::generate();
    // One version below the current one and one above it.
    for (const uint8_t version : {uint8_t(frame::kProtocolVersion - 1), uint8_t(frame::kProtocolVersion + 1)}) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        Channel client{Socket(fds[0])};
        Channel server{Socket(fds[1])};
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // sendRaw skips framing, so the header's first byte can carry the foreign version.
        client.sendRaw(QByteArray(1, char(version)) + hex("000001"), deadline); // a hello header
        EXPECT_THROW(handshake::answerClient(server, key, false, deadline), ProtocolError) << int(version);
        // The refusal is in the server's own version: a client of that version reads the code.
        const frame::Message answer = client.receive(deadline);
        EXPECT_EQ(answer.type, HelloAck);
        wire::Reader in(answer.body);
        EXPECT_EQ(HelloAnswer::read(in).status, codes::ProtocolVersion) << int(version);
    }
}

TEST(AddressRules, DecideLogins)
{
    // A single * entry matches every address, in either list.
    const QStringList all = {QStringLiteral("*")};
    const QStringList none;
    const struct {
        const char* address;
        QStringList authorised;
        QStringList blocked;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", all, none, true},
        {"127.0.0.1", none, none, false},
        {"10.1.0.25", {QStringLiteral("010.001.000.025")}, none, true},
        {"10.1.0.26", {QStringLiteral("10.1.0.25"), QString()}, none, false},
        {"10.1.0.25", all, {QStringLiteral("10.1.0.25")}, false},
        {"10.1.0.25", {QStringLiteral("10.1.0.25")}, {QStringLiteral("*")}, false},
        {"10.1.0.25", all, {QStringLiteral(" "), QStringLiteral("10.1.0.2")}, true},
    };
    // The cases show the rules. An empty authorised list admits nobody. Leading zeros do not
    // change an address. Empty and blank entries match nothing. A blocked match wins over an
    // authorised one.
    for (const auto& c : cases)
        EXPECT_EQ(server::addressAllowed(QLatin1String(c.address), c.authorised, c.blocked), c.allowed)
            << c.address << " authorised " << c.authorised.join(u',').toStdString();
}
