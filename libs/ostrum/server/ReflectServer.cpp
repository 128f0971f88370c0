/*
 * Runs the event loop and the bookkeeping around it. A cycle registers sockets and collects the
 * earliest deadline, waits, gives the sessions their pulses, input and output, sends what they
 * queued for one another, fires the server's own pulses, and sweeps out the ending ones. Attaching
 * and sweeping share the sessions table and the lame-duck table: a failed or ended session is
 * filed in the second and leaves the first at the sweep. The sleep and wake code shares a flag
 * with the connect functions, and a table of session IDs that says who must be revived on wake.
 * Hooks may change sockets, gateways and tables in mid-pass, so the steps hold their own
 * references and read session state afresh.
 */
#include "ostrum/server/ReflectServer.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/Log.h"
#include "ostrum/io/TCPSocketDataIO.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/platform/Sockets.h"
#include "ostrum/server/SetupSystem.h"

#include <cstdlib>
#include <typeinfo>

namespace ostrum
{
namespace
{

constexpr const char* kDefaultHostName = "_unknown_";
constexpr uint32_t kLameDuckTableSize = 256;
// A chunk is either this or 0; 0 means that the session does not take part in that direction this
// cycle.
constexpr uint32_t kUnlimitedBytes = UINT32_MAX;

uint64_t MakeServerSessionID()
{
    // The unsigned sum may wrap around, which does no harm. A sum of exactly 0 becomes 1, so the
    // ID is never 0.
    const uint64_t sum = static_cast<uint64_t>(std::rand()) + GetWallClockMicros() + GetRunTimeMicros();
    return sum == 0 ? 1 : sum;
}

/// The address in IPv6 notation, or the default name for the invalid address.
String DefaultNameFor(const IPAddress& address)
{
    return address.IsValid() ? address.ToString(false) : String(kDefaultHostName);
}

const ConstSocketRef& ReadSocketOf(const AbstractReflectSession& session)
{
    // A session without a gateway or data I/O yields the null socket, so callers need just one
    // test, HasSocketHandle, for both cases.
    const DataIORef& dataIO = session.GetDataIO();
    return dataIO ? dataIO->GetReadSelectSocket() : GetNullSocket();
}

const ConstSocketRef& WriteSocketOf(const AbstractReflectSession& session)
{
    const DataIORef& dataIO = session.GetDataIO();
    return dataIO ? dataIO->GetWriteSelectSocket() : GetNullSocket();
}

/// Whether `current` is the very socket that was watched for this cycle and the wait marked it.
bool IsWatchedAndSignalled(const SocketMultiplexer& multiplexer, const ConstSocketRef& watched,
                           const ConstSocketRef& current, SocketMultiplexer::EventKind kind)
{
    // Comparing the sockets matters because a pulse or an earlier step of the same pass may have
    // given the session a new one; the readiness of the old socket says nothing about it. The
    // handle test comes first, so two null sockets do not count as a match.
    return HasSocketHandle(watched) && watched == current &&
           multiplexer.IsSocketSignalled(GetSocketHandle(watched), kind);
}

} // namespace

ReflectServer::ReflectServer() : mLameDucks(kLameDuckTableSize), mServerSessionID(MakeServerSessionID()) {}

ReflectServer::~ReflectServer() = default;

status_t ReflectServer::ReadyToRun()
{
    return kSuccess;
}

const char* ReflectServer::GetServerName() const
{
    return "OSTRUM";
}

status_t ReflectServer::ServerProcessLoop()
{
    OSTRUM_LOG(LogLevel::Debug, "This %s server was compiled on %s %s\n", GetServerName(), __DATE__, __TIME__);
    OSTRUM_LOG(LogLevel::Debug, "The server was compiled with OSTRUM version %s.  IPv6 support is %s.\n", "8.41",
               "enabled");
    LogBuildFlags(LogLevel::Debug);
    OSTRUM_LOG(LogLevel::Debug, "This server's session ID is %llu.\n",
               static_cast<unsigned long long>(mServerSessionID));

    // A failure returns before any sweep, so sessions added earlier stay attached until the owner
    // calls Cleanup.
    const status_t readyStatus = ReadyToRun();
    if (readyStatus.IsError())
    {
        OSTRUM_LOG(LogLevel::Critical, "Server:  ReadyToRun() failed [%s], aborting.\n", readyStatus.Describe());
        return readyStatus;
    }
    if (GetHighestLogLevel() >= LogLevel::Debug)
        OSTRUM_LOG(LogLevel::Debug, "Server is not listening on any ports.\n");

    // Sweeping before the first wait removes sessions that ended while they were being added. If
    // EndServer was already called, the loop body does not run at all and the result is still
    // success.
    bool keepGoing = ClearLameDucks().IsSuccess();
    while (keepGoing)
    {
        OnCycleStart();

        // Starts as "no limit"; the passes below hand it along so that stall limits and pulse
        // times can bring it forward.
        uint64_t deadline = kTimeNever;
        const uint64_t now = GetRunTimeMicros();
        for (auto it = mSessions.GetIterator(); it.HasData(); it.Advance())
        {
            // An own reference keeps the session alive for the whole visit, whatever its hooks do
            // to the table.
            const Ref<AbstractReflectSession> session = it.GetValue();
            if (session)
                RegisterSessionSockets(*session, now, deadline);
        }
        RefreshPulseTime(now, deadline);

        if (mMultiplexer.WaitForEvents(deadline) < 0)
        {
            // The error code is read before anything else, because logging or the sweep may make
            // socket calls that overwrite it.
            const status_t waitError = platform::SocketErrorStatus(platform::GetLastSocketError());
            OSTRUM_LOG(LogLevel::Critical, "WaitForEvents() failed, aborting! [%s]\n", waitError.Describe());
            (void)ClearLameDucks();
            return waitError;
        }

        // The wait may have lasted long, so the time taken before it is stale here.
        SetCycleStartTime(GetRunTimeMicros());
        for (auto it = mSessions.GetIterator(); it.HasData(); it.Advance())
        {
            const Ref<AbstractReflectSession> session = it.GetValue();
            if (session)
                HandleSessionEvents(*session);
        }
        // A separate pass, because a session late in the first one may queue a message for a
        // session visited before it. If A is visited first and B then answers to A, A's output
        // leaves here rather than after another wait.
        for (auto it = mSessions.GetIterator(); it.HasData(); it.Advance())
        {
            const Ref<AbstractReflectSession> session = it.GetValue();
            if (session)
                SendOutputQueuedThisCycle(*session);
        }

        // The server's own pulses come after the sessions' work, judged by a fresh time, since
        // that work may itself have made a pulse due.
        const uint64_t afterSessions = GetRunTimeMicros();
        if (afterSessions >= GetAggregatePulseTime())
            DeliverDuePulses(afterSessions);

        OnCycleEnd();
        // The sweep also reports whether EndServer was called, so an ending loop still finishes
        // its current cycle.
        keepGoing = ClearLameDucks().IsSuccess();
    }
    (void)ClearLameDucks();
    return kSuccess;
}

void ReflectServer::RegisterSessionSockets(AbstractReflectSession& session, uint64_t now, uint64_t& deadline)
{
    // Both chunks start at 0, so a session without a usable socket, or one still connecting, does
    // not keep last cycle's values.
    session.SetMaxInputChunk(0);
    session.SetMaxOutputChunk(0);
    ConstSocketRef watchedRead;
    ConstSocketRef watchedWrite;

    const AbstractMessageIOGatewayRef gateway = session.GetGateway();
    if (gateway)
    {
        const ConstSocketRef& readSocket = ReadSocketOf(session);
        // A connecting session is not watched for reading; the outcome of its connect arrives
        // through the write side below.
        if (HasSocketHandle(readSocket) && !session.IsConnectingAsync())
        {
            session.SetMaxInputChunk(session.IsReadyForInput() ? kUnlimitedBytes : 0);
            // The socket counts as watched only if the multiplexer accepted it, so a refused one
            // is not read from later in the cycle.
            if (session.GetMaxInputChunk() != 0 &&
                mMultiplexer.RegisterSocket(GetSocketHandle(readSocket), SocketMultiplexer::kReadReady).IsSuccess())
                watchedRead = readSocket;
        }

        const ConstSocketRef& writeSocket = WriteSocketOf(session);
        if (HasSocketHandle(writeSocket))
        {
            const int32_t handle = GetSocketHandle(writeSocket);
            bool watchWrite = false;
            if (session.IsConnectingAsync())
            {
                (void)mMultiplexer.RegisterSocket(handle, SocketMultiplexer::kExceptionRaised);
                // A non-blocking connect makes its socket writable once it has finished. Some
                // platforms report a failed one as an exception instead, hence both registrations.
                watchWrite = true;
            }
            else
            {
                session.SetMaxOutputChunk(session.HasBytesToOutput() ? kUnlimitedBytes : 0);
                const DataIORef& dataIO = session.GetDataIO();
                // With nothing queued and nothing buffered the stall clock is put back to 0,
                // meaning "not running". Buffered output alone still needs the write watch,
                // although the chunk is 0.
                if (session.GetMaxOutputChunk() == 0 && !(dataIO && dataIO->HasBufferedOutput()))
                    session.SetLastOutputProgressTime(0);
                else
                    watchWrite = true;
            }
            if (watchWrite)
            {
                (void)mMultiplexer.RegisterSocket(handle, SocketMultiplexer::kWriteReady);
                watchedWrite = writeSocket;
                // The clock starts only when output first becomes pending; later cycles keep the
                // earlier start, or a stalled connection would look new each time.
                if (session.GetLastOutputProgressTime() == 0)
                    session.SetLastOutputProgressTime(now);
                if (session.GetOutputStallLimit() != kTimeNever)
                {
                    // Saturation keeps a huge limit from wrapping round to a time in the past.
                    // Progress at 1,000,000 with a limit of 180,000,000 microseconds gives a
                    // deadline of 181,000,000.
                    const uint64_t stallDeadline =
                        SaturatingAdd(session.GetLastOutputProgressTime(), session.GetOutputStallLimit());
                    if (stallDeadline < deadline)
                        deadline = stallDeadline;
                }
            }
        }
        gateway->RefreshPulseTime(now, deadline);
    }
    session.RefreshPulseTime(now, deadline);
    // Set even when both are null, so that last cycle's sockets are let go and cannot match in
    // this one.
    session.SetWatchedSockets(watchedRead, watchedWrite);
}

// Order within a visit: the session's pulses, the gateway's pulses, input, then output. A failure
// on input does not end the visit; the output step looks up the socket again and acts on what it
// finds.
void ReflectServer::HandleSessionEvents(AbstractReflectSession& session)
{
    // The session holds its watched sockets until the next cycle registers anew, so that a handle closed during
    // this pass cannot be reused by a new socket that would inherit its readiness.
    const ConstSocketRef& watchedRead = session.GetWatchedReadSocket();

    const uint64_t now = GetRunTimeMicros();
    session.SetCycleStartTime(now);
    if (now >= session.GetAggregatePulseTime())
        session.DeliverDuePulses(now);
    // Fetched after the session's pulses, which may have replaced the gateway.
    if (const AbstractMessageIOGatewayRef gateway = session.GetGateway())
    {
        gateway->SetCycleStartTime(now);
        if (now >= gateway->GetAggregatePulseTime())
            gateway->DeliverDuePulses(now);
    }

    if (IsWatchedAndSignalled(mMultiplexer, watchedRead, ReadSocketOf(session), SocketMultiplexer::kReadReady))
    {
        // A negative result means that the connection is lost; 0 bytes is not an error.
        if (session.DoInput(session, session.GetMaxInputChunk()) < 0)
        {
            // Noted before the loss is handled, so that the log line describes the state in which
            // the error arose.
            const bool wasConnecting = session.IsConnectingAsync();
            // Only a session that stays is logged here; one that ends gets its "Closed" line from
            // the sweep.
            if (!DisconnectSession(session))
                LogConnectionError(session, wasConnecting, "read");
        }
    }

    // Held by value, because handling the output may disconnect the session and drop its own
    // reference while the socket is still being compared.
    const ConstSocketRef writeSocket = WriteSocketOf(session);
    if (!HasSocketHandle(writeSocket))
    {
        const AbstractMessageIOGatewayRef& gateway = session.GetGateway();
        if (gateway && !mLameDucks.ContainsKey(&session.GetSessionIDText()))
        {
            const uint32_t queued = gateway->GetOutgoingMessageQueue().GetNumItems();
            // Each warning raises the bar by the step. From a last reported size of 0, the first
            // warning comes at 101 queued messages and the next at 202 or more.
            if (queued > session.GetLastLeakWarningQueueSize() + kQueueGrowthWarningStep)
            {
                const DataIORef& dataIO = gateway->GetDataIO();
                const AbstractMessageIOGateway& gatewayObject = *gateway;
                const DataIO* dataIOObject = dataIO.GetItemPointer();
                OSTRUM_LOG(LogLevel::Warning,
                           "Session [%s] has %u Messages in its outgoing-Message-Queue, but no writeable socket "
                           "(gw=[%s] dio=[%s] sock=%p).  Possible resource leak?\n",
                           session.GetSessionDescription().GetCharacters(), static_cast<unsigned>(queued),
                           ReadableTypeName(typeid(gatewayObject)).GetCharacters(),
                           dataIOObject ? ReadableTypeName(typeid(*dataIOObject)).GetCharacters() : "null",
                           static_cast<const void*>(writeSocket.GetItemPointer()));
                session.SetLastLeakWarningQueueSize(queued);
            }
        }
        // Without a writable handle there is neither output nor a stall to judge.
        return;
    }
    HandleSessionOutput(session, writeSocket);
}

// Finishes a pending connect or sends output, then turns a failure into a disconnect and otherwise
// judges the stall clock. A session whose socket is not ready falls through with a result of 0,
// which is how a stall is noticed.
void ReflectServer::HandleSessionOutput(AbstractReflectSession& session, const ConstSocketRef& writeSocket)
{
    const ConstSocketRef& watched = session.GetWatchedWriteSocket();
    int32_t result = 0;
    if (IsWatchedAndSignalled(mMultiplexer, watched, writeSocket, SocketMultiplexer::kWriteReady))
    {
        if (session.IsConnectingAsync())
        {
            // Writable only means that the connect attempt is over, not that it worked; this call
            // tells which.
            if (CompleteAsyncConnect(ReadSocketOf(session)).IsSuccess())
            {
                // The flags change before the hook runs, so that the hook sees a connected session
                // and may queue output at once.
                session.SetAsyncConnectPending(false);
                session.SetWasConnected(true);
                session.SetConnected(true);
                session.AsyncConnectCompleted();
            }
            else
                result = -1;
        }
        else
        {
            // Bytes the data I/O already holds go out ahead of what the gateway is about to write,
            // which keeps the stream in order.
            if (const DataIORef& dataIO = session.GetDataIO())
                dataIO->WriteBufferedOutput();
            result = session.DoOutput(session.GetMaxOutputChunk());
        }
    }

    const bool exception =
        IsWatchedAndSignalled(mMultiplexer, watched, writeSocket, SocketMultiplexer::kExceptionRaised);
    if (exception || result < 0)
    {
        const bool wasConnecting = session.IsConnectingAsync();
        if (!DisconnectSession(session))
            LogConnectionError(session, wasConnecting, "write");
        // The stall check is skipped, because the connection it would judge has just been dropped.
        return;
    }

    // 0 means that no output was pending at registration, so no clock is running.
    const uint64_t stallStart = session.GetLastOutputProgressTime();
    if (stallStart == 0)
        return;
    const uint64_t now = GetRunTimeMicros();
    // A chunk of 0 restarts the clock like real progress does. This covers a session that is still
    // connecting, so the stall limit does not cut its connect short. Otherwise the limit must be
    // exceeded: a wait of exactly the limit is let through until a later cycle.
    if (result > 0 || session.GetMaxOutputChunk() == 0)
        session.SetLastOutputProgressTime(now);
    else if (now - stallStart > session.GetOutputStallLimit())
    {
        OSTRUM_LOG(LogLevel::Warning,
                   "Connection for %s timed out (output stall, no data movement for %llu seconds).\n",
                   session.GetSessionDescription().GetCharacters(),
                   static_cast<unsigned long long>(session.GetOutputStallLimit() / kMicrosPerSecond));
        (void)DisconnectSession(session);
    }
}

void ReflectServer::SendOutputQueuedThisCycle(AbstractReflectSession& session)
{
    // A session watched for writing has had its turn; one that was not had nothing to send when the cycle began.
    if (HasSocketHandle(session.GetWatchedWriteSocket()) || session.IsConnectingAsync() ||
        !session.HasBytesToOutput() || mLameDucks.ContainsKey(&session.GetSessionIDText()))
        return;
    // If output is still buffered, the next cycle watches the socket on that account and writes
    // the buffer first.
    const DataIORef& dataIO = session.GetDataIO();
    if (!dataIO || dataIO->HasBufferedOutput() || !HasSocketHandle(dataIO->GetWriteSelectSocket()))
        return;
    // A socket without room takes nothing, and the next cycle watches it as usual.
    session.SetMaxOutputChunk(kUnlimitedBytes);
    // The disconnect is reached only on a negative result. Connecting sessions were turned away
    // above, hence the fixed false.
    if (session.DoOutput(session.GetMaxOutputChunk()) < 0 && !DisconnectSession(session))
        LogConnectionError(session, false, "write");
}

void ReflectServer::LogConnectionError(AbstractReflectSession& session, bool wasConnecting, const char* side)
{
    OSTRUM_LOG(LogLevel::Debug, "Connection for %s %s (%s error).\n", session.GetSessionDescription().GetCharacters(),
               wasConnecting ? "failed" : "was severed", side);
}

bool ReflectServer::DisconnectSession(AbstractReflectSession& session)
{
    // The session itself decides whether it ends. Even when it does, it stays in the sessions
    // table until the sweep, so callers may go on using it.
    const bool ending = session.HandleConnectionLoss();
    if (ending)
        AddLameDuckSession(session);
    return ending;
}

void ReflectServer::AddLameDuckSession(AbstractReflectSession& session)
{
    // Turns a plain reference into an owning one by looking it up under the session's ID. The
    // identity test turns away a different object that has the same ID.
    const Ref<AbstractReflectSession>* entry = mSessions.GetValue(&session.GetSessionIDText());
    if (entry != nullptr && entry->GetItemPointer() == &session)
        AddLameDuckSession(*entry);
}

void ReflectServer::AddLameDuckSession(const Ref<AbstractReflectSession>& session)
{
    if (!session)
        return;
    // The reference may lie in the sessions table, which the put does not touch.
    const Ref<AbstractReflectSession> held = session;
    // The key points into the session itself, so the entry must hold the session for as long as it
    // holds the key.
    if (mLameDucks.Put(&held->GetSessionIDText(), held) == nullptr)
        OSTRUM_LOG(LogLevel::Critical, "Server:  AddLameDuckSession() failed [%s], I'm REALLY in trouble!  Aggh!\n",
                   kOutOfMemory.Describe());
}

// The detach hook runs first and the output follows, so that farewell messages queued by the hook
// still get a chance to leave. The result is ignored, since the session goes either way.
void ReflectServer::DetachSession(AbstractReflectSession& session)
{
    session.SetFullyAttached(false);
    session.AboutToDetachFromServer();
    (void)session.DoOutput(kUnlimitedBytes);
}

status_t ReflectServer::ClearLameDucks()
{
    // Takes the first entry each time instead of iterating, because a detach hook may file more
    // sessions; those are swept in the same call. Each turn must remove its entry, or the loop
    // would not end.
    while (const SessionTable::Entry* first = mLameDucks.GetFirstEntry())
    {
        // This reference keeps the session, and the ID text that serves as key in both tables,
        // alive through both removals.
        const Ref<AbstractReflectSession> session = first->GetValue();
        const String* const key = first->GetKey();
        if (!session)
        {
            (void)mLameDucks.Remove(key);
            continue;
        }
        // A session may be filed here but no longer attached, for instance when it ended itself
        // during a failed start-up. It is then only dropped, without a second detach.
        const Ref<AbstractReflectSession>* attached = mSessions.GetValue(key);
        if (attached != nullptr && attached->GetItemPointer() == session.GetItemPointer())
        {
            DetachSession(*session);
            // The session is still in the table at this point: with three sessions attached, the
            // line says 2 left.
            OSTRUM_LOG(LogLevel::Debug, "Closed %s (%u left)\n", session->GetSessionDescription().GetCharacters(),
                       static_cast<unsigned>(mSessions.GetCount() - 1));
            session->SetOwner(nullptr);
            (void)mSessions.Remove(&session->GetSessionIDText());
        }
        // The detach hook may have filed the session again; it goes now all the same.
        (void)mLameDucks.Remove(&session->GetSessionIDText());
    }
    // The error is just the signal to stop; the sweep itself has been completed.
    return mKeepGoing ? kSuccess : kError;
}

void ReflectServer::Cleanup()
{
    for (auto it = mSessions.GetIterator(); it.HasData(); it.Advance())
    {
        const Ref<AbstractReflectSession> session = it.GetValue();
        if (!session)
            continue;
        // Detached sessions are parked in the lame-duck table, so that they outlive the whole pass
        // and later detach hooks may still refer to them. They are released together below.
        DetachSession(*session);
        session->SetOwner(nullptr);
        (void)mLameDucks.Put(&session->GetSessionIDText(), session);
        (void)mSessions.Remove(&session->GetSessionIDText());
    }
    mSessions.Clear();
    mLameDucks.Clear();
    mWakeUpTable.Clear();
}

status_t ReflectServer::AddNewSession(const Ref<AbstractReflectSession>& session, const ConstSocketRef& socket)
{
    if (!session)
        return kBadArgument;
    // Set before the socket, gateway and data I/O are made, so that those hooks can already reach
    // the server. Every failure below takes it back.
    session->SetOwner(this);

    // Only the reference counts: a session may hand out a socket without a handle and bring a data I/O that finds
    // its own socket later.
    const ConstSocketRef sock = socket ? socket : session->CreateDefaultSocket();
    if (sock)
    {
        AbstractMessageIOGatewayRef gateway = session->GetGateway();
        if (!gateway)
            gateway = session->CreateGateway();
        if (!gateway)
        {
            session->SetOwner(nullptr);
            return status_t("CreateGateway() returned NULL");
        }
        // A gateway that brings its own data I/O keeps it, and the session then keeps its own
        // stall limit too.
        if (!gateway->GetDataIO())
        {
            const DataIORef dataIO = session->CreateDataIO(sock);
            if (!dataIO)
            {
                session->SetOwner(nullptr);
                return status_t("CreateDataIO() returned NULL");
            }
            gateway->SetDataIO(dataIO);
            session->SetGateway(gateway);
            session->SetOutputStallLimit(gateway->GetOutputStallLimit());
        }
        else if (!session->GetGateway())
            session->SetGateway(gateway);
    }

    // The connect functions set the name beforehand from the destination, because a socket that is
    // still connecting has no peer to ask.
    if (session->GetHostName().IsEmpty())
    {
        const ConstSocketRef& readSocket = ReadSocketOf(*session);
        if (!HasSocketHandle(readSocket))
            session->SetHostName(session->GenerateHostName(InvalidIPAddress, String(kDefaultHostName)));
        else
        {
            const IPAddress peer = GetPeerIPAddress(readSocket, true);
            session->SetHostName(session->GenerateHostName(peer, DefaultNameFor(peer)));
        }
    }

    const status_t status = AttachNewSession(session);
    // Needed for a failed table insertion, which returns from AttachNewSession before the owner is
    // reset there.
    if (status.IsError())
        session->SetOwner(nullptr);
    return status;
}

status_t ReflectServer::AttachNewSession(const Ref<AbstractReflectSession>& session)
{
    if (!session)
        return kBadArgument;
    // Entered before the start-up hook, so that the hook finds its own session among the server's
    // sessions.
    if (mSessions.Put(&session->GetSessionIDText(), session) == nullptr)
        return kOutOfMemory;
    // Repeated for callers that attach directly, without going through AddNewSession.
    session->SetOwner(this);

    const status_t status = session->AttachedToServer();
    if (status.IsError())
    {
        // The detach hook also runs after a failed start-up, so it must cope with a start-up that
        // got only part of the way.
        session->AboutToDetachFromServer();
        (void)session->DoOutput(kUnlimitedBytes);
        OSTRUM_LOG(LogLevel::Debug, "%s aborted startup [%s] (%u left)\n",
                   session->GetSessionDescription().GetCharacters(), status.Describe(),
                   static_cast<unsigned>(mSessions.GetCount() - 1));
        session->SetOwner(nullptr);
        (void)mSessions.Remove(&session->GetSessionIDText());
        return status;
    }
    // Set only after the hook has succeeded; DetachSession clears it before the detach hook.
    session->SetFullyAttached(true);
    OSTRUM_LOG(LogLevel::Debug, "New %s (%u total)\n", session->GetSessionDescription().GetCharacters(),
               static_cast<unsigned>(mSessions.GetCount()));
    return kSuccess;
}

status_t ReflectServer::AddNewConnectSession(const Ref<AbstractReflectSession>& session, const IPAddress& address,
                                             uint16_t port, uint64_t autoReconnectDelay, uint64_t connectTimeout)
{
    if (!session)
        return kBadArgument;

    // The true entered below asks for an active Reconnect on wake, because no connection has been
    // tried yet. Sessions dropped for the sleep are entered with false.
    if (mSleeping)
    {
        const status_t status = AddDeferredConnectSession(session, address, port, autoReconnectDelay, connectTimeout);
        if (status.IsError())
            return status;
        (void)mWakeUpTable.Put(session->GetSessionIDText(), true);
        return kSuccess;
    }

    bool connected = false;
    bool failedNow = false;
    ConstSocketRef sock = ConnectAsync(address, port, connected);
    if (!sock)
    {
        // The connect could not even start: a socket whose peer is already closed lets the first cycle find the
        // loss and take the ordinary disconnect path.
        ConstSocketRef closedPeer;
        const status_t pairStatus = CreateConnectedSocketPair(sock, closedPeer, false);
        // Nothing in the session has been changed so far, so there is nothing to undo.
        if (pairStatus.IsError())
            return pairStatus;
        connected = false;
        failedNow = true;
        session->SetConnected(false);
    }
    else if (connected)
        session->SetConnected(true);

    // Destination, timeout and host name are in place before the session is attached, since its
    // start-up hook may look at them.
    session->SetConnectDestination(IPAddressAndPort(address, port));
    session->SetReconnectViaTCP(true);
    session->SetAsyncConnectTimeout(connectTimeout);
    session->InvalidatePulseTime(true);
    // Pending only while the connect is really under way. A failed start must not count as
    // pending: connecting sessions are not watched for reading, and the closed peer would go
    // unnoticed.
    session->SetAsyncConnectPending(!(failedNow || connected));
    session->SetHostName(session->GenerateHostName(address, DefaultNameFor(address)));

    const status_t status = AddNewSession(session, sock);
    if (status.IsError())
    {
        session->SetConnectDestination(IPAddressAndPort());
        session->SetHostName(String());
        session->SetConnected(false);
        session->SetAsyncConnectPending(false);
        return status;
    }
    // kTimeNever leaves whatever delay the session already has, rather than switching reconnecting
    // off.
    if (autoReconnectDelay != kTimeNever)
        session->SetAutoReconnectDelay(autoReconnectDelay);
    if (connected)
    {
        // A connect that finished at once gets its hook here, after the start-up hook, the same
        // order as for one that finishes in a later cycle.
        session->SetWasConnected(true);
        session->AsyncConnectCompleted();
    }
    return kSuccess;
}

status_t ReflectServer::AddDeferredConnectSession(const Ref<AbstractReflectSession>& session, const IPAddress& address,
                                                  uint16_t port, uint64_t autoReconnectDelay, uint64_t connectTimeout)
{
    if (!session)
        return kBadArgument;
    session->SetConnectDestination(IPAddressAndPort(address, port));
    session->SetReconnectViaTCP(true);
    session->SetHostName(session->GenerateHostName(address, DefaultNameFor(address)));

    // With no socket given, AddNewSession asks the session for its default one. The host name set
    // above keeps it from falling back to the default name.
    const status_t status = AddNewSession(session, ConstSocketRef());
    if (status.IsError())
    {
        session->SetConnectDestination(IPAddressAndPort());
        session->SetHostName(String());
        return status;
    }
    if (autoReconnectDelay != kTimeNever)
        session->SetAutoReconnectDelay(autoReconnectDelay);
    session->SetAsyncConnectTimeout(connectTimeout);
    session->InvalidatePulseTime(true);
    return kSuccess;
}

void ReflectServer::ComputerIsAboutToSleep()
{
    SetComputerIsAboutToSleep(true);
}

void ReflectServer::ComputerJustWokeUp()
{
    SetComputerIsAboutToSleep(false);
}

void ReflectServer::SetComputerIsAboutToSleep(bool sleeping)
{
    // A repeated notice is ignored, so sessions are not dropped or reconnected twice.
    if (sleeping == mSleeping)
        return;
    // Changed before the sessions are touched: connects requested by their loss hooks are then
    // deferred during sleep, and start at once on wake.
    mSleeping = sleeping;

    if (sleeping)
    {
        uint32_t disconnected = 0;
        uint32_t scheduled = 0;
        for (auto it = mSessions.GetIterator(); it.HasData(); it.Advance())
        {
            const Ref<AbstractReflectSession> session = it.GetValue();
            if (!session)
                continue;
            const DataIORef dataIO = session->GetDataIO();
            // Yields null for a session without a data I/O as well as for other kinds of data I/O,
            // so both are left alone.
            const auto* tcp = dynamic_cast<const TCPSocketDataIO*>(dataIO.GetItemPointer());
            if (tcp == nullptr)
                continue;
            // Loopback links stay up, since both ends sleep and wake together. An invalid peer
            // means that there is no established connection to drop.
            const IPAddress peer = GetPeerIPAddress(tcp->GetReadSelectSocket(), false);
            if (!peer.IsValid() || peer.IsLoopbackAddress())
                continue;

            ++disconnected;
            const IPAddressAndPort& destination = session->GetConnectDestination();
            // Judged before the disconnect, whose hooks may change the session. It takes an
            // address, a port and a reconnect delay to come back.
            const bool comesBack = destination.GetIPAddress() != InvalidIPAddress && destination.GetPort() != 0 &&
                                   session->GetAutoReconnectDelay() != kTimeNever;
            (void)session->DisconnectSession();
            // A session that chose to end on the loss is already a lame duck and must not be
            // revived on wake.
            if (!comesBack || mLameDucks.ContainsKey(&session->GetSessionIDText()))
                continue;
            // False means that the session's own reconnect timer, held back while the entry
            // exists, is merely released on wake.
            if (mWakeUpTable.Put(session->GetSessionIDText(), false) != nullptr)
            {
                session->InvalidatePulseTime(true);
                ++scheduled;
            }
        }
        OSTRUM_LOG(LogLevel::Info, "ReflectServer %p:  This computer is about to go to sleep.\n",
                   static_cast<const void*>(this));
        if (disconnected != 0)
            OSTRUM_LOG(LogLevel::Info,
                       "ReflectServer %p:  Disconnected %u sessions to avoid moribund TCP streams while sleeping (%u "
                       "sessions scheduled for auto-reconnect-on-wake).\n",
                       static_cast<const void*>(this), static_cast<unsigned>(disconnected),
                       static_cast<unsigned>(scheduled));
        return;
    }

    uint32_t reconnected = 0;
    for (auto it = mWakeUpTable.GetIterator(); it.HasData(); it.Advance())
    {
        // Key and value are copied out, because the entry is removed before they are last used.
        const String idText = it.GetKey();
        const bool reconnect = it.GetValue();
        const Ref<AbstractReflectSession>* found = mSessions.GetValue(&idText);
        // The session left during the sleep; its entry goes with the final clear.
        if (found == nullptr)
            continue;
        const Ref<AbstractReflectSession> session = *found;
        (void)mWakeUpTable.Remove(idText);
        // The entry is already gone, so IsHeldForWakeUp answers false by the time the session
        // reconnects or works out its next pulse.
        if (reconnect)
            (void)session->Reconnect();
        else
            session->InvalidatePulseTime(true);
        // Counts both kinds and not the outcome: two direct reconnects and one released timer are
        // logged as 3.
        ++reconnected;
    }
    OSTRUM_LOG(LogLevel::Info, "ReflectServer %p:  This computer just woke up.\n", static_cast<const void*>(this));
    if (reconnected != 0)
        OSTRUM_LOG(LogLevel::Info, "ReflectServer %p:  Auto-reconnected %u sessions.\n", static_cast<const void*>(this),
                   static_cast<unsigned>(reconnected));
    mWakeUpTable.Clear();
}

} // namespace ostrum
