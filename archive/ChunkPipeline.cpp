/*
 * The caller alone moves head_ and count_; states_, queue_ and the flags are shared with the
 * workers under mutex_. A slot goes Free, Queued, Running, Done on a worker, or straight to Done
 * when run on the caller, and back to Free on release() or clear(). Workers sleep on workReady_
 * and are woken only when one is idle; the caller sleeps on workDone_, which a worker signals only
 * for the awaited slot or while clearing, so most completions wake nobody.
 */
#include "archive/ChunkPipeline.h"

#include <algorithm>

namespace zel::archive {

ChunkPipeline::ChunkPipeline(int threads, int depth, Work work)
    : work_(std::move(work)), slots_(std::size_t(std::max(depth, 1))), states_(slots_.size(), State::Free)
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, i] { runWorker(i); });
}

ChunkPipeline::~ChunkPipeline()
{
    {
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    workReady_.notifyAll();
    for (auto& thread : threads_)
        thread.join();
}

int ChunkPipeline::defaultThreads()
{
    return std::max(1, int(std::thread::hardware_concurrency()));
}

ChunkSlot& ChunkPipeline::freeSlot(int ahead)
{
    // With 10 slots, head_ 6, count_ 3 and ahead 2, the slot is (6+3+2)%10 = 1.
    ChunkSlot& slot = slots_[std::size_t((head_ + count_ + ahead) % int(slots_.size()))];
    slot.inputSize = slot.outputSize = 0;
    slot.payload.clear();
    slot.length = 0;
    slot.error = 0;
    slot.tag = 0;
    return slot;
}

void ChunkPipeline::submit(bool onCaller)
{
    const int index = (head_ + count_) % int(slots_.size());
    ++count_;
    if (threads_.empty() || onCaller) {
        // Runs with worker index threads, the caller's own set of state.
        work_(slots_[std::size_t(index)], int(threads_.size()));
        MutexLock lock(mutex_);
        states_[std::size_t(index)] = State::Done;
        return;
    }
    bool wake = false;
    {
        MutexLock lock(mutex_);
        states_[std::size_t(index)] = State::Queued;
        queue_.push_back(index);
        // Only an idle worker needs waking; a busy one takes the queue when it finishes.
        wake = idle_ > 0;
    }
    if (wake)
        workReady_.notifyOne();
}

ChunkSlot& ChunkPipeline::oldest()
{
    if (!threads_.empty()) {
        MutexLock lock(mutex_);
        if (states_[std::size_t(head_)] != State::Done) {
            // Woken once per batch rather than once per chunk: wait for the
            // slot half the ring ahead (or the last submitted), then for the
            // head should a worker still be on it.
            const int batch = std::min(count_, std::max(1, int(slots_.size()) / 2));
            // With 16 slots, head_ 3 and count_ 10, batch is 8 and the caller waits for slot 10.
            awaited_ = (head_ + batch - 1) % int(slots_.size());
            while (states_[std::size_t(awaited_)] != State::Done)
                workDone_.wait(lock);
            // The head may still be running after later slots are done, so it is awaited next.
            awaited_ = head_;
            while (states_[std::size_t(head_)] != State::Done)
                workDone_.wait(lock);
            awaited_ = -1;
        }
    }
    return slots_[std::size_t(head_)];
}

void ChunkPipeline::release()
{
    {
        MutexLock lock(mutex_);
        states_[std::size_t(head_)] = State::Free;
    }
    head_ = (head_ + 1) % int(slots_.size());
    --count_;
}

void ChunkPipeline::clear()
{
    MutexLock lock(mutex_);
    queue_.clear();
    for (auto& state : states_) {
        if (state == State::Queued)
            state = State::Free;
    }
    clearing_ = true;
    // Running work writes into its slot, so clear waits for it before freeing every slot.
    while (std::any_of(states_.begin(), states_.end(), [](State s) { return s == State::Running; }))
        workDone_.wait(lock);
    clearing_ = false;
    std::fill(states_.begin(), states_.end(), State::Free);
    head_ = 0;
    count_ = 0;
}

void ChunkPipeline::runWorker(int worker)
{
    MutexLock lock(mutex_);
    for (;;) {
        if (queue_.empty() && !stopping_) {
            ++idle_;
            while (!stopping_ && queue_.empty())
                workReady_.wait(lock);
            --idle_;
        }
        // Stopping is checked after each wake, so queued slots are left unworked at shutdown.
        if (stopping_)
            return;
        const int index = queue_.front();
        queue_.pop_front();
        states_[std::size_t(index)] = State::Running;
        lock.unlock();
        work_(slots_[std::size_t(index)], worker);
        lock.lock();
        states_[std::size_t(index)] = State::Done;
        // Only the slot the caller waits for, or any slot during clear, wakes it.
        if (index == awaited_ || clearing_)
            workDone_.notifyAll();
    }
}

} // namespace zel::archive
