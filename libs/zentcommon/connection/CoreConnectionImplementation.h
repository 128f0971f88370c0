#pragma once

#include "ostrum/base/Mutex.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/text/String.h"
#include "ostrum/threads/Thread.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"
#include "zentcommon/gateways/NetworkInterfaces.h"
#include "zentcommon/metering/MeterGeometry.h"
#include "zentcommon/metering/MulticastUDPSocketProvider.h"
#include "zentcommon/synthesis/CompleteGateways.h"

#include <cstdint>

/// The inside of a connection module: the two gateway chains, the connection thread that runs the links, and the
/// hand-over between that thread and the dispatch thread.
///
/// Outgoing messages go from the gateways (dispatch thread) through the thread's owner-to-internal queue; the
/// connection thread's manager session passes each to its link. Incoming messages and link changes are appended by
/// the connection thread to the inbound queue of their link under one lock; one dispatch then drains both queues
/// and feeds each gateway, in arrival order, between BeginMessageBatch and EndMessageBatch.
///
/// It also follows the system's meter geometry and meter fault, decides whether meters may come by multicast (not
/// while the system reports a meter fault, nor over Wi-Fi unless "disable_fallback_to_tcp_for_wifi" is set), hands the
/// control-point gateway the geometry to use (the empty one while either link is down), and opens the metering
/// sockets that the gateway's meter streams ask for. When it goes, no shared meter gateway uses its sockets any more.
///
/// Threads: everything but InternalThreadEntry, AppendInbound and RequestSystemTimePulse runs on the dispatch thread.
namespace zentcommon
{

class CoreConnectionModule;

/// What a link is connected to: the server and the TCP port, and the link word (bits 16 to 23 the system index that
/// the port shows). The invalid address with word 0 means no link.
struct LinkAddress
{
    IPAddressAndPort server;
    uint32_t word = 0;

    bool IsUp() const { return server.GetIPAddress().IsValid(); }
    friend bool operator==(const LinkAddress&, const LinkAddress&) = default;
};

/// The messages that pass only between the connection thread and the dispatch thread.
inline constexpr uint32_t kLinkConnectedWhat = 0x63636363;    ///< 'cccc', "dst" the flattened server
inline constexpr uint32_t kLinkDisconnectedWhat = 0x63636364; ///< 'cccd'
inline constexpr uint32_t kWrappedMessageWhat = 0x63636365;   ///< 'ccce', "_w" a message for the automation link
inline constexpr const char* kDestinationField = "dst";
inline constexpr const char* kWrappedMessageField = "_w";

class CoreConnectionImplementation : public Thread,
                                     public INetworkTransmitter,
                                     public IAutomationSubscriber,
                                     public IControlPointValueSubscriber,
                                     public IMulticastUDPSocketProvider
{
public:
    /// Event bits, dispatched in the order 2, 1, 8, 4.
    static constexpr uint32_t kInboundMessagesBit = 1;
    static constexpr uint32_t kGenerateOutputBit = 2;
    static constexpr uint32_t kLinkChangedBit = 4;
    static constexpr uint32_t kSystemTimePulseBit = 8;

    CoreConnectionImplementation(CoreConnectionModule& owner, ICallbackMechanism* mechanism);

    /// Ends the thread, detaches every subscriber, then releases the chains.
    ~CoreConnectionImplementation() override;

    IAutomationUpdateGateway& GetAutomationGateway() const { return *mAutomation; }
    IControlPointValueUpdateGateway& GetControlPointGateway() const { return *mControlPoints; }

    /// Ends the connection thread and waits for it, drops what it left undelivered, and sets both links down.
    void ShutdownLinks();

    const LinkAddress& GetControlPointLink() const { return mControlPointLink; }
    const LinkAddress& GetAutomationLink() const { return mAutomationLink; }

    /// The control-point link's server when it is up, else the automation link's, else the invalid address.
    IPAddressAndPort GetServerAddress() const;
    bool IsServerReachedOverWiFi() const;

    void DispatchCallbacks(uint32_t eventBits) override;

    // --- the gateways' transmitter --------------------------------------------------------------------------------

    /// Queues the message for the connection thread; one for the automation link travels wrapped in a 'ccce'.
    [[nodiscard]] status_t SendMessage(const MessageRef& message, uint64_t link) override;
    bool IsReadyForOutput(uint64_t) const override { return true; }
    void RequestGeneratorCallback(uint64_t link) override;

    // --- the connection thread's side -----------------------------------------------------------------------------

    /// Appends a message from a link to its inbound queue; the first one into empty queues asks for a dispatch.
    void AppendInbound(bool automationLink, const MessageRef& message);

    /// The next message of the dispatch thread without waiting; -1 when there is none.
    int32_t TakeOwnerMessage(MessageRef& message) { return TakeNextMessageFromOwner(message); }

    // --- metering -------------------------------------------------------------------------------------------------

    /// Hears System Meter Geometry and System Meter Fault; a change is acted on at the next link-change dispatch.
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    /// A metering socket of this module for one stream of `geometry`, delivering to `receiver`.
    MulticastUDPSocketObjectRef CreateMulticastUDPSocketObject(IUDPPacketReceiver* receiver,
                                                               const MeterGeometry& geometry,
                                                               uint8_t meterStream) override;

    const MeterGeometry& GetMeterGeometry() const { return mMeterGeometry; }
    bool IsMeterFault() const { return mMeterFault; }

    /// Asks for the 50-millisecond system-time pulse.
    void RequestSystemTimePulse();

    const String& GetSystemName() const;
    const IPAddressAndPort& GetConfiguredServer() const;
    uint32_t GetSystemKey() const;

protected:
    void InternalThreadEntry() override;

private:
    void DispatchIncomingMessages(Queue<MessageRef>& messages, INetworkReceiver& receiver, LinkAddress& link);
    void SetLinkState(const LinkAddress& newLink, LinkAddress& link, INetworkReceiver& receiver);
    void UpdateMeterGeometry();
    void SubscribeToMeterPoints();
    void DropInbound();

    CoreConnectionModule& mOwner;

    // The automation chain: basic over reducer over network; the control-point chain: basic over network.
    Ref<CompleteAutomationUpdateGateway> mAutomation;
    Ref<CompleteControlPointValueUpdateGateway> mControlPoints;

    LinkAddress mAutomationLink;
    LinkAddress mControlPointLink;

    bool mMeterFault = false;
    uint32_t mFallbackFlags = 0;
    MeterGeometry mMeterGeometry;

    Mutex mInboundLock;
    Queue<MessageRef> mAutomationInbound;   ///< under mInboundLock
    Queue<MessageRef> mControlPointInbound; ///< under mInboundLock
    Queue<MessageRef> mAutomationWorking;
    Queue<MessageRef> mControlPointWorking;
};

} // namespace zentcommon
