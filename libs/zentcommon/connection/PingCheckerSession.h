#pragma once

#include "ostrum/net/IPAddress.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// Asks a silent processor whether it is still there. A link found by name that has heard nothing for two seconds
/// starts one on its own server: it sends a framed empty Message to the server's ping port at once and every 100 ms,
/// at most ten times. Any datagram that comes back and parses proves the server alive and ends the checker; when all
/// ten go unanswered it disconnects the link, which then reconnects through a new search.
///
/// Connection thread only. The link session owns the checker's lifetime; the checker only points back at it.
namespace zentcommon
{

class CoreConnectionSession;

class PingCheckerSession : public AbstractReflectSession
{
public:
    static constexpr uint64_t kPingIntervalMicros = 100000;
    static constexpr uint32_t kMaxPings = 10;

    /// Pings `server` (the link's address and the ping port) for `link`, starting at `now`.
    PingCheckerSession(CoreConnectionSession& link, const IPAddressAndPort& server, uint64_t now);

    const IPAddressAndPort& GetServer() const { return mServer; }

    /// Forgets the link, then leaves the server at the end of the cycle.
    void EndSession() override;

    /// Leaving while still linked (its socket failed, or the server shuts down) disconnects the link.
    void AboutToDetachFromServer() override;

    ConstSocketRef CreateDefaultSocket() override;
    DataIORef CreateDataIO(const ConstSocketRef& socket) override;

    uint64_t GetPulseTime(const PulseCallInfo& info) override;
    void Pulse(const PulseCallInfo& info) override;

    /// An answer: the link is alive.
    void MessageReceivedFromGateway(const MessageRef& message, void* userData) override;

private:
    CoreConnectionSession* mLink;
    const IPAddressAndPort mServer;
    const uint64_t mStartTime;
    uint64_t mNextPingTime;
};

} // namespace zentcommon
