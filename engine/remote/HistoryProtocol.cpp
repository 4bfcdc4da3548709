/*
 * Encodes and decodes the server's monitoring and audit data (counters, gauges, history samples,
 * audit entries and operation notes) through wire::Writer and wire::Reader. Each read method takes
 * its fields in exactly the order its write method puts them, so a change to one needs the same
 * change to the other. History samples use narrower fields than the live totals and saturate on
 * write instead of wrapping. Reads check counts, enum bytes and text lengths and throw
 * ProtocolError or RemoteError on values out of range.
 */
#include "engine/remote/HistoryProtocol.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"

#include <algorithm>
#include <limits>

namespace zel::protocol {

namespace {

// Clamps to the narrow type's maximum instead of wrapping: 70000 becomes 65535 as a uint16_t.
template <typename Narrow>
Narrow saturated(uint64_t value)
{
    return Narrow(std::min<uint64_t>(value, std::numeric_limits<Narrow>::max()));
}

// Negative gauges become 0 before saturating. For example, -3 gives 0 and 70000 gives 65535.
uint16_t gaugeField(int32_t value)
{
    return saturated<uint16_t>(uint64_t(std::max(0, value)));
}

} // namespace

RemoteCounters RemoteCounters::since(const RemoteCounters& earlier) const
{
    // A counter smaller than its earlier value is treated as having restarted from zero, so its
    // whole value counts: now 5 and before 9 gives 5.
    auto delta = [](uint64_t now, uint64_t before) { return now >= before ? now - before : now; };
    RemoteCounters d;
    d.loginsAccepted = delta(loginsAccepted, earlier.loginsAccepted);
    d.loginsRefusedPassword = delta(loginsRefusedPassword, earlier.loginsRefusedPassword);
    d.loginsRefusedAddress = delta(loginsRefusedAddress, earlier.loginsRefusedAddress);
    d.loginsRefusedThrottled = delta(loginsRefusedThrottled, earlier.loginsRefusedThrottled);
    d.loginsRefusedOther = delta(loginsRefusedOther, earlier.loginsRefusedOther);
    d.requests = delta(requests, earlier.requests);
    d.bytesIn = delta(bytesIn, earlier.bytesIn);
    d.bytesOut = delta(bytesOut, earlier.bytesOut);
    d.recordsRead = delta(recordsRead, earlier.recordsRead);
    d.recordsWritten = delta(recordsWritten, earlier.recordsWritten);
    return d;
}

void RemoteCounters::write(wire::Writer& out) const
{
    // Ten counters in fixed order, each as i64. The cast back to uint64_t in read restores every
    // bit.
    for (uint64_t value : {loginsAccepted, loginsRefusedPassword, loginsRefusedAddress, loginsRefusedThrottled,
                           loginsRefusedOther, requests, bytesIn, bytesOut, recordsRead, recordsWritten})
        out.i64(int64_t(value));
}

RemoteCounters RemoteCounters::read(wire::Reader& in)
{
    RemoteCounters c;
    for (uint64_t* field : {&c.loginsAccepted, &c.loginsRefusedPassword, &c.loginsRefusedAddress,
                            &c.loginsRefusedThrottled, &c.loginsRefusedOther, &c.requests, &c.bytesIn, &c.bytesOut,
                            &c.recordsRead, &c.recordsWritten})
        *field = uint64_t(in.i64());
    return c;
}

void RemoteGauges::write(wire::Writer& out) const
{
    // Field order is normalSessions, normalConnected, adminSessions, then memory.
    out.i32(normalSessions).i32(normalConnected).i32(adminSessions).f64(memoryMegabytes);
}

RemoteGauges RemoteGauges::read(wire::Reader& in)
{
    RemoteGauges g;
    g.normalSessions = in.i32();
    g.normalConnected = in.i32();
    g.adminSessions = in.i32();
    g.memoryMegabytes = in.f64();
    return g;
}

void RemoteHistorySample::write(wire::Writer& out) const
{
    out.dateTime(time);
    out.u16(gaugeField(gauges.normalSessions)).u16(gaugeField(gauges.normalConnected)).u16(gaugeField(gauges.adminSessions));
    // Memory is sent as kilobytes, clamped to the uint32_t range, so negative values give 0.
    const double kilobytes = std::clamp(gauges.memoryMegabytes * 1024.0, 0.0, double(std::numeric_limits<uint32_t>::max()));
    // Adding 0.5 rounds to the nearest kilobyte: 1.5 MB becomes 1536.
    out.u32(uint32_t(kilobytes + 0.5));
    // The five login counts are narrowed to u16 each, in the same order read uses.
    for (uint64_t value : {counts.loginsAccepted, counts.loginsRefusedPassword, counts.loginsRefusedAddress,
                           counts.loginsRefusedThrottled, counts.loginsRefusedOther})
        out.u16(saturated<uint16_t>(value));
    out.u32(saturated<uint32_t>(counts.requests));
    // Clamped to INT64_MAX so the signed field is never negative; read also turns any negative
    // value into 0.
    out.i64(int64_t(std::min<uint64_t>(counts.bytesIn, uint64_t(std::numeric_limits<int64_t>::max()))));
    out.i64(int64_t(std::min<uint64_t>(counts.bytesOut, uint64_t(std::numeric_limits<int64_t>::max()))));
    out.u32(saturated<uint32_t>(counts.recordsRead)).u32(saturated<uint32_t>(counts.recordsWritten));
}

RemoteHistorySample RemoteHistorySample::read(wire::Reader& in)
{
    RemoteHistorySample s;
    s.time = in.dateTime();
    s.gauges.normalSessions = in.u16();
    s.gauges.normalConnected = in.u16();
    s.gauges.adminSessions = in.u16();
    // Converts kilobytes back to megabytes: 1536 gives 1.5.
    s.gauges.memoryMegabytes = double(in.u32()) / 1024.0;
    for (uint64_t* field : {&s.counts.loginsAccepted, &s.counts.loginsRefusedPassword, &s.counts.loginsRefusedAddress,
                            &s.counts.loginsRefusedThrottled, &s.counts.loginsRefusedOther})
        *field = in.u16();
    s.counts.requests = in.u32();
    s.counts.bytesIn = uint64_t(std::max<int64_t>(0, in.i64()));
    s.counts.bytesOut = uint64_t(std::max<int64_t>(0, in.i64()));
    s.counts.recordsRead = in.u32();
    s.counts.recordsWritten = in.u32();
    return s;
}

void RemoteHistory::write(wire::Writer& out) const
{
    out.i32(intervalMs).dateTime(startedAt).dateTime(now);
    gauges.write(out);
    totals.write(out);
    out.u32(uint32_t(samples.size()));
    for (const RemoteHistorySample& sample : samples)
        sample.write(out);
}

RemoteHistory RemoteHistory::read(wire::Reader& in)
{
    RemoteHistory h;
    h.intervalMs = in.i32();
    h.startedAt = in.dateTime();
    h.now = in.dateTime();
    h.gauges = RemoteGauges::read(in);
    h.totals = RemoteCounters::read(in);
    const uint32_t count = in.u32();
    // Each sample needs kEncodedSize bytes, so a count that the remaining bytes cannot hold is
    // refused before reserve allocates anything for it.
    if (count > uint32_t(kMaxHistorySamples) || size_t(count) * RemoteHistorySample::kEncodedSize > in.remaining())
        throw ProtocolError("history sample count out of range");
    h.samples.reserve(qsizetype(count));
    for (uint32_t i = 0; i < count; ++i)
        h.samples.append(RemoteHistorySample::read(in));
    return h;
}

QStringList audit::kinds()
{
    QStringList all;
    // Returns the kinds in this fixed order, converted from their Latin-1 constants.
    for (const char* kind : {kLoginAccepted, kLoginRefused, kConfigSaved, kAccountCreated, kAccountChanged,
                             kAccountDeleted, kSessionRemoved, kServerActivated, kServerDeactivated, kBackup,
                             kRestore, kStructureCheck})
        all.append(QString::fromLatin1(kind));
    return all;
}

void RemoteAuditEntry::write(wire::Writer& out) const
{
    // read takes these fields in the same order, limiting the three name fields to kMaxNameBytes
    // and the text to kMaxAuditTextBytes.
    out.dateTime(time).text(kind).text(administrator).text(address).u16(port).text(text);
}

RemoteAuditEntry RemoteAuditEntry::read(wire::Reader& in)
{
    RemoteAuditEntry e;
    e.time = in.dateTime();
    e.kind = in.text(kMaxNameBytes);
    e.administrator = in.text(kMaxNameBytes);
    e.address = in.text(kMaxNameBytes);
    e.port = in.u16();
    e.text = in.text(kMaxAuditTextBytes);
    return e;
}

void RemoteOperationNote::write(wire::Writer& out) const
{
    out.u8(uint8_t(operation)).u8(uint8_t(phase)).boolean(succeeded).text(result);
}

RemoteOperationNote RemoteOperationNote::read(wire::Reader& in)
{
    RemoteOperationNote note;
    // Enum bytes are kept raw and range-checked below before casting. Values above StructureCheck
    // or Ended throw InvalidValue.
    const uint8_t operation = in.u8();
    const uint8_t phase = in.u8();
    note.succeeded = in.boolean();
    note.result = readRequestText(in);
    if (operation > uint8_t(Operation::StructureCheck))
        throw RemoteError(codes::InvalidValue, QStringLiteral("Unknown operation %1").arg(operation));
    if (phase > uint8_t(OperationPhase::Ended))
        throw RemoteError(codes::InvalidValue, QStringLiteral("Unknown operation phase %1").arg(phase));
    // The result text is limited to kMaxOperationNoteBytes.
    checkTextLength(note.result, kMaxOperationNoteBytes, QStringLiteral("operation result"));
    note.operation = Operation(operation);
    note.phase = OperationPhase(phase);
    return note;
}

QString RemoteOperationNote::kind() const
{
    switch (operation) {
    case Operation::Backup: return QString::fromLatin1(audit::kBackup);
    case Operation::Restore: return QString::fromLatin1(audit::kRestore);
    case Operation::StructureCheck: return QString::fromLatin1(audit::kStructureCheck);
    }
    // Any operation value not listed above gives an empty kind.
    return {};
}

} // namespace zel::protocol
