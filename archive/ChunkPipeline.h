#pragma once
// Chunks worked on by a few threads and handed back in the order they were
// given. The caller fills a free slot, submits it, and takes the oldest slot
// when its work is done; at most `depth` slots exist, so memory stays bounded
// whatever the amount of data. With no threads the work runs on submit().

#include "archive/ArchiveFormat.h"
#include "core/Mutex.h"

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zel::archive {

struct ChunkSlot {
    std::array<unsigned char, ChunkSize> input{};
    int inputSize = 0;
    std::array<unsigned char, ChunkSize> output{};
    int outputSize = 0;
    std::string payload;     // enciphered bytes, when a key is in use
    qint32 length = 0;       // the chunk length L as stored
    int error = 0;           // non-zero: the work failed
    qint64 tag = 0;          // the caller's bookkeeping
};

class ChunkPipeline {
public:
    // work(slot, worker) runs on thread `worker` (0 to threads-1), or on the
    // caller with worker = threads; callers keep threads + 1 sets of state.
    using Work = std::function<void(ChunkSlot& slot, int worker)>;

    ChunkPipeline(int threads, int depth, Work work);
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    static int defaultThreads();

    bool full() const { return count_ == int(slots_.size()); }
    bool empty() const { return count_ == 0; }
    // At most half the slots in use: time to give the workers a batch.
    bool lowWater() const { return count_ <= int(slots_.size()) / 2; }

    int freeCount() const { return int(slots_.size()) - count_; }
    // The free slot `ahead` places after the next one, cleared; only while
    // ahead < freeCount(). Slots are submitted in this order.
    ChunkSlot& freeSlot(int ahead = 0);
    // Hands the slot from freeSlot() to the workers, or, when onCaller (work
    // too small to be worth a thread), runs its work at once.
    void submit(bool onCaller = false) EXCLUDES(mutex_);
    // Waits for the oldest submitted slot and returns it; only while !empty().
    // When it has to wait, it waits for half the ring (or all submitted), so
    // that the caller is woken once per batch rather than once per chunk.
    ChunkSlot& oldest() EXCLUDES(mutex_);
    // Frees the oldest slot.
    void release() EXCLUDES(mutex_);
    // Drops every slot, waiting only for work already running.
    void clear() EXCLUDES(mutex_);

private:
    enum class State { Free, Queued, Running, Done };
    void runWorker(int worker) EXCLUDES(mutex_);

    Work work_;
    std::vector<ChunkSlot> slots_;
    Mutex mutex_;
    std::vector<State> states_ GUARDED_BY(mutex_);
    int head_ = 0;                           // oldest submitted slot (caller only)
    int count_ = 0;                          // submitted and not released (caller only)
    std::deque<int> queue_ GUARDED_BY(mutex_); // slots waiting for a worker, oldest first
    int idle_ GUARDED_BY(mutex_) = 0;        // workers waiting for work
    int awaited_ GUARDED_BY(mutex_) = -1;    // the slot the caller waits for
    bool clearing_ GUARDED_BY(mutex_) = false;
    bool stopping_ GUARDED_BY(mutex_) = false;
    CondVar workReady_;
    CondVar workDone_;
    std::vector<std::thread> threads_;
};

} // namespace zel::archive
