#pragma once
// The server's counters in the Prometheus text exposition format (version
// 0.0.4), for node_exporter's textfile collector or any compatible agent.

#include "engine/remote/HistoryProtocol.h"

#include <QString>

namespace zeltool {

// Every metric is named zel_server_..., has # HELP and # TYPE lines, and
// counters end in _total. uptimeSeconds -1: the server is inactive.
QString prometheusText(const zel::protocol::RemoteHistory& history, int64_t uptimeSeconds);

} // namespace zeltool
