#pragma once
// A std::mutex the thread-safety analysis knows as a lock, the scoped lock
// that holds it, and the condition variable that waits on it. libstdc++'s own
// types carry no annotations, so members guarded by a std::mutex go unchecked.

#include "core/ThreadAnnotations.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zel {

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits for the lock and takes it.
    void lock() ACQUIRE() { mutex_.lock(); }
    // Lets go of the lock.
    void unlock() RELEASE() { mutex_.unlock(); }
    // Takes the lock if it is free; true when taken.
    bool tryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    friend class CondVar;
    std::mutex mutex_;
};

// Holds a Mutex from construction to destruction, unless let go earlier.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex)
        : mutex_(mutex)
    {
        mutex_.lock();
    }
    // Takes over a lock the caller holds (as after Mutex::tryLock()).
    MutexLock(Mutex& mutex, std::adopt_lock_t) REQUIRES(mutex)
        : mutex_(mutex)
    {
    }
    ~MutexLock() RELEASE()
    {
        if (held_)
            mutex_.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Lets go of the lock before the end of the scope.
    void unlock() RELEASE()
    {
        held_ = false;
        mutex_.unlock();
    }
    // Takes the lock again after unlock().
    void lock() ACQUIRE()
    {
        mutex_.lock();
        held_ = true;
    }

private:
    friend class CondVar;
    Mutex& mutex_;
    bool held_ = true;
};

// A condition variable for a Mutex held by a MutexLock. Every wait lets go of
// the lock while it waits and holds it again when it returns; the caller
// checks its condition in a loop, where the analysis sees the lock held.
class CondVar {
public:
    CondVar() = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    // Waits for a notification (or a spurious wake-up).
    void wait(MutexLock& lock)
    {
        std::unique_lock native(lock.mutex_.mutex_, std::adopt_lock);
        condition_.wait(native);
        native.release();
    }
    // As wait, giving up at deadline; std::cv_status::timeout when it passed.
    template <class Clock, class Duration>
    std::cv_status waitUntil(MutexLock& lock, const std::chrono::time_point<Clock, Duration>& deadline)
    {
        std::unique_lock native(lock.mutex_.mutex_, std::adopt_lock);
        const std::cv_status status = condition_.wait_until(native, deadline);
        native.release();
        return status;
    }
    // As wait, giving up after timeout.
    template <class Rep, class Period>
    std::cv_status waitFor(MutexLock& lock, const std::chrono::duration<Rep, Period>& timeout)
    {
        return waitUntil(lock, std::chrono::steady_clock::now() + timeout);
    }
    void notifyOne() { condition_.notify_one(); }
    void notifyAll() { condition_.notify_all(); }

private:
    std::condition_variable condition_;
};

} // namespace zel
