#pragma once
// What an attacker does to a server under test, on loopback: idle sockets,
// records sent by hand, floods on threads of their own; and what the server
// holds meanwhile. 127.0.0.2 and up stand in for other machines.

#include "tests/server/ServerProcess.h"

#include "engine/remote/Channel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace zeltest {

// Whether the server's memory means what it says: a sanitizer's allocator
// keeps freed memory in quarantine and pads every block.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryMeasured = false;
#else
inline constexpr bool kMemoryMeasured = true;
#endif

// Resident memory of a process in megabytes.
double residentMegabytes(qint64 pid);
// The most memory a process has held, in megabytes.
double peakMegabytes(qint64 pid);

// A plain connection logged in on the normal port from the address, spoken to byte by byte.
zel::Channel rawLogin(const ServerProcess& server, const QString& user, const QString& password,
                      const QString& from = QStringLiteral("127.0.0.1"));
// Writes all of bytes to a non-blocking socket; false once the peer has closed it.
bool sendAll(int fd, const QByteArray& bytes);
// A record of one ping whose deflated body of about 16 KB inflates to 16 MB.
QByteArray inflatingPing();
// 127.0.<network>.<first> and the count - 1 after it.
QStringList loopbackAddresses(int first, int count, int network = 0);

// Attackers on threads of their own until the flood is stopped (at the latest when destroyed).
class Flood {
public:
    using Body = std::function<void(int thread, Flood& flood)>;
    Flood(int threads, const Body& body);
    ~Flood() { stop(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    void stop();
    bool stopping() const { return stopping_; }
    // Attack steps that reached the server (a socket held, a record sent, a guess answered).
    void landed() { ++landed_; }
    int landedCount() const { return landed_; }

private:
    std::atomic<bool> stopping_{false};
    std::atomic<int> landed_{0};
    std::vector<std::thread> threads_;
};

// Holds perAddress idle connections to port from each address, opening a new
// one for each the server closes, until the flood stops.
void holdIdleSockets(Flood& flood, uint16_t port, const QStringList& addresses, int perAddress);
// Logs in as user and sends a record of 16 MB less a byte, all but its last
// byte, then holds it until the flood stops.
void holdUnfinishedRecord(Flood& flood, const ServerProcess& server, const QString& user, const QString& password);
// Logs in as user and sends inflatingPing() after inflatingPing(), logging in
// again whenever the server closes the link, until the flood stops.
void sendInflatingBodies(Flood& flood, const ServerProcess& server, const QString& user, const QString& password);

} // namespace zeltest
