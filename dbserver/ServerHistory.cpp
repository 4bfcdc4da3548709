/*
 * Samples the server's gauges and counter changes on its own thread into a bounded ring, keeps
 * that ring in a file, and answers queries for recent samples. load fills the ring from an earlier
 * run before start launches the thread. run waits out each interval, calls sample, and saves after
 * every kSamplesPerSave samples. stop sets stopping_, joins the thread and saves once more. mutex_
 * guards the ring and the sampling state, and saveMutex_ keeps file writes one at a time without
 * holding mutex_ during the write.
 */
#include "dbserver/ServerHistory.h"

#include "dbserver/HistoryFile.h"
#include "dbserver/ServerLog.h"
#include "core/FileError.h"

#include <algorithm>

namespace zel::server {

using protocol::RemoteHistory;
using protocol::RemoteHistorySample;

// The interval is clamped to between 100 ms and one hour, so 50 ms becomes 100 ms. startedAt_ is
// the construction time, reported by since.
ServerHistory::ServerHistory(QString path, std::chrono::milliseconds interval, const ServerCounters& counters,
                             GaugeReader gauges, ServerLog& log)
    : path_(std::move(path))
    , interval_(std::clamp(interval, kShortestInterval, kLongestInterval))
    , counters_(counters)
    , gauges_(std::move(gauges))
    , log_(log)
    , startedAt_(QDateTime::currentDateTimeUtc())
{
}

ServerHistory::~ServerHistory()
{
    MutexLock lock(mutex_);
    stopping_ = true;
    wake_.notifyAll();
    // The lock is released before the join because run must retake mutex_ to see stopping_ and
    // return. Unlike stop, the destructor saves nothing.
    lock.unlock();
    if (thread_.joinable())
        thread_.join();
}

void ServerHistory::load()
{
    HistoryFileContents contents;
    try {
        contents = readHistoryFile(path_);
    } catch (const FileError& error) {
        log_.write(QStringLiteral("The history of earlier runs is lost: %1 (%2)").arg(error.message(), path_));
        return;
    }
    MutexLock lock(mutex_);
    // Only the samples are taken from the file. When it holds more than kCapacity, the oldest are
    // dropped from the front.
    ring_.assign(contents.samples.cbegin(), contents.samples.cend());
    while (ring_.size() > size_t(kCapacity))
        ring_.pop_front();
}

void ServerHistory::start()
{
    MutexLock lock(mutex_);
    // stopping_ is never cleared, so start does nothing after stop, and also does nothing while
    // the thread already runs.
    if (thread_.joinable() || stopping_)
        return;
    thread_ = std::thread([this] { run(); });
}

void ServerHistory::stop()
{
    {
        MutexLock lock(mutex_);
        stopping_ = true;
        wake_.notifyAll();
    }
    if (thread_.joinable())
        thread_.join();
    save();
}

void ServerHistory::run()
{
    auto next = std::chrono::steady_clock::now() + interval_;
    for (;;) {
        {
            MutexLock lock(mutex_);
            // A notify or a spurious wake returns no_timeout and the wait resumes. Only the
            // deadline passing or stopping_ ends the wait.
            while (!stopping_ && wake_.waitUntil(lock, next) == std::cv_status::no_timeout) {
            }
            if (stopping_)
                return;
        }
        sample();
        // Advancing from the previous deadline rather than from now keeps samples on a fixed grid,
        // however long sample takes.
        next += interval_;
        // After a long stall (a suspended machine) the next sample is one interval away, not many at once.
        if (next < std::chrono::steady_clock::now())
            next = std::chrono::steady_clock::now() + interval_;
        bool due = false;
        {
            MutexLock lock(mutex_);
            // save is called only after mutex_ is released, because save takes mutex_ itself.
            due = unsaved_ >= kSamplesPerSave;
        }
        if (due)
            save();
    }
}

void ServerHistory::sample()
{
    RemoteHistorySample next;
    next.gauges = gauges_();
    // Stamped before the counters are read: whatever was done before the stamp is in this sample or an earlier one.
    next.time = QDateTime::currentDateTimeUtc();
    const protocol::RemoteCounters totals = counters_.totals();
    MutexLock lock(mutex_);
    // previous_ starts default-constructed, so the first sample is measured against that default.
    next.counts = totals.since(previous_);
    previous_ = totals;
    ring_.push_back(next);
    if (ring_.size() > size_t(kCapacity))
        ring_.pop_front();
    ++unsaved_;
}

void ServerHistory::save()
{
    MutexLock saving(saveMutex_);
    HistoryFileContents contents;
    contents.intervalMs = int32_t(interval_.count());
    {
        MutexLock lock(mutex_);
        contents.samples = QList<RemoteHistorySample>(ring_.cbegin(), ring_.cend());
        // The count restarts as soon as the copy is taken. A failed write is therefore not retried
        // until kSamplesPerSave more samples have been taken or stop is called.
        unsaved_ = 0;
    }
    try {
        writeHistoryFile(path_, contents);
    } catch (const FileError& error) {
        log_.write(QStringLiteral("Cannot save the history: ") + error.message());
    }
}

RemoteHistory ServerHistory::since(const QDateTime& since, int maxSamples)
{
    RemoteHistory answer;
    answer.intervalMs = int32_t(interval_.count());
    answer.startedAt = startedAt_;
    answer.gauges = gauges_();
    answer.totals = counters_.totals();
    answer.now = QDateTime::currentDateTimeUtc();
    MutexLock lock(mutex_);
    // The walk runs from the newest sample back, so the cap keeps the newest. For example, 100
    // samples, maxSamples 10 and an invalid since give the last 10, which are then reversed to
    // oldest first.
    for (auto it = ring_.crbegin(); it != ring_.crend() && answer.samples.size() < maxSamples; ++it)
        if (!since.isValid() || it->time > since)
            answer.samples.append(*it);
    std::reverse(answer.samples.begin(), answer.samples.end());
    return answer;
}

} // namespace zel::server
