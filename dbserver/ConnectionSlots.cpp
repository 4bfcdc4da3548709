/*
 * Grants and tracks connection places under one mutex. admit() picks a pool from the port, the
 * address and the reserves, and placeIn() records an entry and counts it. The returned Place
 * reaches back through its owner pointer for loggedIn(), release() and taint(). used_ counts
 * entries per pool, and waiting_ counts each address's connections not yet logged in. count()
 * keeps both in step with entries_, and a taken-over entry has already been uncounted.
 */
#include "dbserver/ConnectionSlots.h"

#include "dbserver/AddressRules.h"

namespace zel::server {

// other is left with no owner, so its destructor releases nothing and the slot belongs to this
// Place alone.
ConnectionSlots::Place::Place(Place&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr))
    , id_(other.id_)
{
}

ConnectionSlots::Place& ConnectionSlots::Place::operator=(Place&& other) noexcept
{
    if (this != &other) {
        // The slot this Place held before is given back first; otherwise its entry would stay
        // counted with no Place left to release it.
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

void ConnectionSlots::Place::setCloser(std::function<void()> closer)
{
    if (!owner_)
        return;
    MutexLock lock(owner_->mutex_);
    Entry& entry = owner_->entries_.at(id_);
    // Once the place has been taken over, its closer is run here at once, after the lock is
    // dropped; takeOverOldest() checks for a stored closer under the same mutex, so each closer
    // runs at most once.
    if (entry.takenOver) {
        lock.unlock();
        closer();
        return;
    }
    entry.closer = std::move(closer);
}

bool ConnectionSlots::Place::loggedIn()
{
    return owner_ && owner_->loggedIn(id_);
}

void ConnectionSlots::Place::expired()
{
    if (!owner_)
        return;
    MutexLock lock(owner_->mutex_);
    // The address now counts as tainted for taintMemory, so admit() keeps it out of the clean
    // reserve and from taking places over.
    owner_->taint(owner_->entries_.at(id_).address, Clock::now());
}

void ConnectionSlots::Place::release()
{
    // owner_ is cleared first, so a second release() or the destructor after a release does
    // nothing.
    if (auto* owner = std::exchange(owner_, nullptr))
        owner->release(id_);
}

void ConnectionSlots::count(const Entry& entry, int step)
{
    // step is +1 or -1. Session pools count only in used_, while every logging-in pool also counts
    // per address, with AdminLoopback counted under admin.
    used_[entry.pool] += step;
    if (entry.pool == NormalSession || entry.pool == AdminSession)
        return;
    Waiting& waiting = waiting_[entry.address];
    if (entry.pool == NormalLoggingIn)
        waiting.normal += step;
    else
        waiting.admin += step;
    if (entry.pool == AdminClean)
        waiting.clean += step;
    // The record is erased once the address has nothing logging in, so waiting_ holds only such
    // addresses; clean is part of admin, so it is zero too.
    if (waiting.normal == 0 && waiting.admin == 0)
        waiting_.erase(entry.address);
}

ConnectionSlots::Place ConnectionSlots::placeIn(Pool pool, const QString& address)
{
    Place place;
    place.owner_ = this;
    // Ids start at 1 and only grow, so entries_[id] always creates a fresh entry, not yet taken
    // over and with no closer.
    place.id_ = nextId_++;
    Entry& entry = entries_[place.id_];
    entry.address = address;
    entry.pool = pool;
    entry.since = Clock::now();
    count(entry, +1);
    return place;
}

ConnectionSlots::Place ConnectionSlots::admit(bool adminPort, const QString& address, bool cleanAddress)
{
    MutexLock lock(mutex_);
    const auto now = Clock::now();
    const auto found = waiting_.find(address);
    const Waiting mine = found == waiting_.end() ? Waiting{} : found->second;
    const bool loopback = isLoopback(address);
    if (!adminPort) {
        // With the defaults this is 4096 - 48 - 64 - 16 = 3968 places, shared by normal-port
        // connections logging in and logged in.
        const int normalSlots =
            limits_.connections - limits_.adminSessions - limits_.adminLoggingIn - limits_.loopbackReserve;
        if (used_[NormalLoggingIn] + used_[NormalSession] >= normalSlots || mine.normal >= limits_.loggingInPerAddress)
            return {};
        return placeIn(NormalLoggingIn, address);
    }
    // With the defaults one address may have 8 administration connections logging in, or 24 from
    // loopback.
    if (mine.admin >= limits_.adminLoggingInPerAddress + (loopback ? limits_.loopbackReserve : 0))
        return {};
    // With the defaults the first 48 places are open to any address, the next 16 only to clean
    // addresses (2 each), then 16 only to loopback.
    if (used_[AdminLoggingIn] < limits_.adminLoggingIn - limits_.cleanReserve)
        return placeIn(AdminLoggingIn, address);
    const bool clean = cleanAddress && !tainted(address, now);
    if (clean && used_[AdminClean] < limits_.cleanReserve && mine.clean < limits_.cleanReservePerAddress)
        return placeIn(AdminClean, address);
    if (loopback && used_[AdminLoopback] < limits_.loopbackReserve)
        return placeIn(AdminLoopback, address);
    // Every place taken: a clean address with none of its own takes one over.
    if (clean && mine.admin == 0) {
        if (const auto pool = takeOverOldest(now))
            return placeIn(*pool, address);
    }
    return {};
}

// Candidates are only AdminLoggingIn and AdminClean entries not yet taken over and logging in for
// at least takeOverAfter (500 ms by default). The loser is uncounted, which frees one place in its
// pool for the caller; it stays in entries_ until its own Place releases it. Its closer runs while
// the mutex is held.
std::optional<ConnectionSlots::Pool> ConnectionSlots::takeOverOldest(Clock::time_point now)
{
    Entry* oldest = nullptr;
    for (auto& [id, entry] : entries_) {
        if (entry.takenOver || (entry.pool != AdminLoggingIn && entry.pool != AdminClean)
            || now - entry.since < limits_.takeOverAfter)
            continue;
        if (!oldest || entry.since < oldest->since)
            oldest = &entry;
    }
    if (!oldest)
        return std::nullopt;
    count(*oldest, -1);
    oldest->takenOver = true;
    taint(oldest->address, now);
    if (oldest->closer)
        oldest->closer();
    return oldest->pool;
}

bool ConnectionSlots::loggedIn(uint64_t id)
{
    MutexLock lock(mutex_);
    Entry& entry = entries_.at(id);
    if (entry.takenOver)
        return false;
    if (entry.pool == NormalSession || entry.pool == AdminSession)
        return true;
    // Every administration logging-in pool, loopback included, moves on to AdminSession.
    const Pool next = entry.pool == NormalLoggingIn ? NormalSession : AdminSession;
    // When every session slot is taken, the entry stays in its logging-in pool and its counts do
    // not change.
    if (next == AdminSession && used_[AdminSession] >= limits_.adminSessions)
        return false;
    count(entry, -1);
    entry.pool = next;
    count(entry, +1);
    return true;
}

void ConnectionSlots::release(uint64_t id)
{
    MutexLock lock(mutex_);
    // The id must still be in entries_: only its own Place calls this, once.
    const auto found = entries_.find(id);
    if (!found->second.takenOver)
        count(found->second, -1);
    entries_.erase(found);
}

bool ConnectionSlots::tainted(const QString& address, Clock::time_point now) const
{
    const auto found = tainted_.find(address);
    // An address tainted at time t stays tainted while now - t is under taintMemory, 60 s by
    // default.
    return found != tainted_.end() && now - found->second < limits_.taintMemory;
}

void ConnectionSlots::taint(const QString& address, Clock::time_point now)
{
    tainted_[address] = now;
    // Pruning happens only past 4096 addresses and drops only expired taints, so the map may stay
    // larger while all of them are recent.
    if (tainted_.size() > 4096)
        std::erase_if(tainted_, [&](const auto& entry) { return now - entry.second >= limits_.taintMemory; });
}

} // namespace zel::server
