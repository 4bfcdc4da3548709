#pragma once
// A TCP relay on loopback that holds every chunk for a fixed delay each way,
// as a slower link between the console and its server would, and counts the
// round trips: each time the client speaks again after the server answered.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelbench {

class DelayRelay {
public:
    // Listens on 127.0.0.1 at a free port and relays to 127.0.0.1:target.
    DelayRelay(uint16_t target, std::chrono::milliseconds oneWay);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    uint16_t port() const { return port_; }
    // Round trips since the last reset, over every connection.
    int roundTrips() const { return turns_; }
    void resetCount() { turns_ = 0; }

private:
    struct Link;
    void acceptLoop();
    void pump(Link& link, bool towardServer);

    uint16_t target_;
    std::chrono::milliseconds oneWay_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> turns_{0};
    std::mutex linksMutex_;
    std::vector<std::unique_ptr<Link>> links_;
    std::thread acceptor_;
};

} // namespace zelbench
