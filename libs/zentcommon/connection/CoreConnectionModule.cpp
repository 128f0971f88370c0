/*
 * Connects the control-point and automation gateways to a server through a connection thread. That
 * thread runs a ReflectServer and queues what arrives, one queue per link, under a lock; the
 * dispatch thread swaps the queues out and feeds them to the gateways. Outgoing messages take the
 * opposite way, as messages to the internal thread. Connects and disconnects travel in the same
 * queues as data, and a change of link, meter geometry or meter fault sets one event bit, upon
 * which the metering setup is worked out anew. The module itself is a thin shell that owns the
 * implementation and tracks whether it was started.
 */
#include "zentcommon/connection/CoreConnectionModule.h"

#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/net/NetworkInterfaces.h"
#include "ostrum/server/ReflectServer.h"
#include "zentcommon/connection/CoreConnectionImplementation.h"
#include "zentcommon/connection/CoreConnectionMeteringSocketObject.h"
#include "zentcommon/connection/CoreConnectionSessions.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"
#include "zentcommon/settings/CoreSettings.h"

#include <new>
#include <utility>

namespace zentcommon
{

// ---------------------------------------------------------------------------------------------------------------------
// The module

CoreConnectionModule::CoreConnectionModule(ICallbackMechanism* mechanism, const IPAddress& serverAddress,
                                           uint32_t systemKey)
    : ICallbackSubscriber(mechanism),
      mServerAddress(serverAddress, 0),
      mSystemKey(systemKey),
      mImplementation(std::make_unique<CoreConnectionImplementation>(*this, mechanism))
{
}

// Here the server is given by name: the address stays default-constructed and the system key is 0.
// The implementation reads name, address and key back through its owner.
CoreConnectionModule::CoreConnectionModule(ICallbackMechanism* mechanism, const String& systemName)
    : ICallbackSubscriber(mechanism),
      mSystemName(systemName),
      mSystemKey(0),
      mImplementation(std::make_unique<CoreConnectionImplementation>(*this, mechanism))
{
}

CoreConnectionModule::~CoreConnectionModule()
{
    // Reset by hand while the module is still whole, because the connection thread calls back into
    // it through mOwner until the implementation's destructor has joined that thread.
    mImplementation.reset();
}

status_t CoreConnectionModule::Start()
{
    if (mStarted)
        return kSuccess;
    // Clears what an earlier run left behind before a new thread starts. If the start fails,
    // mStarted stays false and Start can be called again.
    mImplementation->ShutdownLinks();
    const status_t status = mImplementation->StartInternalThread();
    mStarted = status.IsSuccess();
    return status;
}

void CoreConnectionModule::Stop()
{
    if (!mStarted)
        return;
    // The thread ends and both links go down, but the gateways and their subscriptions stay, so a
    // later Start continues with the same ones.
    mImplementation->ShutdownLinks();
    mStarted = false;
}

IAutomationUpdateGateway* CoreConnectionModule::GetAutomationGateway() const
{
    return &mImplementation->GetAutomationGateway();
}

IControlPointValueUpdateGateway* CoreConnectionModule::GetMixerGateway() const
{
    return &mImplementation->GetControlPointGateway();
}

bool CoreConnectionModule::IsControlPointLinkConnected() const
{
    return mImplementation->GetControlPointLink().IsUp();
}

bool CoreConnectionModule::IsAutomationLinkConnected() const
{
    return mImplementation->GetAutomationLink().IsUp();
}

IPAddressAndPort CoreConnectionModule::GetConnectedServerAddress() const
{
    // This is the server of a link that is up, not the configured address, whose port is 0.
    return mImplementation->GetServerAddress();
}

bool CoreConnectionModule::IsServerReachedOverWiFi() const
{
    return mImplementation->IsServerReachedOverWiFi();
}

void CoreConnectionModule::DispatchCallbacks(uint32_t eventBits)
{
    // Bits that the connection thread requests through mOwner come in here. The implementation
    // also requests bits on itself, and those reach the same method without passing through the
    // module.
    mImplementation->DispatchCallbacks(eventBits);
}

// ---------------------------------------------------------------------------------------------------------------------
// The implementation: construction and teardown

namespace
{

/// The most addresses that one control-point request names.
constexpr uint32_t kAddressesPerMessage = 200;

bool IsWiFiClockPrerollDisabled()
{
    // Read at the first call and kept for the life of the process, so all modules share one
    // answer.
    static const bool disabled = IsSettingFlagSet(String("disable_wifi_clock_preroll"));
    return disabled;
}

bool IsSystemTimePulseDisabled()
{
    static const bool disabled = IsSettingFlagSet(String("disable_system_time_pulse"));
    return disabled;
}

/// Meters fall back to the control-point link on a meter fault, and over Wi-Fi unless that is switched off.
constexpr uint32_t kFallBackOnMeterFault = 0x1;
constexpr uint32_t kFallBackOnWiFi = 0x2;

const ControlPointAddress kMeterGeometryAddress{KeywordToken("System"), KeywordToken("Meter"),
                                                KeywordToken("Geometry")};
const ControlPointAddress kMeterFaultAddress{KeywordToken("System"), KeywordToken("Meter"), KeywordToken("Fault")};

/// The link word of a server reached on `port` of a link: the system index that the port shows, in bits 16 to 23.
uint32_t LinkWordForPort(uint16_t port)
{
    // Port base + 38200 gives 200 / 100 = 2 and the word 0x20000; the division drops the
    // remainder, so base + 38299 gives the same. The signed arithmetic lets a lower port go
    // negative, of which the cast keeps the low byte: base + 37800 gives -2, stored as 0xFE0000.
    const int32_t steps = (int32_t(port) - int32_t(GetPortBase()) - 38000) / 100;
    return uint32_t(uint8_t(steps)) << 16;
}

} // namespace

// mControlPoints is built with a pointer to mAutomation, so mAutomation has to be declared before
// it in the class: members are initialised in the order of their declaration, not of this list.
// Each gateway also gets its link constant, by which SendMessage tells the two apart.
CoreConnectionImplementation::CoreConnectionImplementation(CoreConnectionModule& owner, ICallbackMechanism* mechanism)
    : Thread(mechanism, true),
      mOwner(owner),
      mAutomation(new CompleteAutomationUpdateGateway(nullptr, false, true, this, kAutomationLink)),
      mControlPoints(new CompleteControlPointValueUpdateGateway(nullptr, mAutomation.GetItemPointer(), this,
                                                                kControlPointLink, kAddressesPerMessage))
{
    mFallbackFlags = kFallBackOnMeterFault;
    if (!IsSettingFlagSet(String("disable_fallback_to_tcp_for_wifi")))
        mFallbackFlags |= kFallBackOnWiFi;
    mAutomation->RegisterSubscriber(static_cast<IAutomationSubscriber*>(this));
    mControlPoints->RegisterSubscriber(static_cast<IControlPointValueSubscriber*>(this), false);
    SubscribeToMeterPoints();
}

void CoreConnectionImplementation::SubscribeToMeterPoints()
{
    // One subscription covers both addresses, and the values arrive in ControlPointValueUpdated. A
    // failure is just logged; the connection then works on without a meter geometry.
    ListAddressSet points;
    if (!points.GetAddresses().Append(kMeterFaultAddress) || !points.GetAddresses().Append(kMeterGeometryAddress))
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    if (const status_t status =
            mControlPoints->AddMixerSubscription(points, static_cast<IControlPointValueSubscriber*>(this));
        status.IsError())
        OSTRUM_LOG(LogLevel::Error, "CoreConnectionImplementation:  Couldn't subscribe to meter geometry! [%s]\n",
                   status.Describe());
}

CoreConnectionImplementation::~CoreConnectionImplementation()
{
    // The order matters: the thread is joined and the links are reported down while the gateways
    // still have their subscribers. mControlPoints is released before mAutomation because it was
    // given a plain pointer to it.
    ShutdownLinks();
    mAutomation->DetachAllSubscribers();
    mControlPoints->DetachAllSubscribers();
    mControlPoints = nullptr;
    mAutomation = nullptr;
    // A meter gateway shared with other modules must neither use this provider nor keep its sockets.
    WithdrawUDPMulticastSocketProvider(this);
}

void CoreConnectionImplementation::ShutdownLinks()
{
    (void)ShutdownInternalThread(true);
    // What the thread queued just before it ended must not reach the gateways of a stopped module.
    DropInbound();
    // An empty LinkAddress is a link that is down, so a gateway hears LinkDisconnected if its link
    // was up and nothing if it was down already. That makes repeated calls from Start, Stop and
    // the destructor harmless.
    SetLinkState(LinkAddress(), mAutomationLink, *mAutomation);
    SetLinkState(LinkAddress(), mControlPointLink, *mControlPoints);
}

void CoreConnectionImplementation::DropInbound()
{
    Queue<MessageRef> automation;
    Queue<MessageRef> controlPoints;
    {
        // Swapping into local queues means that the messages are released after the lock has been
        // let go.
        const MutexGuard guard(mInboundLock);
        automation.SwapContents(mAutomationInbound);
        controlPoints.SwapContents(mControlPointInbound);
    }
    // If a receiver stops the module from within DispatchIncomingMessages, this also ends that
    // loop, whose next RemoveFirst finds nothing.
    mAutomationWorking.Clear();
    mControlPointWorking.Clear();
}

const String& CoreConnectionImplementation::GetSystemName() const
{
    return mOwner.GetSystemName();
}

const IPAddressAndPort& CoreConnectionImplementation::GetConfiguredServer() const
{
    return mOwner.GetServerAddress();
}

uint32_t CoreConnectionImplementation::GetSystemKey() const
{
    return mOwner.GetSystemKey();
}

// ---------------------------------------------------------------------------------------------------------------------
// Dispatch thread

status_t CoreConnectionImplementation::SendMessage(const MessageRef& message, uint64_t link)
{
    if (link == kControlPointLink)
        return SendMessageToInternalThread(message);
    // Automation messages travel inside a wrapper and control-point messages as they are, which
    // lets the other end tell the two links apart. Success means that the message was queued for
    // the thread, not that it was sent.
    MessageRef wrapper = ObtainMessage(kWrappedMessageWhat);
    if (!wrapper || wrapper->AddMessage(String(kWrappedMessageField), message).IsError())
        return kOutOfMemory;
    return SendMessageToInternalThread(wrapper);
}

void CoreConnectionImplementation::RequestGeneratorCallback(uint64_t)
{
    // Sets a bit and returns, so the output is generated later from DispatchCallbacks and not
    // inside the gateway's own call.
    RequestCallbackInDispatchThread(kGenerateOutputBit, 0);
}

void CoreConnectionImplementation::DispatchCallbacks(uint32_t eventBits)
{
    if ((eventBits & kGenerateOutputBit) != 0 && mControlPoints->HasOutputToGenerate())
        mControlPoints->GenerateOutput();
    if ((eventBits & kInboundMessagesBit) != 0)
    {
        {
            // Both queues are taken under one lock because AppendInbound asks for a dispatch when
            // both are empty. The working queues were drained last time; anything left in them
            // would be swapped back into the inbound queues and suppress that request.
            const MutexGuard guard(mInboundLock);
            mControlPointWorking.SwapContents(mControlPointInbound);
            mAutomationWorking.SwapContents(mAutomationInbound);
        }
        // Control-point messages go first, so order is kept within a link but not between the two.
        DispatchIncomingMessages(mControlPointWorking, *mControlPoints, mControlPointLink);
        DispatchIncomingMessages(mAutomationWorking, *mAutomation, mAutomationLink);
    }
    if ((eventBits & kSystemTimePulseBit) != 0)
        mControlPoints->PublishSystemTimePulse();
    if ((eventBits & kLinkChangedBit) != 0)
        UpdateMeterGeometry();
}

void CoreConnectionImplementation::DispatchIncomingMessages(Queue<MessageRef>& messages, INetworkReceiver& receiver,
                                                            LinkAddress& link)
{
    if (messages.IsEmpty())
        return;
    receiver.BeginMessageBatch();
    MessageRef message;
    while (messages.RemoveFirst(message).IsSuccess())
    {
        if (!message)
            continue;
        // The connect and disconnect markers are handled in their place in the queue, so a gateway
        // sees a link change between the messages that came before and after it.
        if (message->what == kLinkConnectedWhat)
        {
            const void* data = nullptr;
            uint32_t size = 0;
            IPAddressAndPort server;
            // Without a readable address the marker is skipped and the link keeps its state.
            if (message->FindFieldData(String(kDestinationField), IPAddressAndPort::kTypeCode, 0, data, size)
                    .IsError() ||
                server.Unflatten(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size)).IsError())
            {
                OSTRUM_LOG(LogLevel::Critical, "CONNECTION_COMMAND_CONNECTED:  No CCS_NAME_DEST field found!\n");
                continue;
            }
            SetLinkState(LinkAddress{server, LinkWordForPort(server.GetPort())}, link, receiver);
        }
        else if (message->what == kLinkDisconnectedWhat)
        {
            if (link == LinkAddress())
                continue;
            if (link.IsUp())
                receiver.LinkDisconnected();
            link = LinkAddress();
            RequestCallbackInDispatchThread(kLinkChangedBit, 0);
        }
        else
        {
            (void)receiver.MessageReceived(message);
        }
    }
    receiver.EndMessageBatch();
}

void CoreConnectionImplementation::SetLinkState(const LinkAddress& newLink, LinkAddress& link,
                                                INetworkReceiver& receiver)
{
    if (newLink == link)
        return;
    // LinkDisconnected is called while `link` still holds the old address, and LinkConnected once
    // it holds the new one, so code that reads the link during either call finds the matching
    // server. Moving from one server straight to another produces both calls.
    if (link.IsUp())
        receiver.LinkDisconnected();
    link = newLink;
    if (link.IsUp())
        receiver.LinkConnected();
    RequestCallbackInDispatchThread(kLinkChangedBit, 0);
}

// --- metering ------------------------------------------------------------------------------------------------------

void CoreConnectionImplementation::ControlPointValueUpdated(const ControlPointAddress& address,
                                                            const ControlPointValue& value)
{
    if (address == kMeterGeometryAddress)
    {
        // A value that carries no message leaves this geometry at its default, which then replaces
        // the stored one.
        MeterGeometry geometry;
        if (const ConstRef<Message> archive = value.GetMessage())
            (void)geometry.SetFromArchive(*archive);
        if (geometry == mMeterGeometry)
            return;
        mMeterGeometry = geometry;
    }
    else if (address == kMeterFaultAddress)
        mMeterFault = value.GetBool(false);
    else
        return;
    // No link has changed here, but this bit is what leads to UpdateMeterGeometry, and the update
    // runs later instead of inside the gateway's callback.
    RequestCallbackInDispatchThread(kLinkChangedBit, 0);
}

void CoreConnectionImplementation::UpdateMeterGeometry()
{
    const bool wiFi = IsServerReachedOverWiFi();
    // With flags 0x3 and no fault, Wi-Fi alone gives true; with flags 0x1 it gives false and just
    // a fault counts.
    const bool fallBack = ((mFallbackFlags & kFallBackOnMeterFault) != 0 && mMeterFault) ||
                          ((mFallbackFlags & kFallBackOnWiFi) != 0 && wiFi);
    // On Wi-Fi the processor's clock arrives unevenly, so the gateway keeps the system time subscribed ahead of use.
    if (!IsWiFiClockPrerollDisabled())
        mControlPoints->SetClockWatcherEnabled(wiFi);
    static const Immortal<MeterGeometry> noGeometry;
    // Metering needs both links. While either is down the gateway gets an empty geometry, but
    // mMeterGeometry is kept, so it applies again after a reconnect without a new value.
    const bool linksUp = mAutomationLink.IsUp() && mControlPointLink.IsUp();
    const MeterGeometry geometry = linksUp ? mMeterGeometry : *noGeometry;
    mControlPoints->SetMeterGeometry(geometry, fallBack, this);
}

MulticastUDPSocketObjectRef CoreConnectionImplementation::CreateMulticastUDPSocketObject(IUDPPacketReceiver* receiver,
                                                                                         const MeterGeometry& geometry,
                                                                                         uint8_t meterStream)
{
    // Passes on this connection's own callback mechanism, so meter packets are delivered through
    // the same one as the gateway's messages.
    return CreateMeteringSocketObject(GetCallbackMechanism(), receiver, geometry, meterStream);
}

IPAddressAndPort CoreConnectionImplementation::GetServerAddress() const
{
    // The control-point link takes precedence; with both links down the result is a default
    // address.
    if (mControlPointLink.IsUp())
        return mControlPointLink.server;
    if (mAutomationLink.IsUp())
        return mAutomationLink.server;
    return IPAddressAndPort();
}

bool CoreConnectionImplementation::IsServerReachedOverWiFi() const
{
    // Compares the interface index in the server's address with those of the local interfaces,
    // listed anew at each call; the first match decides. No server, a failed listing or no match
    // counts as not Wi-Fi, and so causes no fallback.
    const IPAddress server = GetServerAddress().GetIPAddress();
    if (!server.IsValid() || server.GetInterfaceIndex() == UINT32_MAX)
        return false;
    Queue<NetworkInterfaceInfo> interfaces;
    if (ListNetworkInterfaces(interfaces).IsError())
        return false;
    for (uint32_t i = 0; i < interfaces.GetNumItems(); ++i)
        if (const NetworkInterfaceInfo& info = interfaces[i];
            info.GetLocalAddress().GetInterfaceIndex() == server.GetInterfaceIndex())
            return info.GetNetworkInterfaceType() == uint32_t(NetworkInterfaceType::kWiFi);
    return false;
}

// ---------------------------------------------------------------------------------------------------------------------
// Connection thread

void CoreConnectionImplementation::AppendInbound(bool automationLink, const MessageRef& message)
{
    bool wasEmpty = false;
    bool appended = false;
    {
        const MutexGuard guard(mInboundLock);
        // Looks at both queues because one dispatch empties both. A control-point message into
        // empty queues asks for a dispatch; an automation message that follows before it runs does
        // not. A message that could not be appended is lost and asks for nothing.
        wasEmpty = mAutomationInbound.IsEmpty() && mControlPointInbound.IsEmpty();
        appended = (automationLink ? mAutomationInbound : mControlPointInbound).Append(message) != nullptr;
    }
    if (appended && wasEmpty)
        mOwner.RequestDispatch(kInboundMessagesBit);
}

void CoreConnectionImplementation::RequestSystemTimePulse()
{
    mOwner.RequestDispatch(kSystemTimePulseBit);
}

void CoreConnectionImplementation::InternalThreadEntry()
{
    ReflectServer server;
    // Declared after the server, so it is destroyed before it, on the early return below as well.
    const ScopedServerCleanup cleanup(server);
    const Ref<CoreConnectionManagerSession> manager(
        new (std::nothrow) CoreConnectionManagerSession(*this, !IsSystemTimePulseDisabled()));
    // The manager session is given the thread's wakeup socket, so the server loop notices what the
    // owner sends to this thread. A failed allocation takes the same error path as a refused
    // session, and the thread then ends.
    const status_t status = manager ? server.AddNewSession(manager, GetInternalThreadWakeupSocket()) : kOutOfMemory;
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Error, "CoreConnectionServer:  Couldn't add CoreConnectionManagerSession! [%s]\n",
                   status.Describe());
        return;
    }
    (void)server.ServerProcessLoop();
}

} // namespace zentcommon
