/*
 * Keeps every connection thread joinable. start() files each thread under an id in running_, and
 * when its body returns the thread moves itself to finished_. reap() joins those, and joinAll()
 * joins every thread. Joins happen after the mutex is released, so threads that are still
 * finishing can lock it in finished().
 */
#include "dbserver/ConnectionThreads.h"

#include <system_error>

namespace zel::server {

bool ConnectionThreads::start(std::function<void()> body)
{
    // Held while the thread is created, so that its own finished() finds it.
    MutexLock lock(mutex_);
    const uint64_t id = nextId_++;
    try {
        running_.emplace(id, std::thread([this, id, body = std::move(body)] {
                             body();
                             finished(id);
                         }));
    } catch (const std::system_error&) {
        // The std::thread constructor throws std::system_error when no thread can be created; the
        // id is used up and nothing is stored.
        return false;
    }
    return true;
}

void ConnectionThreads::finished(uint64_t id)
{
    MutexLock lock(mutex_);
    // A thread cannot join itself, so its object is handed to finished_ for reap() or joinAll() to
    // join.
    auto node = running_.extract(id);
    // Empty when joinAll() has already taken this thread.
    if (!node.empty())
        finished_.push_back(std::move(node.mapped()));
}

void ConnectionThreads::reap()
{
    std::vector<std::thread> done;
    {
        MutexLock lock(mutex_);
        // Threads are swapped out under the lock and joined after it is dropped.
        done.swap(finished_);
    }
    for (std::thread& thread : done)
        thread.join();
}

void ConnectionThreads::joinAll()
{
    // Each pass takes every thread known at that moment. The loop ends only when a pass finds
    // none, so threads started during a join are also waited for.
    for (;;) {
        std::vector<std::thread> all;
        {
            MutexLock lock(mutex_);
            all.swap(finished_);
            for (auto& [id, thread] : running_)
                all.push_back(std::move(thread));
            running_.clear();
        }
        if (all.empty())
            return;
        for (std::thread& thread : all)
            thread.join();
    }
}

size_t ConnectionThreads::count() const
{
    MutexLock lock(mutex_);
    return running_.size() + finished_.size();
}

} // namespace zel::server
