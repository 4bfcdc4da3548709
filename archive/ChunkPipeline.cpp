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
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

int ChunkPipeline::defaultThreads()
{
    return std::max(1, int(std::thread::hardware_concurrency()));
}

ChunkSlot& ChunkPipeline::freeSlot()
{
    ChunkSlot& slot = slots_[std::size_t((head_ + count_) % int(slots_.size()))];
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
        work_(slots_[std::size_t(index)], int(threads_.size()));
        std::lock_guard lock(mutex_);
        states_[std::size_t(index)] = State::Done;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        states_[std::size_t(index)] = State::Queued;
        queue_.push_back(index);
    }
    workReady_.notify_one();
}

ChunkSlot& ChunkPipeline::oldest()
{
    if (!threads_.empty()) {
        std::unique_lock lock(mutex_);
        workDone_.wait(lock, [this] { return states_[std::size_t(head_)] == State::Done; });
    }
    return slots_[std::size_t(head_)];
}

void ChunkPipeline::release()
{
    {
        std::lock_guard lock(mutex_);
        states_[std::size_t(head_)] = State::Free;
    }
    head_ = (head_ + 1) % int(slots_.size());
    --count_;
}

void ChunkPipeline::clear()
{
    std::unique_lock lock(mutex_);
    queue_.clear();
    for (auto& state : states_) {
        if (state == State::Queued)
            state = State::Free;
    }
    workDone_.wait(lock, [this] {
        return std::none_of(states_.begin(), states_.end(), [](State s) { return s == State::Running; });
    });
    std::fill(states_.begin(), states_.end(), State::Free);
    head_ = 0;
    count_ = 0;
}

void ChunkPipeline::runWorker(int worker)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        const int index = queue_.front();
        queue_.pop_front();
        states_[std::size_t(index)] = State::Running;
        lock.unlock();
        work_(slots_[std::size_t(index)], worker);
        lock.lock();
        states_[std::size_t(index)] = State::Done;
        workDone_.notify_all();
    }
}

} // namespace zel::archive
