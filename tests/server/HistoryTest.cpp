// The server's history: the file's bytes, the samples after a known sequence
// of logins and refusals, the request's bounds, and the history kept across a
// clean restart, a kill -9 and a damaged file.

#include "dbserver/HistoryFile.h"
#include "tests/server/LiveServer.h"
#include "tests/server/ServerProcess.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/HistoryProtocol.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::protocol;
using zel::server::decodeHistoryFile;
using zel::server::encodeHistoryFile;
using zel::server::HistoryFileContents;
using zeltest::codeOf;
using zeltest::kAdmin;
using zeltest::kAdminPassword;
using zeltest::ServerProcess;
using zeltest::waitUntil;

namespace {

// Builds one sample at the given time with fixed gauges and counts. Only loginsAccepted varies, so
// a test can push it past its field's limit; the format test passes 70000. bytesIn is set above 32
// bits so a narrow field would show up on the way back.
RemoteHistorySample sampleAt(qint64 ms, uint64_t accepted)
{
    RemoteHistorySample s;
    s.time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    s.gauges = {3, 2, 1, 12.5};
    s.counts.loginsAccepted = accepted;
    s.counts.loginsRefusedPassword = 4;
    s.counts.requests = 99;
    s.counts.bytesIn = 5'000'000'000ull; // more than 32 bits hold
    s.counts.recordsWritten = 7;
    return s;
}

QString historyPath(const ServerProcess& server)
{
    // The server keeps its history in its own folder under this fixed name, so the tests can read,
    // check or overwrite the file while the server is stopped or killed.
    return QDir(server.serverFolder()).filePath(QStringLiteral("Dbsrvr_ZELEmployeesMU_Eng.history"));
}

// Adds up the login and request counts of the samples in the window (after, upTo]. The bytes
// counts are not summed because no caller compares them.
RemoteCounters sum(const QList<RemoteHistorySample>& samples, const QDateTime& after, const QDateTime& upTo)
{
    RemoteCounters total;
    for (const RemoteHistorySample& s : samples) {
        // The window is open at its start, so windows placed end to end never count a sample
        // twice. With start, afterLogins and afterRefusals, a sample taken exactly at afterLogins
        // is counted in the first window only.
        if (s.time <= after || s.time > upTo)
            continue;
        total.loginsAccepted += s.counts.loginsAccepted;
        total.loginsRefusedPassword += s.counts.loginsRefusedPassword;
        total.loginsRefusedAddress += s.counts.loginsRefusedAddress;
        total.loginsRefusedThrottled += s.counts.loginsRefusedThrottled;
        total.loginsRefusedOther += s.counts.loginsRefusedOther;
        total.requests += s.counts.requests;
    }
    return total;
}

// The time of the newest sample once one later than after exists.
QDateTime sampleAfter(RemoteSession& admin, const QDateTime& after)
{
    QDateTime found;
    // Polls until the server has a sample newer than after. A limit of 1 makes the server answer
    // only the newest sample. If waitUntil gives up, found stays invalid, and every caller asserts
    // isValid on the result.
    waitUntil([&] {
        const RemoteHistory h = admin.GetRemoteHistory(after, 1);
        if (!h.samples.isEmpty())
            found = h.samples.last().time;
        return found.isValid();
    });
    return found;
}

class HistoryServer : public zeltest::LiveServer {
protected:
    // A sample every 200 ms keeps the waits in these tests short. CountsLoginsAndRefusals checks
    // that the server reports this interval back.
    void prepare() override { server.setParameter(QStringLiteral("History Interval"), QStringLiteral("200")); }
};

} // namespace

TEST(HistoryFileFormat, KeepsTheSamplesItWasGiven)
{
    HistoryFileContents contents;
    contents.intervalMs = 10000;
    contents.samples = {sampleAt(1'700'000'000'000, 1), sampleAt(1'700'000'010'000, 70000)};
    const QByteArray bytes = encodeHistoryFile(contents);
    // The size follows from the sample count alone: a fixed 16-byte start, kEncodedSize per
    // sample, and 4 more bytes at the end. No field grows with its value.
    EXPECT_EQ(bytes.size(), 8 + 4 + 4 + 2 * RemoteHistorySample::kEncodedSize + 4);
    const auto decoded = decodeHistoryFile(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->intervalMs, 10000);
    ASSERT_EQ(decoded->samples.size(), 2);
    // The first sample's counts all fit their fields, so it must come back equal in every part.
    EXPECT_EQ(decoded->samples[0], contents.samples[0]);
    // A count too large for its field is kept at the field's maximum.
    EXPECT_EQ(decoded->samples[1].counts.loginsAccepted, 65535u);
    // Clamping applies only to the narrow field; the 64-bit bytesIn keeps the full value.
    EXPECT_EQ(decoded->samples[1].counts.bytesIn, 5'000'000'000ull);
}

TEST(HistoryFileFormat, RefusesDamagedBytes)
{
    HistoryFileContents contents;
    contents.intervalMs = 200;
    contents.samples = {sampleAt(1'700'000'000'000, 1), sampleAt(1'700'000'000'200, 2)};
    const QByteArray good = encodeHistoryFile(contents);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    // Flips one bit past the first 16 bytes, so the start of the file and its length stay
    // unchanged. The decoder must still notice the change.
    flipped[30] = char(flipped[30] ^ 0x40);
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    // Each case differs from a good file in a single way. The decoder must refuse every one, so a
    // check that misses one kind of damage fails only that case.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"cut short", good.left(good.size() - 10)},
        {"one byte changed", flipped},
        {"other magic", wrongMagic},
        {"extra bytes", good + "x"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's name, since all cases share the one EXPECT below.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeHistoryFile(c.bytes));
    }
}

TEST(HistoryAnswer, RefusesMoreSamplesThanAllowedBeforeReadingThem)
{
    RemoteHistory h;
    h.samples = {sampleAt(1'700'000'000'000, 1)};
    wire::Writer out;
    h.write(out);
    QByteArray bytes = out.take();
    // The sample count sits right before the samples.
    const qsizetype countAt = bytes.size() - RemoteHistorySample::kEncodedSize - 4;
    // The test expects this count to exceed what read allows. read must then throw ProtocolError
    // from the count alone, without trying to read samples that are not in the bytes.
    bytes[countAt] = char(0x7f);
    wire::Reader in(bytes);
    EXPECT_THROW(RemoteHistory::read(in), ProtocolError);
}

TEST_F(HistoryServer, CountsLoginsAndRefusalsInTheSamplesAfterThem)
{
    auto admin = server.admin();
    // Waits for the first sample taken after this moment, so the window that follows holds only
    // what the test does next.
    const QDateTime start = sampleAfter(*admin, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(start.isValid());

    // Two logins accepted, then a sample.
    for (int i = 0; i < 2; ++i) {
        // Each session opens on the administration port and closes at once, adding one accepted
        // login per pass.
        auto other = server.session(true, kAdmin, kAdminPassword);
        other->Open();
        other->Close();
    }
    // The next sample marks the end of the login window; everything done so far falls in (start,
    // afterLogins].
    const QDateTime afterLogins = sampleAfter(*admin, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(afterLogins.isValid());

    // Two wrong passwords and one address refused on the normal port.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(codeOf([&] { server.session(true, kAdmin, QStringLiteral("wrong"))->Open(); }),
                  codes::BadUserOrPassword);
    RemoteServerConfig config = admin->GetRemoteServerConfig();
    config.authorisedAddresses = {QStringLiteral("*")};
    config.blockedAddresses = {QStringLiteral("127.0.0.1")};
    admin->ModifyRemoteServerConfig(config);
    EXPECT_EQ(codeOf([&] { server.session(false, kAdmin, kAdminPassword)->Open(); }), codes::AddressNotAllowed);
    const QDateTime afterRefusals = sampleAfter(*admin, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(afterRefusals.isValid());

    // An invalid after asks for the whole history.
    const RemoteHistory history = admin->GetRemoteHistory({});
    EXPECT_EQ(history.intervalMs, 200);
    const RemoteCounters first = sum(history.samples, start, afterLogins);
    EXPECT_EQ(first.loginsAccepted, 2u);
    EXPECT_EQ(first.loginsRefused(), 0u);
    const RemoteCounters second = sum(history.samples, afterLogins, afterRefusals);
    EXPECT_EQ(second.loginsAccepted, 0u);
    EXPECT_EQ(second.loginsRefusedPassword, 2u);
    EXPECT_EQ(second.loginsRefusedAddress, 1u);
    // The admin's own calls in this window, such as ModifyRemoteServerConfig and the polling in
    // sampleAfter, make the request count above zero.
    EXPECT_GT(second.requests, 0u);
    // Totals since the start: the first administrator's login too.
    EXPECT_EQ(history.totals.loginsAccepted, 3u);
    EXPECT_EQ(history.totals.loginsRefusedPassword, 2u);
    EXPECT_GT(history.totals.bytesIn, 0u);
    EXPECT_GT(history.totals.bytesOut, 0u);
    // Only admin is still open; the other sessions were closed or never logged in.
    EXPECT_EQ(history.gauges.adminSessions, 1);
    EXPECT_GT(history.gauges.memoryMegabytes, 0.0);
    // Oldest first, each sample no older than the one before.
    for (qsizetype i = 1; i < history.samples.size(); ++i)
        EXPECT_LE(history.samples[i - 1].time, history.samples[i].time);
}

TEST_F(HistoryServer, AnswersOnlyTheNewestSamplesAskedFor)
{
    auto admin = server.admin();
    // At least three samples are needed, so that a limit of 2 returns fewer than the whole
    // history.
    ASSERT_TRUE(waitUntil([&] { return admin->GetRemoteHistory({}).samples.size() >= 3; }));
    const RemoteHistory all = admin->GetRemoteHistory({});
    const RemoteHistory two = admin->GetRemoteHistory({}, 2);
    ASSERT_EQ(two.samples.size(), 2);
    // A sample may be taken between the two calls, so two's newest sample is at least as new as
    // all's newest, never older.
    EXPECT_GE(two.samples.last().time, all.samples.last().time);
    // Asking for samples after the newest one seen may return none; the loop then has nothing to
    // check.
    const RemoteHistory later = admin->GetRemoteHistory(all.samples.last().time);
    for (const RemoteHistorySample& s : later.samples)
        EXPECT_GT(s.time, all.samples.last().time);
}

TEST_F(HistoryServer, RefusesBadRequestsAndKeepsTheLink)
{
    auto admin = server.admin();
    // Zero, a negative limit and one over kMaxHistorySamples are each refused as InvalidValue.
    for (int32_t bad : {0, -1, kMaxHistorySamples + 1})
        EXPECT_EQ(codeOf([&] { admin->GetRemoteHistory({}, bad); }), codes::InvalidValue) << bad;
    // After the refusals, the same link still answers, so a bad request did not close it.
    EXPECT_GE(admin->GetRemoteUpTime(), 0);
    // Not on the normal port.
    auto user = server.session(false, kAdmin, kAdminPassword);
    user->Open();
    // History is an administration request; a session on the normal port is refused even with the
    // admin's own name and password.
    EXPECT_EQ(codeOf([&] { user->GetRemoteHistory({}); }), codes::NotAuthorised);
}

TEST_F(HistoryServer, KeepsTheHistoryAcrossACleanRestart)
{
    QDateTime newest;
    {
        auto admin = server.admin();
        ASSERT_TRUE(waitUntil([&] { return admin->GetRemoteHistory({}).samples.size() >= 2; }));
        // The admin closes first, so the stop that follows is a clean shutdown that must exit with
        // code 0.
        admin->Close();
    }
    ASSERT_EQ(server.stop(), 0);
    // A missing file yields empty bytes, which fail to decode, so the ASSERT below also covers a
    // file that was never written.
    const auto saved = decodeHistoryFile([&] {
        QFile file(historyPath(server));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    ASSERT_TRUE(saved);
    ASSERT_GE(saved->samples.size(), 2);
    // The newest saved sample can only reappear after the restart if the server loaded the file
    // instead of starting empty.
    newest = saved->samples.last().time;

    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    const RemoteHistory history = admin->GetRemoteHistory({});
    bool found = false;
    for (const RemoteHistorySample& s : history.samples)
        found = found || s.time == newest;
    EXPECT_TRUE(found);
}

TEST_F(HistoryServer, AKilledServerLeavesAReadableHistory)
{
    // Saved every sixth sample.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(historyPath(server)); }));
    // A kill leaves the server no chance to write at exit, so the file holds only what the
    // periodic saves put there.
    server.kill();
    QFile file(historyPath(server));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto kept = decodeHistoryFile(file.readAll());
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->samples.isEmpty());
    file.close();

    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    // The restarted server loads the kept samples and adds its own, so it has at least as many
    // samples as the file held.
    EXPECT_GE(admin->GetRemoteHistory({}).samples.size(), kept->samples.size());
}

TEST_F(HistoryServer, StartsWithAnEmptyHistoryOverADamagedFile)
{
    ASSERT_EQ(server.stop(), 0);
    {
        QFile file(historyPath(server));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text starts like a history file but is not one. The server must reject the whole
        // file, not just its first bytes.
        file.write("ZELHIST1 not a history");
    }
    // Taken before the start, so every sample of the new run is at or after this time, while
    // loaded samples would be older.
    const QDateTime restarted = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    // Only what this run sampled meanwhile.
    for (const RemoteHistorySample& s : admin->GetRemoteHistory({}).samples)
        EXPECT_GE(s.time, restarted);
    EXPECT_TRUE(server.logText().contains(QStringLiteral("history of earlier runs is lost")));
}
