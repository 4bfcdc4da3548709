#pragma once
// Memory shared by the receive buffers of many connections. A buffer takes
// its share as bytes arrive and gives it back when the record is done, so
// records that are declared large but never sent cost nothing, and all the
// records arriving at once together stay within the limit.

#include <atomic>
#include <cstddef>

namespace zel {

class ReceiveBudget {
public:
    explicit ReceiveBudget(size_t limitBytes)
        : limit_(limitBytes)
    {
    }

    // False (nothing taken) when the bytes would pass the limit.
    bool take(size_t bytes)
    {
        size_t used = used_.load(std::memory_order_relaxed);
        do {
            if (bytes > limit_ - used)
                return false;
        } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
        return true;
    }
    void give(size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }
    size_t used() const { return used_.load(std::memory_order_relaxed); }

private:
    const size_t limit_;
    std::atomic<size_t> used_{0};
};

} // namespace zel
