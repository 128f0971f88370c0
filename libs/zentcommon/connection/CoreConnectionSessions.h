#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// The sessions of the connection thread. The manager session sits on the thread's wake-up socket: it passes each
/// message from the dispatch thread to its link, each message from a link to the implementation's inbound queue, and
/// asks for the system-time pulse every 50 ms. Each link session keeps one TCP link: it connects by itself (to the
/// module's address, or through a search by system name), reconnects half a second after a loss, sends a keep-alive
/// after a second without incoming bytes and, on a link found by name, starts a ping checker after two.
///
/// Connection thread only.
namespace zentcommon
{

class CoreConnectionImplementation;
class CoreConnectionSession;
class PingCheckerSession;

inline constexpr uint16_t kControlPointLinkPort = 38002;
inline constexpr uint16_t kAutomationLinkPort = 38001;
inline constexpr uint16_t kPingCheckPort = 37000;

/// A link's TCP port for a system-key word: the base port, the port base and 100 times the TCP index, in 16 bits.
[[nodiscard]] uint16_t GetLinkPort(uint16_t basePort, uint32_t systemKey);

/// The UDP port that a link's pings go to, likewise with the UDP index.
[[nodiscard]] uint16_t GetPingPort(uint32_t systemKey);

class CoreConnectionManagerSession : public AbstractReflectSession
{
public:
    static constexpr uint64_t kSystemTimePulseMicros = 50000;

    CoreConnectionManagerSession(CoreConnectionImplementation& implementation, bool systemTimePulse);

    /// Adds the control-point link session, then the automation link session.
    [[nodiscard]] status_t AttachedToServer() override;
    void AboutToDetachFromServer() override;
    AbstractMessageIOGatewayRef CreateGateway() override;

    /// A message from a link: into that link's inbound queue.
    void ReceiveMessageFromSession(ServerComponent& from, const MessageRef& message, void* userData) override;

    /// A wake-up from the dispatch thread: every queued message goes to its link; a null one ends the server.
    void MessageReceivedFromGateway(const MessageRef& message, void* userData) override;

    uint64_t GetPulseTime(const PulseCallInfo& info) override;
    void Pulse(const PulseCallInfo& info) override;

private:
    [[nodiscard]] status_t AddLinkSession(const Ref<CoreConnectionSession>& session);

    CoreConnectionImplementation& mImplementation;
    Ref<CoreConnectionSession> mAutomationLink;
    Ref<CoreConnectionSession> mControlPointLink;
    uint64_t mNextPulseTime;
};

class CoreConnectionSession : public AbstractReflectSession
{
public:
    static constexpr uint64_t kReconnectDelayMicros = 500000;
    static constexpr uint64_t kKeepAliveMicros = 1000000;
    static constexpr uint64_t kPingCheckAfterMicros = 2000000;
    /// A pulse this late means the process was held up; no keep-alive and no ping check then.
    static constexpr uint64_t kNappingMicros = 1000000;

    /// A session with the invalid `serverAddress` finds its server by `systemName`.
    CoreConnectionSession(const String& systemName, const IPAddress& serverAddress, uint32_t systemKey,
                          uint16_t basePort, CoreConnectionManagerSession* manager);
    ~CoreConnectionSession() override;

    /// Found through discovery rather than given an address.
    bool IsFoundByName() const { return !mServerAddress.IsValid() && mBasePort != 0; }
    uint16_t GetBasePort() const { return mBasePort; }
    const IPAddress& GetServerAddress() const { return mServerAddress; }
    uint32_t GetSystemKey() const { return mSystemKey; }

    /// The system-key word of the answer that led to the connection, for the ping port.
    uint32_t GetPortKey() const { return mPortKey; }

    /// A message from the dispatch thread: queued for the link.
    void ReceiveMessageFromSession(ServerComponent& from, const MessageRef& message, void* userData) override;

    void EndSession() override;
    bool ClientConnectionClosed() override;
    void AsyncConnectCompleted() override;
    int32_t DoInput(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
    ConstSocketRef CreateDefaultSocket() override;
    DataIORef CreateDataIO(const ConstSocketRef& socket) override;

    /// A message from the peer: keep-alive answers and link messages are dropped, the rest goes to the manager.
    void MessageReceivedFromGateway(const MessageRef& message, void* userData) override;

    uint64_t GetPulseTime(const PulseCallInfo& info) override;
    void Pulse(const PulseCallInfo& info) override;

    /// Starts or ends the ping checker (only a link found by name has one) and re-arms the keep-alive and
    /// ping-check timers.
    void SetPingCheckerActive(bool active);

private:
    void StartPingChecker();
    void StopPingChecker();

    const String mSystemName;
    const IPAddress mServerAddress;
    const uint32_t mSystemKey;
    const uint16_t mBasePort;
    CoreConnectionManagerSession* mManager;
    uint64_t mNextKeepAliveTime = kTimeNever;
    uint64_t mPingCheckDeadline = kTimeNever;
    Ref<PingCheckerSession> mPingChecker;
    uint32_t mPortKey = 0;
    MessageRef mKeepAlive;
};

} // namespace zentcommon
