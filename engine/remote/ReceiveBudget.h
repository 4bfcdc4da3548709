#pragma once
// Memory shared by the receive buffers of many connections. A buffer takes
// its share as bytes arrive and gives it back when the record is done, so
// records that are declared large but never sent cost nothing, and all the
// records arriving at once together stay within the limit.
//
// Every connection draws for a party (the account it logged in as, or its
// address before that), and no party holds more than its share, so one
// account cannot take the budget from the others. The top of the budget is a
// reserve that only parties allowed it (administration sessions) may draw on.

#include "core/Mutex.h"

#include <QString>

#include <cstddef>
#include <map>
#include <memory>
#include <utility>

namespace zel {

class ReceiveBudget {
public:
    struct Limits {
        size_t total = 0;
        size_t reserve = 0; // of total, drawn on only by parties allowed it
        size_t share = 0;   // the most one party holds at once
    };

    // The connections that draw together. Only the budget touches it.
    class Party {
    private:
        friend class ReceiveBudget;
        explicit Party(bool mayUseReserve)
            : mayUseReserve_(mayUseReserve)
        {
        }
        bool mayUseReserve_;
        size_t used_ = 0; // guarded by the budget's mutex
    };

    // Bytes one buffer holds for its party, given back when it is destroyed.
    // A hold without a budget (default-constructed) grows without limit.
    class Hold {
    public:
        Hold() = default;
        Hold(ReceiveBudget* budget, std::shared_ptr<Party> party)
            : budget_(budget)
            , party_(std::move(party))
        {
        }
        ~Hold() { release(); }
        Hold(Hold&& other) noexcept
            : budget_(std::exchange(other.budget_, nullptr))
            , party_(std::move(other.party_))
            , bytes_(std::exchange(other.bytes_, 0))
        {
        }
        Hold& operator=(Hold&& other) noexcept
        {
            if (this != &other) {
                release();
                budget_ = std::exchange(other.budget_, nullptr);
                party_ = std::move(other.party_);
                bytes_ = std::exchange(other.bytes_, 0);
            }
            return *this;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // Takes more bytes; false (nothing taken) when the budget or the party's share would be passed.
        bool grow(size_t bytes)
        {
            if (!budget_)
                return true;
            if (!budget_->take(*party_, bytes))
                return false;
            bytes_ += bytes;
            return true;
        }
        size_t bytes() const { return bytes_; }
        // Gives everything back now.
        void release()
        {
            if (budget_ && bytes_ > 0)
                budget_->give(*party_, bytes_);
            bytes_ = 0;
        }

    private:
        ReceiveBudget* budget_ = nullptr;
        std::shared_ptr<Party> party_;
        size_t bytes_ = 0;
    };

    explicit ReceiveBudget(Limits limits)
        : limits_(limits)
    {
    }
    // One pool without reserve or shares.
    explicit ReceiveBudget(size_t totalBytes)
        : ReceiveBudget(Limits{totalBytes, 0, totalBytes})
    {
    }
    ReceiveBudget(const ReceiveBudget&) = delete;
    ReceiveBudget& operator=(const ReceiveBudget&) = delete;

    // The party drawing for key; every connection given the same key shares its share.
    std::shared_ptr<Party> party(const QString& key, bool mayUseReserve) EXCLUDES(mutex_)
    {
        MutexLock lock(mutex_);
        const QString id = (mayUseReserve ? QStringLiteral("reserve ") : QStringLiteral("common ")) + key;
        std::shared_ptr<Party> found = parties_[id].lock();
        if (!found) {
            found.reset(new Party(mayUseReserve));
            parties_[id] = found;
        }
        // Forget the parties nobody draws for any more.
        if (parties_.size() > 1024)
            std::erase_if(parties_, [](const auto& entry) { return entry.second.expired(); });
        return found;
    }
    // A hold drawing for party, empty for now.
    Hold hold(std::shared_ptr<Party> party) { return Hold(this, std::move(party)); }

    size_t used() const EXCLUDES(mutex_)
    {
        MutexLock lock(mutex_);
        return used_;
    }
    const Limits& limits() const { return limits_; }

private:
    bool take(Party& party, size_t bytes) EXCLUDES(mutex_)
    {
        MutexLock lock(mutex_);
        const size_t ceiling = party.mayUseReserve_ ? limits_.total : limits_.total - limits_.reserve;
        if (party.used_ + bytes > limits_.share || used_ + bytes > ceiling)
            return false;
        party.used_ += bytes;
        used_ += bytes;
        return true;
    }
    void give(Party& party, size_t bytes) EXCLUDES(mutex_)
    {
        MutexLock lock(mutex_);
        party.used_ -= bytes;
        used_ -= bytes;
    }

    const Limits limits_;
    mutable Mutex mutex_;
    size_t used_ GUARDED_BY(mutex_) = 0;
    std::map<QString, std::weak_ptr<Party>> parties_ GUARDED_BY(mutex_);
};

} // namespace zel
