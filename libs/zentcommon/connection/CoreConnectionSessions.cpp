#include "zentcommon/connection/CoreConnectionSessions.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Log.h"
#include "ostrum/io/SignalMessageIOGateway.h"
#include "zentcommon/connection/CoreConnectionImplementation.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"
#include "zentcommon/connection/PingCheckerSession.h"
#include "zentcommon/connection/ServiceDiscoveryDataIO.h"
#include "zentcommon/settings/CoreSettings.h"

#include <algorithm>
#include <array>
#include <new>

namespace zentcommon
{

namespace
{

constexpr uint32_t kKeepAliveWhat = FourCC("!Pc9");
constexpr uint32_t kKeepAliveAnswerWhat = FourCC("!Pr5");
constexpr const char* kKeepAliveField = "ccs_kip";

uint16_t ShiftedPort(uint16_t basePort, uint8_t index)
{
    return uint16_t(basePort + GetPortBase() + 100 * uint32_t(index));
}

bool IsKeepAliveAnswer(const Message& message)
{
    bool keepAlive = false;
    return message.what == kKeepAliveAnswerWhat &&
           message.FindBool(String(kKeepAliveField), 0, keepAlive).IsSuccess() && keepAlive;
}

} // namespace

uint16_t GetLinkPort(uint16_t basePort, uint32_t systemKey)
{
    return ShiftedPort(basePort, GetTCPSystemIndex(systemKey));
}

uint16_t GetPingPort(uint32_t systemKey)
{
    return ShiftedPort(kPingCheckPort, GetUDPSystemIndex(systemKey));
}

// ---------------------------------------------------------------------------------------------------------------------
// The manager session

CoreConnectionManagerSession::CoreConnectionManagerSession(CoreConnectionImplementation& implementation,
                                                           bool systemTimePulse)
    : mImplementation(implementation), mNextPulseTime(systemTimePulse ? GetRunTimeMicros() : kTimeNever)
{
}

status_t CoreConnectionManagerSession::AttachedToServer()
{
    OSTRUM_RETURN_ON_ERROR(AbstractReflectSession::AttachedToServer());
    const String& name = mImplementation.GetSystemName();
    const IPAddress address = mImplementation.GetConfiguredServer().GetIPAddress();
    const uint32_t key = mImplementation.GetSystemKey();

    mControlPointLink.SetRef(new (std::nothrow) CoreConnectionSession(name, address, key, kControlPointLinkPort, this));
    OSTRUM_RETURN_ON_ERROR(AddLinkSession(mControlPointLink));
    mAutomationLink.SetRef(new (std::nothrow) CoreConnectionSession(name, address, key, kAutomationLinkPort, this));
    return AddLinkSession(mAutomationLink);
}

status_t CoreConnectionManagerSession::AddLinkSession(const Ref<CoreConnectionSession>& session)
{
    if (!session)
        return kOutOfMemory;
    if (session->IsFoundByName())
        return AddNewSession(session, ConstSocketRef());
    return AddNewConnectSession(session, session->GetServerAddress(),
                                GetLinkPort(session->GetBasePort(), session->GetSystemKey()), kTimeNever, kTimeNever);
}

void CoreConnectionManagerSession::AboutToDetachFromServer()
{
    if (mAutomationLink)
        mAutomationLink->EndSession();
    if (mControlPointLink)
        mControlPointLink->EndSession();
    AbstractReflectSession::AboutToDetachFromServer();
}

AbstractMessageIOGatewayRef CoreConnectionManagerSession::CreateGateway()
{
    return AbstractMessageIOGatewayRef(new (std::nothrow) SignalMessageIOGateway());
}

void CoreConnectionManagerSession::ReceiveMessageFromSession(ServerComponent& from, const MessageRef& message, void*)
{
    const bool automationLink = mAutomationLink && &from == mAutomationLink.GetItemPointer();
    mImplementation.AppendInbound(automationLink, message);
}

void CoreConnectionManagerSession::MessageReceivedFromGateway(const MessageRef&, void*)
{
    MessageRef message;
    while (mImplementation.TakeOwnerMessage(message) >= 0)
    {
        if (!message)
        {
            EndServer();
            return;
        }
        if (message->what == kWrappedMessageWhat)
        {
            MessageRef inner;
            if (mAutomationLink && message->FindMessage(String(kWrappedMessageField), 0, inner).IsSuccess() && inner)
                mAutomationLink->ReceiveMessageFromSession(*this, inner, nullptr);
        }
        else if (mControlPointLink)
        {
            mControlPointLink->ReceiveMessageFromSession(*this, message, nullptr);
        }
    }
}

uint64_t CoreConnectionManagerSession::GetPulseTime(const PulseCallInfo& info)
{
    return std::min(mNextPulseTime, AbstractReflectSession::GetPulseTime(info));
}

void CoreConnectionManagerSession::Pulse(const PulseCallInfo& info)
{
    AbstractReflectSession::Pulse(info);
    if (info.now < mNextPulseTime)
        return;
    mNextPulseTime = info.now + kSystemTimePulseMicros;
    mImplementation.RequestSystemTimePulse();
}

// ---------------------------------------------------------------------------------------------------------------------
// The link session

CoreConnectionSession::CoreConnectionSession(const String& systemName, const IPAddress& serverAddress,
                                             uint32_t systemKey, uint16_t basePort,
                                             CoreConnectionManagerSession* manager)
    : mSystemName(systemName),
      mServerAddress(serverAddress),
      mSystemKey(systemKey),
      mBasePort(basePort),
      mManager(manager),
      mKeepAlive(ObtainMessage(kKeepAliveWhat))
{
    if (mKeepAlive && mKeepAlive->AddBool(String(kKeepAliveField), true).IsError())
        mKeepAlive = nullptr;
    SetAutoReconnectDelay(kReconnectDelayMicros);
    InvalidatePulseTime();
}

CoreConnectionSession::~CoreConnectionSession() = default;

void CoreConnectionSession::ReceiveMessageFromSession(ServerComponent&, const MessageRef& message, void*)
{
    if (IsAttached())
        (void)AddOutgoingMessage(message);
}

void CoreConnectionSession::EndSession()
{
    AbstractReflectSession::EndSession();
    SetPingCheckerActive(false);
    mManager = nullptr;
    mNextKeepAliveTime = kTimeNever;
    mPingCheckDeadline = kTimeNever;
    InvalidatePulseTime();
}

bool CoreConnectionSession::ClientConnectionClosed()
{
    const bool ending = AbstractReflectSession::ClientConnectionClosed();
    if (mManager != nullptr)
    {
        const MessageRef disconnected = ObtainMessage(kLinkDisconnectedWhat);
        if (disconnected)
            mManager->ReceiveMessageFromSession(*this, disconnected, nullptr);
        else
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    SetPingCheckerActive(false);
    return ending;
}

void CoreConnectionSession::AsyncConnectCompleted()
{
    AbstractReflectSession::AsyncConnectCompleted();
    SetPingCheckerActive(false);

    mPortKey = 0;
    if (const auto* search = dynamic_cast<const ServiceDiscoveryDataIO*>(GetDataIO().GetItemPointer()))
    {
        int32_t portKey = 0;
        if (const MessageRef& answer = search->GetAnswer())
            mPortKey = answer->FindInt32(String("portkey"), 0, portKey).IsSuccess() ? uint32_t(portKey) : UINT32_MAX;
    }

    if (mManager == nullptr)
        return;
    std::array<uint8_t, IPAddressAndPort::kFlattenedSize> destination{};
    GetConnectDestination().Flatten(destination);
    const MessageRef connected = ObtainMessage(kLinkConnectedWhat);
    if (!connected || connected
                          ->AddData(String(kDestinationField), IPAddressAndPort::kTypeCode, destination.data(),
                                    uint32_t(destination.size()))
                          .IsError())
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    mManager->ReceiveMessageFromSession(*this, connected, nullptr);
}

int32_t CoreConnectionSession::DoInput(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes)
{
    const int32_t bytes = AbstractReflectSession::DoInput(receiver, maxBytes);
    if (bytes > 0)
        SetPingCheckerActive(false); // any byte proves the link alive
    return bytes;
}

ConstSocketRef CoreConnectionSession::CreateDefaultSocket()
{
    return IsFoundByName() ? GetNullSocket() : AbstractReflectSession::CreateDefaultSocket();
}

DataIORef CoreConnectionSession::CreateDataIO(const ConstSocketRef& socket)
{
    if (!IsFoundByName())
        return AbstractReflectSession::CreateDataIO(socket);
    return DataIORef(new (std::nothrow) ServiceDiscoveryDataIO(mSystemName, mBasePort, this));
}

void CoreConnectionSession::MessageReceivedFromGateway(const MessageRef& message, void*)
{
    if (mManager == nullptr || !message || IsKeepAliveAnswer(*message))
        return;
    // Link messages only ever come from this side; from the wire they could mark the link down or forge its server.
    if (message->what == kLinkConnectedWhat || message->what == kLinkDisconnectedWhat)
        return;
    mManager->ReceiveMessageFromSession(*this, message, nullptr);
}

uint64_t CoreConnectionSession::GetPulseTime(const PulseCallInfo& info)
{
    return std::min({mNextKeepAliveTime, mPingCheckDeadline, AbstractReflectSession::GetPulseTime(info)});
}

void CoreConnectionSession::Pulse(const PulseCallInfo& info)
{
    AbstractReflectSession::Pulse(info);
    if (info.now >= info.scheduledTime && info.now - info.scheduledTime >= kNappingMicros)
    {
        OSTRUM_LOG(LogLevel::Debug, "CoreConnectSession %p:  app-napping detected; holding off on pings for now.\n",
                   static_cast<void*>(this));
        SetPingCheckerActive(false);
        return;
    }
    if (info.now >= mNextKeepAliveTime)
    {
        if (mPingChecker)
        {
            mNextKeepAliveTime = kTimeNever;
        }
        else
        {
            if (mKeepAlive && IsAttached())
                (void)AddOutgoingMessage(mKeepAlive);
            mNextKeepAliveTime = info.now + kKeepAliveMicros;
        }
    }
    if (info.now >= mPingCheckDeadline)
        SetPingCheckerActive(IsConnected());
}

void CoreConnectionSession::SetPingCheckerActive(bool active)
{
    active = active && IsFoundByName() && IsAttached();
    if (active != bool(mPingChecker))
    {
        OSTRUM_LOG(LogLevel::Debug, "CoreConnectionSession %p:  %s ping-checker to server at %s\n",
                   static_cast<void*>(this), active ? "Activating" : "Deactivating",
                   GetConnectDestination().ToString().GetCharacters());
        if (active)
            StartPingChecker();
        else
            StopPingChecker();
        InvalidatePulseTime();
    }

    const uint64_t now = GetRunTimeMicros();
    if (!mPingChecker && IsConnected())
    {
        mPingCheckDeadline = now + kPingCheckAfterMicros;
        mNextKeepAliveTime = now + kKeepAliveMicros;
    }
    else
    {
        mPingCheckDeadline = kTimeNever;
        mNextKeepAliveTime = kTimeNever;
    }
    InvalidatePulseTime();
}

void CoreConnectionSession::StartPingChecker()
{
    const IPAddressAndPort server(GetConnectDestination().GetIPAddress(), GetPingPort(mPortKey));
    Ref<PingCheckerSession> checker(new (std::nothrow) PingCheckerSession(*this, server, GetRunTimeMicros()));
    if (!checker)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    mPingChecker = checker;
    const status_t status = AddNewSession(checker, ConstSocketRef());
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Error, "CoreConnectionSession:  Error adding PingCheckerSession! [%s]\n",
                   status.Describe());
        mPingChecker = nullptr;
    }
}

void CoreConnectionSession::StopPingChecker()
{
    const Ref<PingCheckerSession> checker = std::exchange(mPingChecker, Ref<PingCheckerSession>());
    if (checker)
        checker->EndSession();
}

} // namespace zentcommon
