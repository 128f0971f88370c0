/*
 * Sends UDP pings on behalf of a link session and disconnects that link once the check has run its
 * full time without an answer. Pulse does both the sending and the giving up, while
 * MessageReceivedFromGateway passes an answer on to the link. The paths meet in mLink: a path that
 * is about to disconnect the link takes the pointer out first, so the checker disconnects it at
 * most once.
 */
#include "zentcommon/connection/PingCheckerSession.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"
#include "ostrum/io/UDPSocketDataIO.h"
#include "ostrum/net/SocketTransfer.h"
#include "zentcommon/connection/CoreConnectionSessions.h"

#include <algorithm>
#include <new>
#include <utility>

namespace zentcommon
{

PingCheckerSession::PingCheckerSession(CoreConnectionSession& link, const IPAddressAndPort& server, uint64_t now)
    : mLink(&link), mServer(server), mStartTime(now), mNextPingTime(now)
{
}

void PingCheckerSession::EndSession()
{
    // Cleared before the base class acts, so the detach that follows finds no link and a normal
    // end leaves it connected.
    mLink = nullptr;
    AbstractReflectSession::EndSession();
}

void PingCheckerSession::AboutToDetachFromServer()
{
    if (CoreConnectionSession* const link = std::exchange(mLink, nullptr); link != nullptr && link->IsAttached())
    {
        OSTRUM_LOG(LogLevel::Debug,
                   "PingCheckerSession %p:  About to detach from the server, force-disconnecting "
                   "CoreConnectionSession %p\n",
                   static_cast<void*>(this), static_cast<void*>(link));
        (void)link->DisconnectSession();
    }
    AbstractReflectSession::AboutToDetachFromServer();
}

ConstSocketRef PingCheckerSession::CreateDefaultSocket()
{
    return CreateUDPSocket();
}

DataIORef PingCheckerSession::CreateDataIO(const ConstSocketRef& socket)
{
    Ref<UDPSocketDataIO> dataIO(new (std::nothrow) UDPSocketDataIO(socket, false));
    if (!dataIO)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return DataIORef();
    }
    if (dataIO->SetPacketSendDestination(mServer).IsError())
        return DataIORef();
    return dataIO;
}

uint64_t PingCheckerSession::GetPulseTime(const PulseCallInfo& info)
{
    return std::min(mNextPingTime, AbstractReflectSession::GetPulseTime(info));
}

void PingCheckerSession::Pulse(const PulseCallInfo& info)
{
    AbstractReflectSession::Pulse(info);
    if (info.now < mNextPingTime)
        return;
    // Counted from the start, so a late pulse skips numbers instead of stretching the check.
    const uint64_t n = (info.now - mStartTime) / kPingIntervalMicros;
    // A pulse 250 ms after the start gives n = 2 and goes out as ping #3; from 1000 ms on n is at
    // least 10 and the check ends, however few pings were really sent.
    if (n >= kMaxPings)
    {
        OSTRUM_LOG(LogLevel::Debug,
                   "PingCheckerSession %p:  No pongs received, force-disconnecting CoreConnectionSession %p\n",
                   static_cast<void*>(this), static_cast<void*>(mLink));
        // EndSession takes effect only later, so no further ping may fall due until then.
        mNextPingTime = kTimeNever;
        if (CoreConnectionSession* const link = std::exchange(mLink, nullptr); link != nullptr && link->IsAttached())
            (void)link->DisconnectSession();
        EndSession();
        return;
    }
    OSTRUM_LOG(LogLevel::Debug, "PingCheckerSession %p:  Sending are-you-still-there UDP ping #%u/%u to server at %s\n",
               static_cast<void*>(this), uint32_t(n + 1), kMaxPings, mServer.ToString().GetCharacters());
    (void)AddOutgoingMessage(ObtainMessage());
    mNextPingTime = info.now + kPingIntervalMicros;
}

void PingCheckerSession::MessageReceivedFromGateway(const MessageRef& message, void*)
{
    // A null message proves nothing, and after EndSession there is no link left to tell.
    if (message && mLink != nullptr)
        mLink->SetPingCheckerActive(false);
}

} // namespace zentcommon
