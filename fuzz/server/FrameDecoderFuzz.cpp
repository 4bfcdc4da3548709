// Fuzz target: bytes as they could arrive on a server port. The stream is
// split into records, each decoded as a message and its body read as every
// record the server or client reads. Malformed input may only ever raise
// ProtocolError; anything else (crash, other exception) is a finding.

#include "engine/remote/Frame.h"
#include "engine/remote/HistoryProtocol.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"
#include "engine/remote/ValueCodec.h"

#include <cstddef>
#include <cstdint>
#include <functional>

using namespace zel;

namespace {

void readAs(const QByteArray& body, const std::function<void(wire::Reader&)>& read)
{
    wire::Reader in(body);
    try {
        read(in);
    } catch (const ProtocolError&) {
    }
}

void readBodies(const QByteArray& body);

void readPayload(const QByteArray& payload)
{
    try {
        readBodies(frame::decodeMessage(payload).body);
    } catch (const ProtocolError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // The input as one payload, as a plain message of this version, and as a body.
    readPayload(input);
    if (size >= 4) {
        QByteArray plain = input;
        plain[0] = char(frame::kProtocolVersion);
        plain[1] = char(uint8_t(plain[1]) & frame::kFlagDeflated);
        readPayload(plain);
    }
    readBodies(input);

    // The input as a byte stream of records.
    frame::RecordSplitter splitter;
    splitter.append(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (;;) {
        std::optional<QByteArray> payload;
        try {
            payload = splitter.next();
        } catch (const ProtocolError&) {
            break;
        }
        if (!payload)
            break;
        readPayload(*payload);
    }
    return 0;
}

namespace {

void readBodies(const QByteArray& body)
{
    {
        readAs(body, [](wire::Reader& in) { protocol::HelloRequest::read(in); });
        readAs(body, [](wire::Reader& in) { protocol::HelloAnswer::read(in); });
        readAs(body, [](wire::Reader& in) { protocol::LoginRequest::read(in); });
        readAs(body, [](wire::Reader& in) { protocol::RemoteServerConfig::read(in); in.finish(); });
        readAs(body, [](wire::Reader& in) { protocol::RemoteSessionInfo::read(in); in.finish(); });
        readAs(body, [](wire::Reader& in) { protocol::RemoteUserInfo::read(in); in.text(); in.finish(); });
        readAs(body, [](wire::Reader& in) { protocol::RemoteDatabaseUser::read(in); in.finish(); });
        readAs(body, [](wire::Reader& in) {
            QString message;
            protocol::readStatus(in, message);
        });
        readAs(body, [](wire::Reader& in) { protocol::RemoteHistory::read(in); in.finish(); });
        readAs(body, [](wire::Reader& in) {
            // The history and audit requests: a time and a count.
            in.dateTime();
            in.i32();
            in.finish();
        });
        readAs(body, [](wire::Reader& in) {
            const uint32_t count = in.listSize(uint32_t(protocol::kMaxAuditEntries));
            for (uint32_t i = 0; i < count; ++i)
                protocol::RemoteAuditEntry::read(in);
            in.finish();
        });
        readAs(body, [](wire::Reader& in) {
            // An operation out of range or a result over its limit is refused with an engine error.
            try {
                protocol::RemoteOperationNote::read(in);
                in.finish();
            } catch (const RemoteError&) {
            }
        });
        readAs(body, [](wire::Reader& in) {
            in.u32();
            const QList<FieldDef> fields = wire::readFieldDefs(in);
            const uint32_t rows = in.u32();
            for (uint32_t i = 0; i < rows && !in.atEnd(); ++i)
                wire::readRow(in, int(fields.size()));
        });
        readAs(body, [](wire::Reader& in) {
            in.u32();
            wire::readNamedValues(in);
            in.finish();
        });
    }
}

} // namespace
