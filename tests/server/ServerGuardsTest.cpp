// The server's guards, each on its own: the login throttle, the connection
// slots, and the receive budget with the link that draws on it.

#include "dbserver/ConnectionSlots.h"
#include "dbserver/LoginThrottle.h"
#include "engine/remote/Channel.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/Frame.h"
#include "engine/remote/RemoteError.h"
#include "engine/remote/Wire.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <zlib.h>

#include <functional>
#include <optional>

using namespace zel;
using zel::server::ConnectionSlots;
using zel::server::LoginThrottle;

namespace {

constexpr size_t kMB = size_t(1) << 20;

// The code of the RemoteError the call raises; 0 when it raises none.
int refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RemoteError& error) {
        return error.code();
    }
    return 0;
}

// Refills too slow to matter within a test: only the burst and the refunds count.
LoginThrottle::Limits frozenRefill()
{
    LoginThrottle::Limits limits;
    limits.firstDelay = std::chrono::milliseconds(1);
    // Waits stay short, but failures are not forgiven (4 x maxDelay) while
    // a test runs, however slow the machine.
    limits.maxDelay = std::chrono::minutes(1);
    limits.maxWait = std::chrono::milliseconds(200);
    limits.accountRate = 1e-6;
    limits.accountBurst = 2;
    return limits;
}

void guess(LoginThrottle& throttle, const QString& address, const QString& account, bool right)
{
    LoginThrottle::Attempt attempt = throttle.begin(address, account);
    if (right)
        attempt.succeeded();
    else
        attempt.failed();
}

// Two ends of a connected pair, as the server and a client see them.
struct Link {
    Link()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("no socket pair");
        server.emplace(Socket(fds[0]));
        client.emplace(Socket(fds[1]));
    }
    std::optional<Channel> server;
    std::optional<Channel> client;
};

// A record of one deflated message whose body inflates to size zero bytes.
QByteArray deflatedRecord(uint32_t size)
{
    const QByteArray body(qsizetype(size), '\0');
    uLongf packedSize = compressBound(uLong(size));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(body.constData()),
              uLong(size), 9);
    packed.truncate(qsizetype(packedSize));
    wire::Writer out;
    out.u8(frame::kProtocolVersion).u8(frame::kFlagDeflated).u16(6).u32(size);
    return frame::frameRecord(out.take() + packed);
}

} // namespace

TEST(LoginThrottle, CapsFailuresAtOneAccountWhateverTheAddresses)
{
    LoginThrottle throttle(frozenRefill());
    // The burst is spent by the first two addresses; the third, and any
    // further one, is refused without a check, however clean.
    guess(throttle, QStringLiteral("10.0.0.1"), QStringLiteral("Admin"), false);
    guess(throttle, QStringLiteral("10.0.0.2"), QStringLiteral("admin"), false);
    for (const char* address : {"10.0.0.3", "10.0.0.4", "10.0.0.1"})
        EXPECT_EQ(refusal([&] { throttle.begin(QString::fromLatin1(address), QStringLiteral("ADMIN")); }),
                  codes::TooManyFailedLogins)
            << address;
    // Other accounts keep their own tokens; good logins give theirs back.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(refusal([&] { guess(throttle, QStringLiteral("10.0.0.9"), QStringLiteral("ana"), true); }), 0) << i;
    // A refused attempt counts against its address.
    EXPECT_TRUE(throttle.hasFailures(QStringLiteral("10.0.0.3")));
    EXPECT_FALSE(throttle.hasFailures(QStringLiteral("10.0.0.9")));
}

TEST(LoginThrottle, ASuccessClearsOnlyItsOwnAccountsFailures)
{
    LoginThrottle::Limits limits = frozenRefill();
    limits.accountBurst = 10;
    LoginThrottle throttle(limits);
    const QString address = QStringLiteral("10.0.0.5");
    guess(throttle, address, QStringLiteral("Admin"), false);
    guess(throttle, address, QStringLiteral("pepe"), true); // logging in as oneself
    EXPECT_TRUE(throttle.hasFailures(address));
    guess(throttle, address, QStringLiteral("Admin"), false);
    guess(throttle, address, QStringLiteral("ADMIN"), true);
    EXPECT_FALSE(throttle.hasFailures(address));
}

TEST(ConnectionSlots, LoginsNeverTakeAdministrationSessionSlots)
{
    ConnectionSlots::Limits limits;
    limits.connections = 100;
    limits.adminSessions = 2;
    limits.adminLoggingIn = 6;
    limits.cleanReserve = 2;
    limits.cleanReservePerAddress = 1;
    limits.loopbackReserve = 1;
    limits.loggingInPerAddress = 3;
    limits.adminLoggingInPerAddress = 2;
    limits.takeOverAfter = std::chrono::hours(1);
    ConnectionSlots connections(limits);
    std::vector<ConnectionSlots::Place> held;
    const auto admit = [&](bool adminPort, const char* address, bool clean) {
        ConnectionSlots::Place place = connections.admit(adminPort, QString::fromLatin1(address), clean);
        const bool got = place.held();
        if (got)
            held.push_back(std::move(place));
        return got;
    };
    // A few per address on either port.
    EXPECT_TRUE(admit(false, "10.0.0.1", false));
    EXPECT_TRUE(admit(false, "10.0.0.1", false));
    EXPECT_TRUE(admit(false, "10.0.0.1", false));
    EXPECT_FALSE(admit(false, "10.0.0.1", false));
    EXPECT_TRUE(admit(true, "10.0.0.1", false));
    EXPECT_TRUE(admit(true, "10.0.0.1", false));
    EXPECT_FALSE(admit(true, "10.0.0.1", true));
    // The open places of the administration port (4 of 6) fill up...
    EXPECT_TRUE(admit(true, "10.0.0.2", false));
    EXPECT_TRUE(admit(true, "10.0.0.2", false));
    EXPECT_FALSE(admit(true, "10.0.0.3", false));
    // ... the last two are for clean addresses, one each, and this machine has one more.
    EXPECT_TRUE(admit(true, "10.0.0.4", true));
    EXPECT_FALSE(admit(true, "10.0.0.4", true));
    EXPECT_TRUE(admit(true, "10.0.0.5", true));
    EXPECT_FALSE(admit(true, "10.0.0.6", true));
    EXPECT_TRUE(admit(true, "127.0.0.1", false));
    EXPECT_FALSE(admit(true, "127.0.0.1", false));

    // Logged in, two administrators hold the session slots; a third login is refused.
    const size_t firstAdmin = 3;
    EXPECT_TRUE(held[firstAdmin].loggedIn());
    EXPECT_TRUE(held[firstAdmin + 1].loggedIn());
    EXPECT_FALSE(held[firstAdmin + 2].loggedIn());
    // Their logging-in places are free again for others.
    EXPECT_TRUE(admit(true, "10.0.0.7", false));
    EXPECT_TRUE(admit(true, "10.0.0.1", false));
}

TEST(ConnectionSlots, AnAddressWithNoFailuresAlwaysFindsAPlace)
{
    ConnectionSlots::Limits limits;
    limits.adminLoggingIn = 2;
    limits.cleanReserve = 1;
    limits.loopbackReserve = 0;
    limits.takeOverAfter = std::chrono::milliseconds(0);
    ConnectionSlots connections(limits);
    ConnectionSlots::Place oldest = connections.admit(true, QStringLiteral("10.0.0.1"), false);
    bool closed = false;
    oldest.setCloser([&] { closed = true; });
    ConnectionSlots::Place reserved = connections.admit(true, QStringLiteral("10.0.0.2"), true);
    ASSERT_TRUE(oldest.held() && reserved.held());
    EXPECT_FALSE(connections.admit(true, QStringLiteral("10.0.0.3"), false).held());
    // Every place is taken: a clean address takes over the one logging in the longest...
    ConnectionSlots::Place newcomer = connections.admit(true, QStringLiteral("10.0.0.4"), true);
    EXPECT_TRUE(newcomer.held());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(oldest.loggedIn());
    EXPECT_TRUE(newcomer.loggedIn());
    oldest.release();
    // ... which taints the address that lost it; nor may an address holding a place take another.
    ConnectionSlots::Place full = connections.admit(true, QStringLiteral("10.0.0.5"), false);
    ASSERT_TRUE(full.held());
    EXPECT_FALSE(connections.admit(true, QStringLiteral("10.0.0.1"), true).held());
    EXPECT_FALSE(connections.admit(true, QStringLiteral("10.0.0.2"), true).held());
    EXPECT_TRUE(connections.admit(true, QStringLiteral("10.0.0.6"), true).held());
}

TEST(ConnectionSlots, AMissedLoginDeadlineCostsTheCleanReserve)
{
    ConnectionSlots::Limits limits;
    limits.adminLoggingIn = 2;
    limits.cleanReserve = 1;
    limits.loopbackReserve = 0;
    ConnectionSlots connections(limits);
    ConnectionSlots::Place open = connections.admit(true, QStringLiteral("10.0.0.1"), false);
    ConnectionSlots::Place reserved = connections.admit(true, QStringLiteral("10.0.0.2"), true);
    ASSERT_TRUE(open.held() && reserved.held());
    reserved.expired();
    reserved.release();
    EXPECT_FALSE(connections.admit(true, QStringLiteral("10.0.0.2"), true).held());
    EXPECT_TRUE(connections.admit(true, QStringLiteral("10.0.0.3"), true).held());
}

TEST(ReceiveBudget, SharesAndReserve)
{
    ReceiveBudget budget({100 * kMB, 20 * kMB, 50 * kMB});
    ReceiveBudget::Hold ana = budget.hold(budget.party(QStringLiteral("ana"), false));
    ReceiveBudget::Hold ana2 = budget.hold(budget.party(QStringLiteral("ana"), false));
    ReceiveBudget::Hold pepe = budget.hold(budget.party(QStringLiteral("pepe"), false));
    ReceiveBudget::Hold admin = budget.hold(budget.party(QStringLiteral("admin"), true));
    EXPECT_TRUE(ana.grow(40 * kMB));
    // One party's connections share its share.
    EXPECT_FALSE(ana2.grow(20 * kMB));
    EXPECT_TRUE(ana2.grow(10 * kMB));
    // The others stop short of the reserve, which the administrator still has.
    EXPECT_FALSE(pepe.grow(40 * kMB));
    EXPECT_TRUE(pepe.grow(30 * kMB));
    EXPECT_TRUE(admin.grow(20 * kMB));
    EXPECT_EQ(budget.used(), 100 * kMB);
    // Given back when the hold goes.
    ana = {};
    EXPECT_EQ(budget.used(), 60 * kMB);
    EXPECT_TRUE(pepe.grow(10 * kMB));
}

TEST(ReceiveBudget, ALinkChargesInflatedBodiesAndGivesUpStalledRecords)
{
    ReceiveBudget budget({64 * kMB, 0, 20 * kMB});
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    {
        // Within the share: the body stays charged while the caller keeps it.
        Link link;
        link.server->setReceiveBudget(&budget, budget.party(QStringLiteral("ana"), false));
        const QByteArray record = deflatedRecord(16 * kMB);
        ASSERT_LT(record.size(), 64 * 1024);
        std::thread sender([&] { ::send(link.client->fd(), record.constData(), size_t(record.size()), MSG_NOSIGNAL); });
        ReceiveBudget::Hold body;
        const frame::Message message = link.server->receive(deadline, &body);
        sender.join();
        EXPECT_EQ(message.body.size(), 16 * kMB);
        EXPECT_EQ(budget.used(), 16 * kMB);
        body = {};
        EXPECT_EQ(budget.used(), 0u);
    }
    {
        // Past the share: refused before anything is inflated.
        Link link;
        link.server->setReceiveBudget(&budget, budget.party(QStringLiteral("ana"), false));
        const QByteArray record = deflatedRecord(uint32_t(16 * kMB));
        ReceiveBudget::Hold other = budget.hold(budget.party(QStringLiteral("ana"), false));
        ASSERT_TRUE(other.grow(10 * kMB));
        ::send(link.client->fd(), record.constData(), size_t(record.size()), MSG_NOSIGNAL);
        EXPECT_EQ(refusal([&] { link.server->receive(deadline); }), codes::ServerBusy);
        EXPECT_EQ(budget.used(), 10 * kMB);
    }
    {
        // A record that stops half-way gives up, with what it held.
        Link link;
        link.server->setReceiveBudget(&budget, budget.party(QStringLiteral("ana"), false));
        link.server->setStallLimit(std::chrono::milliseconds(100));
        const QByteArray start = QByteArray::fromHex("00100000") + QByteArray(300000, 'x');
        std::thread sender([&] { ::send(link.client->fd(), start.constData(), size_t(start.size()), MSG_NOSIGNAL); });
        EXPECT_THROW(link.server->receive(deadline), RecordStalled);
        sender.join();
        EXPECT_EQ(budget.used(), 0u);
    }
}
