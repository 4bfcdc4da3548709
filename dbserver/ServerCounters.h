#pragma once
// What the server counts as it works, from its start: logins by outcome,
// requests, bytes on the links, records read and written. Any thread adds;
// the history and the metrics read the totals.

#include "engine/remote/Channel.h"
#include "engine/remote/HistoryProtocol.h"

#include <atomic>
#include <cstdint>

namespace zel::server {

struct ServerCounters {
    std::atomic<uint64_t> loginsAccepted{0};
    std::atomic<uint64_t> loginsRefusedPassword{0};
    std::atomic<uint64_t> loginsRefusedAddress{0};
    std::atomic<uint64_t> loginsRefusedThrottled{0};
    std::atomic<uint64_t> loginsRefusedOther{0};
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> recordsRead{0};
    std::atomic<uint64_t> recordsWritten{0};
    TrafficCounters traffic; // every connection's link counts into it

    // Counts a refused login by the engine error code it was refused with.
    void loginRefused(int code);
    protocol::RemoteCounters totals() const;
};

// The server process's resident memory in megabytes; 0 when unknown.
double residentMegabytes();

} // namespace zel::server
