#pragma once
// A connected TCP socket carrying protocol messages, shared by the server and
// the client. It frames, compresses and (once a cipher is set) seals every
// message, and reads with a deadline, so neither side can hang on a peer that
// stops talking.

#include "engine/remote/Frame.h"
#include "engine/remote/LinkCipher.h"
#include "engine/remote/ReceiveBudget.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

namespace zel {

using Clock = std::chrono::steady_clock;

// The link is gone: closed by the peer, broken, shut down or silent past the deadline.
class LinkDown : public std::runtime_error {
public:
    LinkDown(const char* what, bool timedOut)
        : std::runtime_error(what)
        , timedOut_(timedOut)
    {
    }
    bool timedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

// A record stopped arriving half-way: the link is given up, and the memory set
// aside for the record with it.
class RecordStalled : public LinkDown {
public:
    RecordStalled()
        : LinkDown("a record stopped arriving", true)
    {
    }
};

// An owned socket descriptor.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd)
        : fd_(fd)
    {
    }
    ~Socket();
    Socket(Socket&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Connects to an IPv4 address text; throws LinkDown on refusal or time-out.
    // localAddress, when not empty, is the address to connect from.
    static Socket connectTo(const QString& address, uint16_t port, std::chrono::milliseconds timeout,
                            const QString& localAddress = {});

private:
    int fd_ = -1;
};

// The IPv4 address of a host name or address text; empty when it does not resolve.
QString resolveHost(const QString& hostOrAddress);
// The dotted address of the peer of a connected socket.
QString peerAddress(int fd);
// The port of the peer of a connected socket; 0 when unknown.
uint16_t peerPort(int fd);

// Bytes that crossed the links that count into it, in and out.
struct TrafficCounters {
    std::atomic<uint64_t> in{0};
    std::atomic<uint64_t> out{0};
};

class Channel {
public:
    explicit Channel(Socket socket);

    void setCompression(int level) { compression_ = level; }
    int compression() const { return compression_; }
    void setCipher(std::unique_ptr<LinkCipher> cipher) { cipher_ = std::move(cipher); }
    bool encrypted() const { return cipher_ != nullptr; }
    // Largest record (and inflated body) accepted from the peer.
    void setReceiveLimit(uint32_t bytes) { receiveLimit_ = bytes; }
    // Memory the receive buffers draw on, for party, as bytes arrive (and
    // before a body is inflated); none: unbounded. A record that finds the
    // budget or the party's share spent throws RemoteError (server busy).
    void setReceiveBudget(ReceiveBudget* budget, std::shared_ptr<ReceiveBudget::Party> party)
    {
        budget_ = budget;
        party_ = std::move(party);
    }
    // A record whose bytes stop arriving for this long throws RecordStalled;
    // zero (the default): only the deadline applies.
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
    // Counts every byte received and sent from now on; none: not counted.
    void setTrafficCounters(TrafficCounters* counters) { traffic_ = counters; }
    int fd() const { return socket_.fd(); }

    void send(const frame::Message& message, Clock::time_point deadline);
    // The next message. With charge, the memory of its body stays charged to
    // the budget in *charge for as long as the caller keeps it.
    frame::Message receive(Clock::time_point deadline, ReceiveBudget::Hold* charge = nullptr);

    // A record without message decoding or sealing (the cipher headers).
    void sendRaw(const QByteArray& payload, Clock::time_point deadline);
    QByteArray receiveRaw(Clock::time_point deadline);

    // Waits until bytes (or the peer's close) arrive; false when the deadline passes first.
    bool waitReadable(Clock::time_point deadline);

    // Wakes a receive blocked in another thread; the link is down afterwards.
    void shutdown();

private:
    void writeAll(const char* data, size_t size, Clock::time_point deadline);
    // With stall, a pause in the bytes longer than the stall limit throws RecordStalled.
    void readExact(char* data, size_t size, Clock::time_point deadline, bool stall = false);
    // One record's payload, its memory charged to hold as it grows.
    QByteArray receiveRecord(Clock::time_point deadline, ReceiveBudget::Hold& hold);
    // A hold drawing on the budget for this link's party (unbounded without a budget).
    ReceiveBudget::Hold newHold();
    // Grows hold by bytes or throws RemoteError (server busy).
    static void charge(ReceiveBudget::Hold& hold, size_t bytes);

    Socket socket_;
    int compression_ = 0;
    uint32_t receiveLimit_ = frame::kMaxRecord;
    std::unique_ptr<LinkCipher> cipher_;
    ReceiveBudget* budget_ = nullptr;
    std::shared_ptr<ReceiveBudget::Party> party_;
    std::chrono::milliseconds stallLimit_{0};
    TrafficCounters* traffic_ = nullptr;
};

} // namespace zel
