#include "dbserver/ConnectionSlots.h"

#include "dbserver/AddressRules.h"

namespace zel::server {

ConnectionSlots::Place::Place(Place&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr))
    , address_(std::move(other.address_))
    , pool_(other.pool_)
{
}

ConnectionSlots::Place& ConnectionSlots::Place::operator=(Place&& other) noexcept
{
    if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        address_ = std::move(other.address_);
        pool_ = other.pool_;
    }
    return *this;
}

bool ConnectionSlots::Place::loggedIn()
{
    return owner_ && owner_->loggedIn(*this);
}

void ConnectionSlots::Place::expired()
{
    if (!owner_)
        return;
    std::lock_guard lock(owner_->mutex_);
    owner_->expiries_[address_] = Clock::now();
    owner_->forgetIdle(Clock::now());
}

void ConnectionSlots::Place::release()
{
    if (auto* owner = std::exchange(owner_, nullptr))
        owner->release(*this);
}

ConnectionSlots::Place ConnectionSlots::placeIn(Pool pool, const QString& address)
{
    Place place;
    place.owner_ = this;
    place.address_ = address;
    place.pool_ = pool;
    ++used_[pool];
    Waiting& waiting = waiting_[address];
    if (pool == NormalLoggingIn)
        ++waiting.normal;
    else
        ++waiting.admin;
    if (pool == AdminClean)
        ++waiting.clean;
    return place;
}

ConnectionSlots::Place ConnectionSlots::admit(bool adminPort, const QString& address, bool cleanAddress)
{
    std::lock_guard lock(mutex_);
    const auto found = waiting_.find(address);
    const Waiting mine = found == waiting_.end() ? Waiting{} : found->second;
    const bool loopback = isLoopback(address);
    if (!adminPort) {
        const int normalSlots =
            limits_.connections - limits_.adminSessions - limits_.adminLoggingIn - limits_.loopbackReserve;
        if (used_[NormalLoggingIn] + used_[NormalSession] >= normalSlots || mine.normal >= limits_.loggingInPerAddress)
            return {};
        return placeIn(NormalLoggingIn, address);
    }
    if (mine.admin >= limits_.adminLoggingInPerAddress + (loopback ? limits_.loopbackReserve : 0))
        return {};
    if (used_[AdminLoggingIn] < limits_.adminLoggingIn - limits_.cleanReserve)
        return placeIn(AdminLoggingIn, address);
    if (cleanAddress && !expiredLately(address) && used_[AdminClean] < limits_.cleanReserve
        && mine.clean < limits_.cleanReservePerAddress)
        return placeIn(AdminClean, address);
    if (loopback && used_[AdminLoopback] < limits_.loopbackReserve)
        return placeIn(AdminLoopback, address);
    return {};
}

bool ConnectionSlots::expiredLately(const QString& address) const
{
    const auto found = expiries_.find(address);
    return found != expiries_.end() && Clock::now() - found->second < limits_.expiryMemory;
}

bool ConnectionSlots::loggedIn(Place& place)
{
    std::lock_guard lock(mutex_);
    if (place.pool_ == NormalSession || place.pool_ == AdminSession)
        return true;
    Pool next = NormalSession;
    if (place.pool_ != NormalLoggingIn) {
        if (used_[AdminSession] >= limits_.adminSessions)
            return false;
        next = AdminSession;
    }
    leaveWaiting(place);
    --used_[place.pool_];
    ++used_[next];
    place.pool_ = next;
    return true;
}

void ConnectionSlots::release(Place& place)
{
    std::lock_guard lock(mutex_);
    --used_[place.pool_];
    if (place.pool_ != NormalSession && place.pool_ != AdminSession)
        leaveWaiting(place);
}

void ConnectionSlots::leaveWaiting(const Place& place)
{
    Waiting& waiting = waiting_[place.address_];
    if (place.pool_ == NormalLoggingIn)
        --waiting.normal;
    else
        --waiting.admin;
    if (place.pool_ == AdminClean)
        --waiting.clean;
    if (waiting.normal == 0 && waiting.admin == 0)
        waiting_.erase(place.address_);
}

void ConnectionSlots::forgetIdle(Clock::time_point now)
{
    if (expiries_.size() > 4096)
        std::erase_if(expiries_, [&](const auto& entry) { return now - entry.second >= limits_.expiryMemory; });
}

} // namespace zel::server
