#pragma once
// The server's history: every interval one sample of its gauges and of what
// its counters counted since the sample before, in a ring of a day's samples
// at the usual ten seconds. Kept in <program>.history across restarts: read at
// start, written every sixth sample and at the stop, each time in one step.
//
// Its thread is its own; stop() (or the destructor) joins it.

#include "dbserver/ServerCounters.h"
#include "core/Mutex.h"
#include "engine/remote/HistoryProtocol.h"

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

namespace zel::server {

class ServerLog;

class ServerHistory {
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{10000};
    static constexpr std::chrono::milliseconds kShortestInterval{100};
    static constexpr std::chrono::milliseconds kLongestInterval{3600 * 1000};
    static constexpr int kCapacity = protocol::kMaxHistorySamples;
    static constexpr int kSamplesPerSave = 6;

    using GaugeReader = std::function<protocol::RemoteGauges()>;

    ServerHistory(QString path, std::chrono::milliseconds interval, const ServerCounters& counters,
                  GaugeReader gauges, ServerLog& log);
    ~ServerHistory();
    ServerHistory(const ServerHistory&) = delete;
    ServerHistory& operator=(const ServerHistory&) = delete;

    // Reads the file of an earlier run; a damaged one is logged and left for the next save to replace.
    void load() EXCLUDES(mutex_);
    // Starts sampling.
    void start() EXCLUDES(mutex_);
    // Stops sampling and saves the ring; logs a failure to save.
    void stop() EXCLUDES(mutex_);

    // The counters now and the newest samples (at most maxSamples) later than since.
    protocol::RemoteHistory since(const QDateTime& since, int maxSamples) EXCLUDES(mutex_);
    std::chrono::milliseconds interval() const { return interval_; }

    // Takes one sample now (the thread's step).
    void sample() EXCLUDES(mutex_);

private:
    void run() EXCLUDES(mutex_);
    void save() EXCLUDES(mutex_);

    const QString path_;
    const std::chrono::milliseconds interval_;
    const ServerCounters& counters_;
    const GaugeReader gauges_;
    ServerLog& log_;
    const QDateTime startedAt_;

    Mutex mutex_;
    CondVar wake_;
    std::deque<protocol::RemoteHistorySample> ring_ GUARDED_BY(mutex_);
    protocol::RemoteCounters previous_ GUARDED_BY(mutex_);
    int unsaved_ GUARDED_BY(mutex_) = 0;
    bool stopping_ GUARDED_BY(mutex_) = false;
    Mutex saveMutex_; // one save at a time, outside mutex_
    std::thread thread_;
};

} // namespace zel::server
