#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/base/Status.h"
#include "ostrum/io/AbstractMessageIOGateway.h"
#include "ostrum/io/DataIO.h"
#include "ostrum/io/GatewayMessageReceiver.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/net/Socket.h"
#include "ostrum/server/ServerComponent.h"
#include "ostrum/text/String.h"

#include <cstdint>

/// One connection hosted by a reflect server. A session owns a message gateway over a data I/O and receives the
/// gateway's Messages as its receiver. It can connect out asynchronously, give up a pending connect after a time-out
/// and, after its connection closed, reconnect by itself after its reconnect delay, from its own pulse.
///
/// The server decides when a session reads, writes, times out and is removed; it calls DoInput, DoOutput,
/// HasBytesToOutput and IsReadyForInput each cycle, AsyncConnectCompleted once a pending connect is up (after
/// SetAsyncConnectPending(false)), and on a lost connection runs its DisconnectSession, which comes back to
/// HandleConnectionLoss here. Subclasses override the creation hooks (socket, data I/O, gateway), the connection hooks,
/// input and output, and implement MessageReceivedFromGateway; their GetPulseTime and Pulse build on this class's.
///
/// Times are microseconds of GetRunTimeMicros; kTimeNever means never or none. A session belongs to its server's
/// thread; only the process-wide session numbering is shared, under the set-up mutex.
namespace ostrum
{

class AbstractReflectSession : public ServerComponent, public AbstractGatewayMessageReceiver
{
public:
    /// Takes the next process-wide session ID (the first one is 0). Fails an assertion when no set-up object exists.
    AbstractReflectSession();
    ~AbstractReflectSession() override = default;

    /// Puts the session into the server's lame-duck table, to be removed at the end of the cycle; nothing when
    /// detached.
    virtual void EndSession();

    /// The connection closed: schedules the reconnect and returns false, or returns true when the session is to end
    /// (no reconnect delay).
    virtual bool ClientConnectionClosed();

    /// The connection came up. Overrides call this version first.
    virtual void AsyncConnectCompleted();

    virtual bool HasBytesToOutput() const;
    virtual bool IsReadyForInput() const;

    /// One input pass of the gateway with `receiver`; the bytes read, negative when the connection failed.
    virtual int32_t DoInput(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes);

    /// One output pass of the gateway; the bytes written, negative when the connection failed.
    virtual int32_t DoOutput(uint32_t maxBytes);

    /// The socket of a session added without one, and of a reconnect without a connect destination. Null here.
    virtual ConstSocketRef CreateDefaultSocket();

    /// A non-blocking TCP data I/O over `socket`; null when memory runs out.
    virtual DataIORef CreateDataIO(const ConstSocketRef& socket);

    /// A stream gateway without compression; null when memory runs out.
    virtual AbstractMessageIOGatewayRef CreateGateway();

    /// Queues the Message on the gateway: "Bad Object" without one. Fails an assertion when detached.
    [[nodiscard]] virtual status_t AddOutgoingMessage(const MessageRef& message);

    /// The peer's name for log lines; `defaultName` here.
    virtual String GenerateHostName(const IPAddress& address, const String& defaultName) const;

    uint64_t GetPulseTime(const PulseCallInfo& info) override;
    void Pulse(const PulseCallInfo& info) override;

    /// Drops the connection (the queued outgoing Messages too) and connects again: out to the connect destination
    /// when there is one and reconnecting by TCP, otherwise over CreateDefaultSocket. A connect that cannot start
    /// yields a socket whose peer is already closed, so that the loss is handled like any other. Fails an assertion
    /// when detached.
    [[nodiscard]] status_t Reconnect();

    /// Has the server handle the loss of the connection; true when the session is ending. Fails an assertion when
    /// detached.
    bool DisconnectSession();

    /// The session's side of the server's DisconnectSession: clears the pending connect and the connected state,
    /// asks ClientConnectionClosed and shuts the data I/O down, unless the session stays and its connection was
    /// replaced meanwhile (Reconnect, a new gateway or data I/O). True when the session is to end.
    bool HandleConnectionLoss();

    /// "<type name> <ID> at [host:port]" for an accepted connection, "... to [host:port]" otherwise.
    String GetSessionDescription();

    /// The gateway's data I/O, or a null reference without a gateway.
    const DataIORef& GetDataIO() const;

    uint32_t GetSessionID() const { return mSessionID; }
    const String& GetSessionIDText() const { return mIDText; }

    const AbstractMessageIOGatewayRef& GetGateway() const { return mGateway; }
    void SetGateway(const AbstractMessageIOGatewayRef& gateway) { mGateway = gateway; }

    const String& GetHostName() const { return mHostName; }
    void SetHostName(const String& hostName) { mHostName = hostName; }

    const IPAddressAndPort& GetAcceptedAt() const { return mAcceptedAt; }
    void SetAcceptedAt(const IPAddressAndPort& acceptedAt) { mAcceptedAt = acceptedAt; }

    const IPAddressAndPort& GetConnectDestination() const { return mConnectDestination; }
    void SetConnectDestination(const IPAddressAndPort& destination) { mConnectDestination = destination; }

    bool IsReconnectViaTCP() const { return mReconnectViaTCP; }
    void SetReconnectViaTCP(bool viaTCP) { mReconnectViaTCP = viaTCP; }

    uint64_t GetAutoReconnectDelay() const { return mAutoReconnectDelay; }
    void SetAutoReconnectDelay(uint64_t delay);

    uint64_t GetAsyncConnectTimeout() const { return mAsyncConnectTimeout; }
    void SetAsyncConnectTimeout(uint64_t timeout) { mAsyncConnectTimeout = timeout; }

    /// Marks a connect as under way (with its deadline from the time-out) or as over.
    void SetAsyncConnectPending(bool pending);

    bool IsConnectingAsync() const { return mConnectingAsync; }
    bool IsConnected() const { return mIsConnected; }
    bool WasConnected() const { return mWasConnected; }
    uint64_t GetReconnectTime() const { return mReconnectTime; }
    uint64_t GetAsyncConnectDeadline() const { return mAsyncConnectDeadline; }

    uint64_t GetOutputStallLimit() const { return mOutputStallLimit; }
    void SetOutputStallLimit(uint64_t limit) { mOutputStallLimit = limit; }

    /// Bookkeeping of the event loop: when output last moved (0 while the stall timer is off), the queue length at
    /// the last growth warning, and this cycle's byte budgets.
    uint64_t GetLastOutputProgressTime() const { return mLastOutputProgressTime; }
    void SetLastOutputProgressTime(uint64_t time) { mLastOutputProgressTime = time; }
    uint32_t GetLastLeakWarningQueueSize() const { return mLastLeakWarningQueueSize; }
    void SetLastLeakWarningQueueSize(uint32_t size) { mLastLeakWarningQueueSize = size; }
    uint32_t GetMaxInputChunk() const { return mMaxInputChunk; }
    void SetMaxInputChunk(uint32_t maxBytes) { mMaxInputChunk = maxBytes; }
    uint32_t GetMaxOutputChunk() const { return mMaxOutputChunk; }
    void SetMaxOutputChunk(uint32_t maxBytes) { mMaxOutputChunk = maxBytes; }

    /// The sockets that the event loop watches for the session in the current cycle. Holding them keeps their
    /// handles from being reused by a socket opened during the cycle, whose readiness would then be misread.
    const ConstSocketRef& GetWatchedReadSocket() const { return mWatchedReadSocket; }
    const ConstSocketRef& GetWatchedWriteSocket() const { return mWatchedWriteSocket; }
    void SetWatchedSockets(const ConstSocketRef& readSocket, const ConstSocketRef& writeSocket)
    {
        mWatchedReadSocket = readSocket;
        mWatchedWriteSocket = writeSocket;
    }

private:
    void ScheduleAutoReconnect();
    bool IsHeldForWakeUp() const;

    /// The socket for Reconnect, and whether a connect is under way on it or done.
    ConstSocketRef OpenReconnectSocket(bool& connectStarted, bool& connectedNow);

    uint32_t mSessionID;
    String mIDText;
    IPAddressAndPort mAcceptedAt;
    bool mConnectingAsync = false;
    bool mIsConnected = false;
    uint64_t mAsyncConnectTimeout = kTimeNever;
    uint64_t mAsyncConnectDeadline = kTimeNever;
    String mHostName;
    IPAddressAndPort mConnectDestination;
    bool mReconnectViaTCP = true;
    AbstractMessageIOGatewayRef mGateway;
    uint64_t mLastOutputProgressTime = 0;
    uint32_t mLastLeakWarningQueueSize = 0;
    uint32_t mMaxInputChunk = UINT32_MAX;
    uint32_t mMaxOutputChunk = UINT32_MAX;
    ConstSocketRef mWatchedReadSocket;
    ConstSocketRef mWatchedWriteSocket;
    uint64_t mOutputStallLimit = kTimeNever;
    bool mReconnectedMarker = false;
    uint64_t mAutoReconnectDelay = kTimeNever;
    uint64_t mReconnectTime = kTimeNever;
    bool mWasConnected = false;
};

using AbstractReflectSessionRef = Ref<AbstractReflectSession>;

} // namespace ostrum
