/*
 * Relays TCP connections on loopback to a target port and holds every received chunk for a fixed
 * one-way delay before passing it on. The constructor binds a free port and starts the accept
 * thread. Each accepted client gets a Link with its own connection to the target and four threads:
 * two pumps read each socket into a Delayed queue, and two writers pop those queues and send. The
 * pumps count a round trip each time the client sends after the server last sent. Destruction
 * stops accepting first, then each Link shuts its sockets, closes its queues and joins its
 * threads.
 */
#include "bench/server/DelayRelay.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zelbench {

namespace {

using Clock = std::chrono::steady_clock;

// Returns -1 on any failure, closing the socket if one was made.
int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Disables Nagle's algorithm so small chunks leave at once and the only delay is the relay's own.
void noDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Loops because send may write part of the buffer. MSG_NOSIGNAL turns a closed peer into an error
// instead of SIGPIPE. Returns false on an error or a zero-byte send.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Chunks on their way in one direction, each due at its own time.
class Delayed {
public:
    // Notifies after the lock is released, so the woken popper does not block on the mutex at
    // once.
    void push(QByteArray bytes, Clock::time_point due)
    {
        {
            std::lock_guard lock(mutex_);
            chunks_.push_back({std::move(bytes), due});
        }
        ready_.notify_one();
    }
    void close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_one();
    }
    // Waits for the next chunk and its time; false once closed and empty.
    bool pop(QByteArray& bytes)
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
        if (chunks_.empty())
            return false;
        // Sleeps without the lock so push can keep adding. Every chunk gets the same delay and is
        // pushed in arrival order, so the front is always due first. Each queue has a single
        // popper, so the front is still the same chunk after relocking. Chunks left after close
        // are still delivered before pop returns false.
        const Clock::time_point due = chunks_.front().due;
        lock.unlock();
        std::this_thread::sleep_until(due);
        lock.lock();
        bytes = std::move(chunks_.front().bytes);
        chunks_.pop_front();
        return true;
    }

private:
    struct Chunk {
        QByteArray bytes;
        Clock::time_point due;
    };
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk> chunks_;
    bool closed_ = false;
};

} // namespace

struct DelayRelay::Link {
    int client = -1;
    int server = -1;
    // Starts true so the client's first chunk on a connection counts as a round trip.
    std::atomic<bool> serverSpokeLast{true};
    Delayed towardServer;
    Delayed towardClient;
    std::vector<std::thread> threads;

    // Shutdown wakes the pumps blocked in recv and any writer in send; closing the queues wakes
    // writers waiting in pop. The threads are joined before the descriptors are closed, so no
    // thread uses a closed or reused descriptor number.
    ~Link()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        towardServer.close();
        towardClient.close();
        for (std::thread& t : threads)
            t.join();
        ::close(client);
        ::close(server);
    }
};

DelayRelay::DelayRelay(uint16_t target, std::chrono::milliseconds oneWay) : target_(target), oneWay_(oneWay)
{
    // The zeroed port lets the kernel pick a free one, which getsockname reads back into port_.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the relay cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

DelayRelay::~DelayRelay()
{
    // Shutting the listener makes the blocked accept fail, which ends acceptLoop. Clearing links_
    // runs each Link destructor, which joins that link's threads.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    std::lock_guard lock(linksMutex_);
    links_.clear();
}

void DelayRelay::acceptLoop()
{
    while (!stopping_) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        // Every client gets its own connection to the target; if that connection fails, the client
        // is dropped and accepting goes on.
        const int server = connectTo(target_);
        if (server < 0) {
            ::close(client);
            continue;
        }
        noDelay(client);
        noDelay(server);
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        // The threads hold the Link by reference. It stays at one address in its unique_ptr inside
        // links_ until the relay is destroyed, even when the vector grows.
        Link& l = *link;
        l.threads.emplace_back([this, &l] { pump(l, true); });
        l.threads.emplace_back([this, &l] { pump(l, false); });
        // When the queue ends or a send fails, this half-closes toward the server so it sees end
        // of stream.
        l.threads.emplace_back([&l] {
            QByteArray bytes;
            while (l.towardServer.pop(bytes))
                if (!writeAll(l.server, bytes))
                    break;
            ::shutdown(l.server, SHUT_WR);
        });
        l.threads.emplace_back([&l] {
            QByteArray bytes;
            while (l.towardClient.pop(bytes))
                if (!writeAll(l.client, bytes))
                    break;
            ::shutdown(l.client, SHUT_WR);
        });
        std::lock_guard lock(linksMutex_);
        links_.push_back(std::move(link));
    }
}

void DelayRelay::pump(Link& link, bool towardServer)
{
    const int from = towardServer ? link.client : link.server;
    Delayed& queue = towardServer ? link.towardServer : link.towardClient;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        if (towardServer) {
            // exchange returns the previous value, so a run of client chunks counts once, on the
            // first one after the server spoke.
            if (link.serverSpokeLast.exchange(false))
                ++turns_;
        } else {
            link.serverSpokeLast = true;
        }
        // Each chunk is due oneWay_ after it was received.
        queue.push(QByteArray(buffer, n), Clock::now() + oneWay_);
    }
    // Runs on end of stream or an error, so the writer sends what is left and then half-closes.
    queue.close();
}

} // namespace zelbench
