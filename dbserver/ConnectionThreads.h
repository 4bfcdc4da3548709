#pragma once
// The threads that serve connections. Each is joined, never detached: a
// thread that finished is joined by the next reap(), and joinAll() waits for
// every one, so no thread outlives the objects it serves with.

#include "core/Mutex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace zel::server {

class ConnectionThreads {
public:
    ConnectionThreads() = default;
    ~ConnectionThreads() { joinAll(); }
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    // Runs body on a thread of its own; false when no thread could be started.
    bool start(std::function<void()> body) EXCLUDES(mutex_);
    // Joins the threads whose body has returned.
    void reap() EXCLUDES(mutex_);
    // Waits for every thread, those started meanwhile included.
    void joinAll() EXCLUDES(mutex_);
    // Threads started and not yet joined.
    size_t count() const EXCLUDES(mutex_);

private:
    void finished(uint64_t id) EXCLUDES(mutex_);

    mutable Mutex mutex_;
    std::map<uint64_t, std::thread> running_ GUARDED_BY(mutex_);
    std::vector<std::thread> finished_ GUARDED_BY(mutex_);
    uint64_t nextId_ GUARDED_BY(mutex_) = 0;
};

} // namespace zel::server
