/*
 * Runs one session's connection through its life: connect, come up, be lost, connect again. Loss
 * arrives through DisconnectSession, goes to the server and returns in HandleConnectionLoss, where
 * ClientConnectionClosed either ends the session or sets mReconnectTime. Pulse later acts on that
 * time by calling Reconnect, which puts a new data I/O under the gateway and may leave a connect
 * pending until mAsyncConnectDeadline. Both times feed GetPulseTime, so the methods that change
 * them also call InvalidatePulseTime.
 */
#include "ostrum/server/AbstractReflectSession.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/io/MessageIOGateway.h"
#include "ostrum/io/TCPSocketDataIO.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/server/SetupSystem.h"
#include "ostrum/text/FormatText.h"

#include <new>

namespace ostrum
{

namespace
{

/// The process-wide session numbering, guarded by the set-up mutex.
uint32_t TakeNextSessionID()
{
    static uint32_t sNextSessionID = 0;

    Mutex* const setupMutex = GetSetupMutex();
    OSTRUM_ASSERT(setupMutex != nullptr,
                  "Please instantiate a CompleteSetupSystem object on the stack before creating any session or "
                  "session-factory objects (at beginning of main() is preferred)\n");
    // The lock covers the read and the increment together, so two threads cannot take the same
    // number. The count wraps to 0 after 4294967295.
    const MutexGuard guard(*setupMutex);
    return sNextSessionID++;
}

/// A delay from now; a delay too long to reach is never.
uint64_t AddDelay(uint64_t now, uint64_t delay)
{
    return SaturatingAdd(now, delay);
}

String DecimalText(uint32_t value)
{
    // The largest value, 4294967295, takes 10 digits and a terminator, so 11 of the 16 characters.
    char text[16];
    FormatText(text, "%u", static_cast<unsigned>(value));
    return String(text);
}

const DataIORef& NullDataIO()
{
    // Static, because GetDataIO returns a reference that has to outlive the call even when there
    // is no gateway.
    static const DataIORef sNull;
    return sNull;
}

} // namespace

// mIDText is built from mSessionID, so mSessionID must stay declared ahead of it in the class.
AbstractReflectSession::AbstractReflectSession() : mSessionID(TakeNextSessionID()), mIDText(DecimalText(mSessionID)) {}

void AbstractReflectSession::EndSession()
{
    if (ServerComponentHost* owner = GetOwner())
        owner->AddLameDuckSession(*this);
}

bool AbstractReflectSession::ClientConnectionClosed()
{
    if (mAutoReconnectDelay == kTimeNever)
        return true;

    // Reconnect clears mWasConnected, so only the loss of a connection that had come up is logged;
    // a row of failed attempts stays quiet.
    if (mWasConnected)
    {
        OSTRUM_LOG(LogLevel::Debug, "%s:  Connection severed, will auto-reconnect in %llumS\n",
                   GetSessionDescription().GetCharacters(),
                   static_cast<unsigned long long>(mAutoReconnectDelay / kMicrosPerMilli));
    }
    ScheduleAutoReconnect();
    return false;
}

void AbstractReflectSession::AsyncConnectCompleted()
{
    mWasConnected = true;
    mIsConnected = true;
}

bool AbstractReflectSession::HasBytesToOutput() const
{
    return mGateway && mGateway->HasBytesToOutput();
}

bool AbstractReflectSession::IsReadyForInput() const
{
    return mGateway && mGateway->IsReadyForInput();
}

int32_t AbstractReflectSession::DoInput(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes)
{
    return mGateway ? mGateway->DoInput(receiver, maxBytes) : 0;
}

int32_t AbstractReflectSession::DoOutput(uint32_t maxBytes)
{
    return mGateway ? mGateway->DoOutput(maxBytes) : 0;
}

ConstSocketRef AbstractReflectSession::CreateDefaultSocket()
{
    return ConstSocketRef();
}

DataIORef AbstractReflectSession::CreateDataIO(const ConstSocketRef& socket)
{
    DataIO* const dataIO = new (std::nothrow) TCPSocketDataIO(socket, false);
    if (dataIO == nullptr)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return DataIORef(dataIO);
}

AbstractMessageIOGatewayRef AbstractReflectSession::CreateGateway()
{
    AbstractMessageIOGateway* const gateway = new (std::nothrow) MessageIOGateway(MessageIOGateway::kPlainEncoding);
    if (gateway == nullptr)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return AbstractMessageIOGatewayRef(gateway);
}

status_t AbstractReflectSession::AddOutgoingMessage(const MessageRef& message)
{
    (void)RequireOwner("Can not call AddOutgoingMessage() while not attached to the server");
    return mGateway ? mGateway->AddOutgoingMessage(message) : kBadObject;
}

String AbstractReflectSession::GenerateHostName(const IPAddress& /*address*/, const String& defaultName) const
{
    return defaultName;
}

const DataIORef& AbstractReflectSession::GetDataIO() const
{
    return mGateway ? mGateway->GetDataIO() : NullDataIO();
}

String AbstractReflectSession::GetSessionDescription()
{
    // A non-zero accepted port marks an incoming connection. With port 0 the text shows the
    // connect destination's port instead.
    const bool accepted = mAcceptedAt.GetPort() != 0;
    const uint16_t port = accepted ? mAcceptedAt.GetPort() : mConnectDestination.GetPort();
    return GetTypeName() + " " + mIDText + (accepted ? " at [" : " to [") + mHostName + ":" + DecimalText(port) + "]";
}

void AbstractReflectSession::SetAutoReconnectDelay(uint64_t delay)
{
    // A reconnect that is already scheduled keeps its time, as the new delay counts from the next
    // ScheduleAutoReconnect. Setting kTimeNever still cancels it, because Pulse checks the delay
    // again.
    mAutoReconnectDelay = delay;
    InvalidatePulseTime(true);
}

void AbstractReflectSession::SetAsyncConnectPending(bool pending)
{
    mConnectingAsync = pending;
    // A connect begun at 5000000 with a time-out of 3000000 gets the deadline 8000000. The default
    // time-out of kTimeNever sets no deadline.
    mAsyncConnectDeadline = pending ? AddDelay(GetRunTimeMicros(), mAsyncConnectTimeout) : kTimeNever;
    InvalidatePulseTime(true);
}

void AbstractReflectSession::ScheduleAutoReconnect()
{
    mReconnectTime = AddDelay(GetRunTimeMicros(), mAutoReconnectDelay);
    InvalidatePulseTime(true);
}

bool AbstractReflectSession::IsHeldForWakeUp() const
{
    const ServerComponentHost* const owner = GetOwner();
    return owner != nullptr && owner->IsHeldForWakeUp(mIDText);
}

uint64_t AbstractReflectSession::GetPulseTime(const PulseCallInfo& /*info*/)
{
    // A held session leaves its reconnect time out; otherwise an overdue reconnect would keep
    // asking for a pulse that Pulse then declines to use. The connect deadline still counts.
    const uint64_t reconnectTime = IsHeldForWakeUp() ? kTimeNever : mReconnectTime;
    return reconnectTime < mAsyncConnectDeadline ? reconnectTime : mAsyncConnectDeadline;
}

void AbstractReflectSession::Pulse(const PulseCallInfo& info)
{
    // The hold is tested here too, since the connect deadline can bring a pulse while a reconnect
    // is overdue. mReconnectTime is then kept, so the reconnect is postponed and not lost.
    if (info.now >= mReconnectTime && !IsHeldForWakeUp())
    {
        // Cleared before the attempt, so one schedule gives one attempt; only a failure below sets
        // a new time.
        mReconnectTime = kTimeNever;
        if (mAutoReconnectDelay == kTimeNever)
            return;

        if (mWasConnected)
            OSTRUM_LOG(LogLevel::Debug, "%s is attempting to auto-reconnect...\n",
                       GetSessionDescription().GetCharacters());
        const status_t status = Reconnect();
        if (status.IsError())
        {
            OSTRUM_LOG(LogLevel::Debug, "%s: Could not auto-reconnect [%s], will try again later...\n",
                       GetSessionDescription().GetCharacters(), status.Describe());
            // The next try comes a full delay after this failure, not after the time the failed
            // try was due.
            ScheduleAutoReconnect();
        }
    }
    else if (mConnectingAsync && info.now >= mAsyncConnectDeadline)
    {
        (void)DisconnectSession();
    }
}

ConstSocketRef AbstractReflectSession::OpenReconnectSocket(bool& connectStarted, bool& connectedNow)
{
    connectStarted = false;
    connectedNow = false;

    const bool outgoing = mReconnectViaTCP && mConnectDestination.GetIPAddress() != InvalidIPAddress;
    if (!outgoing)
        return CreateDefaultSocket();

    ConstSocketRef socket =
        ConnectAsync(mConnectDestination.GetIPAddress(), mConnectDestination.GetPort(), connectedNow);
    if (socket)
    {
        // Exactly one of the two flags is true for a socket from ConnectAsync: the connect is
        // either done already or still under way.
        connectStarted = !connectedNow;
        return socket;
    }

    // The connect could not even start. A socket whose peer is already closed lets the event loop find the loss
    // and take the ordinary reconnect path.
    connectedNow = false;
    ConstSocketRef closedPeer;
    // closedPeer is released on return, which closes the far end. Both flags are false here, so
    // Reconnect reports success without a pending connect, and the retry comes from the loss that
    // follows.
    if (CreateConnectedSocketPair(socket, closedPeer, false).IsError())
        return ConstSocketRef();
    return socket;
}

status_t AbstractReflectSession::Reconnect()
{
    (void)RequireOwner("Can not call Reconnect() while not attached to the server");

    if (mGateway)
    {
        // The old connection is let go before anything new is made. If a later step fails, the
        // gateway is left without a data I/O and the flags below are already cleared.
        mGateway->SetDataIO(DataIORef());
        mGateway->Reset();
    }
    mWasConnected = false;
    mConnectingAsync = false;
    mIsConnected = false;
    mAsyncConnectDeadline = kTimeNever;
    InvalidatePulseTime(true);

    bool connectStarted = false;
    bool connectedNow = false;
    const ConstSocketRef socket = OpenReconnectSocket(connectStarted, connectedNow);
    if (!socket)
        return kIOError;

    const DataIORef dataIO = CreateDataIO(socket);
    if (!dataIO)
        return status_t("CreateDataIO() failed");

    // An existing gateway is kept across reconnects; CreateGateway runs only for a session that
    // has none.
    if (!mGateway)
    {
        mGateway = CreateGateway();
        if (!mGateway)
            return status_t("CreateGateway() failed");
    }
    mGateway->SetDataIO(dataIO);

    if (connectedNow)
    {
        // Set ahead of the virtual call, so that an override finds the connected state in place
        // from its first line.
        mWasConnected = true;
        mIsConnected = true;
        AsyncConnectCompleted();
    }
    else
    {
        mIsConnected = false;
        // Without a started connect this clears the pending flag and the deadline, so no time-out
        // can hit the new socket.
        SetAsyncConnectPending(connectStarted);
    }
    // Tells a HandleConnectionLoss further up the call stack that the connection it was asked
    // about has been replaced.
    mReconnectedMarker = true;
    return kSuccess;
}

bool AbstractReflectSession::DisconnectSession()
{
    return RequireOwner("Can not call DisconnectSession() while not attached to the server").DisconnectSession(*this);
}

bool AbstractReflectSession::HandleConnectionLoss()
{
    SetAsyncConnectPending(false);
    mIsConnected = false;
    // Cleared before the hook runs, so that afterwards it can only mean a Reconnect made from
    // within ClientConnectionClosed.
    mReconnectedMarker = false;

    // These copies keep the old objects alive during the hook, so a new object cannot appear at an
    // old address and pass for the same one below.
    const AbstractMessageIOGatewayRef gateway = mGateway;
    const DataIORef dataIO = GetDataIO();

    if (ClientConnectionClosed())
    {
        // Read afresh, because the hook may have changed the data I/O; an ending session shuts
        // down whatever it holds now.
        if (const DataIORef& current = GetDataIO())
            current->Shutdown();
        return true;
    }
    // If an override of ClientConnectionClosed calls Reconnect at once, the marker is true and the
    // shutdown is skipped. The marker also covers a CreateDataIO that hands back the same object,
    // which the comparisons would miss.
    const bool replaced = mReconnectedMarker || mGateway != gateway || GetDataIO() != dataIO;
    if (dataIO && !replaced)
        dataIO->Shutdown();
    return false;
}

} // namespace ostrum
