// The remote session's ping thread, which keeps an idle session alive on the server.
#include "engine/remote/RemoteSession.h"

#include "engine/remote/Channel.h"
#include "engine/remote/RemoteError.h"

namespace zel {

using namespace protocol;

void RemoteSession::startPinger()
{
    stopPinger();
    {
        MutexLock lock(pingMutex_);
        pingStop_ = false;
    }
    pinger_ = std::thread(&RemoteSession::pingLoop, this);
}

void RemoteSession::stopPinger()
{
    if (!pinger_.joinable())
        return;
    {
        MutexLock lock(pingMutex_);
        pingStop_ = true;
    }
    pingWake_.notifyAll();
    pinger_.join();
}

void RemoteSession::pingLoop()
{
    const auto interval = std::chrono::seconds(RemotePingInterval == 0 ? 1 : RemotePingInterval);
    MutexLock wait(pingMutex_);
    for (;;) {
        const auto wakeAt = Clock::now() + interval;
        while (!pingStop_ && pingWake_.waitUntil(wait, wakeAt) == std::cv_status::no_timeout) {
        }
        if (pingStop_)
            return;
        // A call in progress holds the link; it counts as activity.
        if (!mutex_.tryLock())
            continue;
        MutexLock lock(mutex_, std::adopt_lock);
        pingIfIdle(interval);
    }
}

void RemoteSession::pingIfIdle(std::chrono::seconds interval)
{
    if (!channel_ || lost_)
        return;
    // Recent traffic keeps the session alive by itself.
    if (Clock::now() - lastUse_ < interval / 2)
        return;
    try {
        const auto deadline = Clock::now() + answerWait();
        channel_->send({Ping, {}}, deadline);
        dropUnawaitedAnswers(deadline);
        const frame::Message reply = channel_->receive(deadline);
        if (reply.type != (Ping | kReplyBit))
            throw ProtocolError("answer to another request");
        lastUse_ = Clock::now();
    } catch (const std::exception&) {
        markLost();
    }
}

} // namespace zel
