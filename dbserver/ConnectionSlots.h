#pragma once
// Which connections get a thread. The administration port keeps slots of its
// own, in two kinds: slots for administrators who have logged in, which a
// connection takes only with its login, and places for connections still
// logging in. Those are few per address and short-lived; the last of them are
// kept for addresses with no failed logins (as a database keeps connections
// for its superuser), and this machine (127.0.0.1) has a reserve of its own.
// The normal port takes the rest; a flood there never reaches these slots.
//
// Every member is guarded by mutex_.

#include "engine/remote/Channel.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace zel::server {

class ConnectionSlots {
public:
    struct Limits {
        int connections = 4096;          // threads in all
        int adminSessions = 48;          // administrators logged in
        int adminLoggingIn = 64;         // administration-port connections not logged in yet
        int cleanReserve = 16;           // of those, kept for addresses with no failures
        int cleanReservePerAddress = 2;  // reserved places one such address may hold
        int loopbackReserve = 16;        // more of those for this machine
        int loggingInPerAddress = 256;   // normal-port connections of one address not logged in yet
        int adminLoggingInPerAddress = 8;
        std::chrono::seconds expiryMemory{60}; // how long a login deadline missed taints an address
    };

    // One connection's slot, given back when destroyed.
    class Place {
    public:
        Place() = default;
        ~Place() { release(); }
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        bool held() const { return owner_ != nullptr; }
        // The connection has logged in. False (the place kept as it was) when
        // every administration session slot is taken.
        bool loggedIn();
        // The connection missed its login deadline: its address loses the clean reserve for a while.
        void expired();
        void release();

    private:
        friend class ConnectionSlots;
        ConnectionSlots* owner_ = nullptr;
        QString address_;
        int pool_ = 0; // ConnectionSlots::Pool
    };

    ConnectionSlots() = default;
    explicit ConnectionSlots(Limits limits)
        : limits_(limits)
    {
    }
    ConnectionSlots(const ConnectionSlots&) = delete;
    ConnectionSlots& operator=(const ConnectionSlots&) = delete;

    // A place for a new connection, or an empty one (close it) when none is
    // free. cleanAddress: the address has no failed logins.
    Place admit(bool adminPort, const QString& address, bool cleanAddress);

private:
    enum Pool {
        NormalLoggingIn,
        NormalSession,
        AdminLoggingIn, // open to every address
        AdminClean,     // the reserve of addresses with no failures
        AdminLoopback,  // this machine's reserve
        AdminSession,
        PoolCount
    };
    // Connections of one address not logged in yet.
    struct Waiting {
        int normal = 0;
        int admin = 0;
        int clean = 0; // of admin, in the clean reserve
    };

    bool loggedIn(Place& place);
    void release(Place& place);
    // Caller holds mutex_.
    Place placeIn(Pool pool, const QString& address);
    void leaveWaiting(const Place& place);
    // Whether a connection from the address missed its login deadline lately.
    bool expiredLately(const QString& address) const;
    void forgetIdle(Clock::time_point now);

    Limits limits_;
    std::mutex mutex_;
    int used_[PoolCount] = {};
    std::map<QString, Waiting> waiting_;
    std::map<QString, Clock::time_point> expiries_; // address -> its last missed login deadline
};

} // namespace zel::server
