/*
 * Searches for a system by multicast UDP, connects to it by TCP and from then on passes reads and
 * writes through to that connection. The internal thread runs the whole search in
 * InternalThreadEntry and ends it with one call of Publish, whether it succeeded or not. The
 * owner's calls pick the result up through CollectOutcome, and NotifySessionIfConnected then tells
 * the session. The two threads share mRunning and mPublished, both under mLock; the owner works on
 * its own copies, such as mTCPDataIO and mServer, without the lock.
 */
#include "zentcommon/connection/ServiceDiscoveryDataIO.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Log.h"
#include "ostrum/io/TCPSocketDataIO.h"
#include "ostrum/net/NetworkInterfaces.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketTransfer.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"
#include "zentcommon/settings/BugFixToggle.h"
#include "zentcommon/settings/CoreSettings.h"

#include <cstdlib>
#include <new>

namespace zentcommon
{
namespace
{

constexpr uint32_t kQueryWhat = FourCC("!Pc9");
constexpr uint32_t kMaxWakeupBytesPerRead = 128;

// The select-socket getters return a reference, so the empty socket must outlive the call.
const ConstSocketRef& NoSocket()
{
    static const ConstSocketRef none;
    return none;
}

bool IsTraceOn()
{
    return GetHighestLogLevel() >= LogLevel::Trace;
}

} // namespace

ServiceDiscoveryDataIO::ServiceDiscoveryDataIO(const String& systemName, uint16_t basePort,
                                               AbstractReflectSession* session)
    : Thread(nullptr, true), mSystemName(systemName), mPort(basePort), mSession(session)
{
    Init();
}

ServiceDiscoveryDataIO::~ServiceDiscoveryDataIO()
{
    Shutdown();
}

// Sets up all that the thread reads before starting it. mRunning has to be true by then, because
// the thread checks IsSearching before its loop and would otherwise give up at once. A failure on
// the way shuts the object down, after which Read and Write return -1.
void ServiceDiscoveryDataIO::Init()
{
    {
        const MutexGuard guard(mLock);
        mRunning = true;
    }
    // EvaluateAnswer accepts only answers that carry this value, so replies to another search are
    // told apart from replies to this one.
    mTag = int64_t(uint64_t(std::rand()) + GetWallClockMicros(false) + GetRunTimeMicros());

    MessageRef query = ObtainMessage(kQueryWhat);
    if (query && query->ReplaceInt64(true, String("tag"), 0, mTag).IsSuccess() &&
        query->ReplaceString(true, String("systemname"), 0, mSystemName).IsSuccess())
        mQuery = query;
    if (!mQuery)
    {
        OSTRUM_LOG(LogLevel::Error, "ServiceDiscoveryDataIO:  Couldn't create query Message!\n");
        Shutdown();
        return;
    }
    const status_t status = StartInternalThread();
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Error, "ServiceDiscoveryDataIO:  Could not setup internal thread! [%s]\n",
                   status.Describe());
        Shutdown();
        return;
    }
    mOwnerWakeupSocket = GetOwnerWakeupSocket();
}

bool ServiceDiscoveryDataIO::IsSearching() const
{
    const MutexGuard guard(mLock);
    return mRunning;
}

// Moves the thread's result to the owner's members, once. While the thread still searches nothing
// changes; after the move mSearchEnded spares later calls the lock.
void ServiceDiscoveryDataIO::CollectOutcome()
{
    if (mSearchEnded || mShutDown)
        return;
    const MutexGuard guard(mLock);
    if (mRunning)
        return;
    mSearchEnded = true;
    mTCPDataIO = mPublished.tcpDataIO;
    mServer = mPublished.server;
    mAnswer = mPublished.answer;
    // Drops the shared references, so that the connection's lifetime depends on the owner's
    // members alone.
    mPublished = Outcome();
}

// Tells the session of the connection exactly when three things hold: it has not been told yet,
// the connection stands and the session is attached. If it is not attached yet, mSession stays set
// and a later call tries again.
void ServiceDiscoveryDataIO::NotifySessionIfConnected()
{
    CollectOutcome();
    if (mSession == nullptr || !mTCPDataIO || !mSession->IsAttached())
        return;
    AbstractReflectSession* const session = mSession;
    // Cleared before the calls below, because the session may come back here, for instance by
    // asking for the select socket, and must not be notified twice.
    mSession = nullptr;
    session->SetConnectDestination(mServer);
    session->SetReconnectViaTCP(false);
    session->AsyncConnectCompleted();
}

// Returns 0 while the search runs, -1 once it ended without a connection or after Shutdown, and
// otherwise what the TCP connection returns.
int32_t ServiceDiscoveryDataIO::Read(void* buffer, uint32_t size)
{
    if (mShutDown)
        return -1;
    NotifySessionIfConnected();
    if (mTCPDataIO)
        return mTCPDataIO->Read(buffer, size);
    // Wake-up bytes carry no content, but they must be drained or the socket would go on reporting
    // itself readable.
    uint8_t discard[kMaxWakeupBytesPerRead];
    if (ReceiveData(mOwnerWakeupSocket, discard, sizeof discard, false) < 0)
        return -1;
    // The thread may have published after the first check above, so the result is collected again
    // before deciding. With a connection the answer is 0, and the next call notifies the session
    // and reads from TCP.
    CollectOutcome();
    if (mTCPDataIO)
        return 0;
    return mSearchEnded ? -1 : 0;
}

// Returning 0 during the search means that nothing was taken, so the caller keeps its bytes until
// there is a connection to carry them.
int32_t ServiceDiscoveryDataIO::Write(const void* bytes, uint32_t size)
{
    if (mShutDown)
        return -1;
    NotifySessionIfConnected();
    if (mTCPDataIO)
        return mTCPDataIO->Write(bytes, size);
    return mSearchEnded ? -1 : 0;
}

// Output cannot move while the search runs, and that must not count as a stalled connection.
uint64_t ServiceDiscoveryDataIO::GetOutputStallLimit() const
{
    return kTimeNever;
}

void ServiceDiscoveryDataIO::FlushOutput()
{
    if (mShutDown)
        return;
    NotifySessionIfConnected();
    if (mTCPDataIO)
        mTCPDataIO->FlushOutput();
}

// The thread goes first, since it uses the members cleared afterwards. Emptying mPublished also
// releases a connection that the thread handed over but the owner never collected. Init may
// already have called this when the destructor calls it again.
void ServiceDiscoveryDataIO::Shutdown()
{
    (void)ShutdownInternalThread(true);
    mTCPDataIO.Reset();
    mShutDown = true;
    const MutexGuard guard(mLock);
    mRunning = false;
    mPublished = Outcome();
}

const ConstSocketRef& ServiceDiscoveryDataIO::GetReadSelectSocket() const
{
    // The data I/O interface asks through a const object; the hand-over is the owner's own state all the same.
    auto* const self = const_cast<ServiceDiscoveryDataIO*>(this);
    if (!mShutDown)
        self->NotifySessionIfConnected();
    if (mTCPDataIO)
        return mTCPDataIO->GetReadSelectSocket();
    // Once shut down there is nothing to read: a wake-up byte left from the hand-over must not report a loss again.
    return mShutDown ? NoSocket() : mOwnerWakeupSocket;
}

// Without a connection there is nothing to wait for: no write could succeed until the hand-over,
// which is announced on the read side.
const ConstSocketRef& ServiceDiscoveryDataIO::GetWriteSelectSocket() const
{
    return mTCPDataIO ? mTCPDataIO->GetWriteSelectSocket() : NoSocket();
}

// Turns an answer into the TCP address to connect to, or into an invalid address when the answer
// does not count. A wrong or missing tag is rejected silently; a different system name is rejected
// too, but also sets forAnotherSystem. An answer without a name is accepted on its tag alone.
IPAddressAndPort ServiceDiscoveryDataIO::EvaluateAnswer(const Message& answer, const IPAddressAndPort& sender,
                                                        int64_t tag, const String& systemName, uint16_t basePort,
                                                        bool* forAnotherSystem)
{
    int64_t answerTag = 0;
    (void)answer.FindInt64(String("tag"), 0, answerTag);
    if (answerTag != tag)
        return IPAddressAndPort(InvalidIPAddress, 0);
    const String* answeredName = nullptr;
    if (answer.FindString(String("systemname"), 0, answeredName).IsSuccess() && *answeredName != systemName)
    {
        if (forAnotherSystem != nullptr)
            *forAnotherSystem = true;
        return IPAddressAndPort(InvalidIPAddress, 0);
    }
    int32_t portKey = 0;
    (void)answer.FindInt32(String("portkey"), 0, portKey);
    const uint8_t index = GetTCPSystemIndex(uint32_t(portKey));
    // Each system index has its own block of 100 ports: index 2 with basePort 5 gives
    // GetPortBase() + 205.
    const auto port = uint16_t(GetPortBase() + 100u * index + basePort);
    return IPAddressAndPort(sender.GetIPAddress(), port);
}

// Port 0 lets the system choose a free local port. The socket must not block, since one thread
// serves all groups, the deadline and the owner's requests.
ConstSocketRef ServiceDiscoveryDataIO::CreateDiscoveryUDPSocket(const IPAddressAndPort& group)
{
    ConstSocketRef socket = CreateUDPSocket();
    if (!socket || SetSocketBlockingEnabled(socket, false).IsError() ||
        BindUDPSocket(socket, 0, nullptr, InvalidIPAddress, false).IsError())
        return ConstSocketRef();
    const status_t status = AddSocketToMulticastGroup(socket, group.GetIPAddress());
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Error, "CreateDiscoveryUDPSocket:  Could not add socket to multicast group [%s] [%s]\n",
                   group.GetIPAddress().ToString().GetCharacters(), status.Describe());
        return ConstSocketRef();
    }
    return socket;
}

// Opens one socket per multicast group. A group that fails is logged and skipped, so the search
// goes on with the rest. A socket that cannot be watched is taken off the list again, because its
// answers would never be noticed.
void ServiceDiscoveryDataIO::OpenDestinations(Queue<Destination>& destinations)
{
    Queue<IPAddressAndPort> groups;
    const status_t status = GetDiscoveryMulticastAddresses(groups);
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Critical, "ServiceDiscoveryDataIO:  GetQueryDestinations() failed! [%s]\n",
                   status.Describe());
        return;
    }
    for (const IPAddressAndPort& group : groups)
    {
        const ConstSocketRef socket = CreateDiscoveryUDPSocket(group);
        const char* failure = nullptr;
        if (!socket)
            failure = "CreateDiscoverUDPSocket failed";
        else if (!destinations.Append(Destination{socket, group}))
            failure = kOutOfMemory.Describe();
        else if (AddInternalThreadWatchedSocket(socket, kSocketSetRead).IsError())
        {
            (void)destinations.RemoveLast();
            failure = kOutOfMemory.Describe();
        }
        if (failure != nullptr)
            OSTRUM_LOG(LogLevel::Critical,
                       "ServiceDiscoveryDataIO:  Error setting up UDP socket for multicast address [%s] [%s]\n",
                       group.ToString(true, true).GetCharacters(), failure);
    }
}

// Sends the query to each group and sets the time of the next round. A failed or short send is
// only logged, as the next round repeats it.
void ServiceDiscoveryDataIO::SendQueries(const Queue<Destination>& destinations, const ByteBufferRef& query,
                                         uint64_t now, uint64_t& nextQueryTime, uint64_t& interval)
{
    const uint32_t size = query->GetNumBytes();
    for (const Destination& destination : destinations)
    {
        const int32_t handle = GetSocketHandle(destination.socket);
        if (IsTraceOn())
            OSTRUM_LOG(LogLevel::Trace, "ServiceDiscoveryDataIO %p:  Sending %u bytes of ping to %s on socket %i\n",
                       static_cast<void*>(this), unsigned(size), destination.group.ToString().GetCharacters(),
                       int(handle));
        const int32_t sent = SendDataUDP(destination.socket, query->GetBuffer(), size, false,
                                         destination.group.GetIPAddress(), destination.group.GetPort());
        if (sent < int32_t(size))
            OSTRUM_LOG(LogLevel::Debug, "Error sending %u bytes of ping to %s on socket %i!\n", unsigned(size),
                       destination.group.ToString().GetCharacters(), int(handle));
    }
    nextQueryTime = now + interval;
    // The pause grows by 100 to 199 ms per round: 500000 with a random part of 50 becomes 650000.
    // The cap keeps it within the length of the whole search.
    const uint64_t grown = interval + uint64_t(std::rand() % 100 + 100) * 1000;
    interval = grown < kSearchMicros ? grown : kSearchMicros;
}

// Takes at most one datagram from each ready socket and returns the TCP socket of the first answer
// to which a connect could be started. An empty result means that the search goes on; server and
// connectedAtOnce are set only together with a socket.
ConstSocketRef ServiceDiscoveryDataIO::ReadAnswers(Queue<Destination>& destinations,
                                                   const Queue<IPAddress>& localAddresses, bool& connectedAtOnce,
                                                   MessageRef& latestAnswer, IPAddressAndPort& server)
{
    // One byte more than an answer may have, so that a longer datagram shows as such instead of arriving cut.
    uint8_t buffer[kMaxAnswerBytes + 1];
    for (const Destination& destination : destinations)
    {
        if (!IsInternalThreadWatchedSocketReady(destination.socket, kSocketSetRead))
            continue;
        IPAddress fromAddress;
        uint16_t fromPort = 0;
        const int32_t bytes = ReceiveDataUDP(destination.socket, buffer, sizeof buffer, false, &fromAddress, &fromPort);
        if (bytes <= 0 || uint32_t(bytes) > kMaxAnswerBytes)
            continue;
        const IPAddressAndPort sender(fromAddress, fromPort);
        if (IsTraceOn())
            OSTRUM_LOG(LogLevel::Trace, "ServiceDiscoveryDataIO %p:  Received %u bytes of pong from %s on socket %i\n",
                       static_cast<void*>(this), unsigned(bytes), sender.ToString().GetCharacters(),
                       int(GetSocketHandle(destination.socket)));
        const MessageRef answer = ObtainMessage(buffer, uint32_t(bytes));
        if (!answer)
            continue;
        // Set even for answers rejected below. It still matches the returned socket, because the
        // walk stops at the answer that produced it and the caller does not read answers again
        // after that.
        latestAnswer = answer;
        bool forAnotherSystem = false;
        IPAddressAndPort found = EvaluateAnswer(*answer, sender, mTag, mSystemName, mPort, &forAnotherSystem);
        if (forAnotherSystem)
            WarnOfAnswerForAnotherSystem(*answer, sender);
        if (!found.GetIPAddress().IsValid() || found.GetPort() == 0)
            continue;

        // A system on this very host is reached through loopback.
        if (GetBugFixToggleOnce<kDiscoveryDataIOToggle>() && !found.GetIPAddress().IsLoopbackAddress() &&
            localAddresses.Contains(found.GetIPAddress()))
            found.SetIPAddress(LocalhostIPv6Address);

        bool isReady = false;
        ConstSocketRef tcpSocket = ConnectAsync(found.GetIPAddress(), found.GetPort(), isReady);
        if (IsTraceOn())
            OSTRUM_LOG(LogLevel::Trace,
                       "ServiceDiscoveryDataIO %p:  ConnectAsync(%s) returned tcpSocket=%p isReady=%i\n",
                       static_cast<void*>(this), found.ToString().GetCharacters(),
                       static_cast<const void*>(tcpSocket.GetItemPointer()), isReady ? 1 : 0);
        // A connect that cannot even be started does not end the search; another group or a later
        // answer may still lead to one.
        if (!tcpSocket)
            continue;
        server = found;
        connectedAtOnce = isReady;
        // The list goes with its sockets, so the walk over it ends here.
        ReleaseDestinations(destinations);
        return tcpSocket;
    }
    return ConstSocketRef();
}

void ServiceDiscoveryDataIO::WarnOfAnswerForAnotherSystem(const Message& answer, const IPAddressAndPort& sender)
{
    // A faulty system answers every query of the search; once is enough to tell.
    if (mWarnedOfAnotherSystem)
        return;
    mWarnedOfAnotherSystem = true;
    const char* answeredName = "";
    (void)answer.FindString(String("systemname"), 0, answeredName);
    OSTRUM_LOG(LogLevel::Warning,
               "ServiceDiscoveryDataIO:  Ignoring the answer from %s, which names the system [%s], not [%s]\n",
               sender.ToString().GetCharacters(), answeredName, mSystemName.GetCharacters());
}

// The watches are removed before the list lets go of its sockets, so the thread does not wait on a
// closed one.
void ServiceDiscoveryDataIO::ReleaseDestinations(Queue<Destination>& destinations)
{
    ClearInternalThreadWatchedSockets(kSocketSetRead);
    destinations.Clear();
}

// Result and mRunning change under one lock, so an owner that sees the search ended also sees its
// outcome. The signal comes afterwards, when the owner can take the lock at once.
void ServiceDiscoveryDataIO::Publish(const Outcome& outcome)
{
    {
        const MutexGuard guard(mLock);
        mPublished = outcome;
        mRunning = false;
    }
    SignalOwner();
}

void ServiceDiscoveryDataIO::InternalThreadEntry()
{
    const uint64_t deadline = GetRunTimeMicros() + kSearchMicros;
    uint64_t interval = kFirstQueryIntervalMicros;
    // Zero makes the first pass send a query immediately.
    uint64_t nextQueryTime = 0;

    const ByteBufferRef query = FlattenToByteBuffer(*mQuery);
    Queue<Destination> destinations;
    OpenDestinations(destinations);

    // Used to recognise an answer from this host. If the interfaces cannot be listed, the list
    // stays empty and the answered address is used unchanged.
    Queue<IPAddress> localAddresses;
    {
        Queue<NetworkInterfaceInfo> interfaces;
        (void)ListNetworkInterfaces(interfaces);
        for (const NetworkInterfaceInfo& info : interfaces)
            if (localAddresses.AppendIfAbsent(info.GetLocalAddress()).IsError())
                OSTRUM_WARN_OUT_OF_MEMORY();
    }

    ConstSocketRef tcpSocket;
    bool connected = false;
    MessageRef latestAnswer;
    MessageRef connectingAnswer;
    IPAddressAndPort server;

    // Without a query or a usable group no answer can come, so the thread skips straight to
    // publishing a failure instead of waiting for the deadline.
    if (query && destinations.HasItems() && IsSearching())
    {
        while (true)
        {
            const uint64_t now = GetRunTimeMicros();
            // An empty tcpSocket means that answers are still awaited; once it is set, only the
            // outcome of that one connect matters.
            if (!tcpSocket)
            {
                if (nextQueryTime <= now)
                    SendQueries(destinations, query, now, nextQueryTime, interval);
                bool connectedAtOnce = false;
                tcpSocket = ReadAnswers(destinations, localAddresses, connectedAtOnce, latestAnswer, server);
                if (tcpSocket && connectedAtOnce)
                {
                    connected = true;
                    connectingAnswer = latestAnswer;
                    break;
                }
                if (tcpSocket)
                {
                    // A refused connect shows in the exception set on some systems, as writable on others.
                    if (AddInternalThreadWatchedSocket(tcpSocket, kSocketSetWrite).IsError() ||
                        AddInternalThreadWatchedSocket(tcpSocket, kSocketSetException).IsError())
                        break;
                    // No more queries are due, so the wait below now lasts until the deadline
                    // unless a socket or the owner wakes it.
                    nextQueryTime = kTimeNever;
                }
            }
            else if (IsInternalThreadWatchedSocketReady(tcpSocket, kSocketSetException) ||
                     IsInternalThreadWatchedSocketReady(tcpSocket, kSocketSetWrite))
            {
                if (IsTraceOn())
                    OSTRUM_LOG(LogLevel::Trace, "ServiceDiscoveryDataIO %p:  Finalizing Async Connect....\n",
                               static_cast<void*>(this));
                // The exception set is checked first, since a refused connect may show as writable
                // as well.
                if (!IsInternalThreadWatchedSocketReady(tcpSocket, kSocketSetException) &&
                    CompleteAsyncConnect(tcpSocket).IsSuccess())
                {
                    connected = true;
                    connectingAnswer = latestAnswer;
                }
                else
                    OSTRUM_LOG(LogLevel::Debug, "ServiceDiscoveryDataIO:  FinalizeAsyncConnect() failed!\n");
                // Either result ends the loop. After a refused connect there is no way back to
                // searching, because the discovery sockets were released when the connect began.
                break;
            }

            // Checked after the sockets, so what arrived just before the deadline still counts.
            // The same deadline covers both the search and the connect.
            if (now >= deadline)
                break;
            MessageRef message;
            const uint64_t wakeup = nextQueryTime < deadline ? nextQueryTime : deadline;
            // An empty message is the owner's request to stop; any other result leads to another
            // pass over the sockets and times.
            if (WaitForNextMessageFromOwner(message, wakeup) >= 0 && !message)
                break;
        }
    }

    if (IsTraceOn())
        OSTRUM_LOG(LogLevel::Trace, "AsyncClientDataIO %p:  Ending discovery loop, tcpSocket=%p\n",
                   static_cast<void*>(this), static_cast<const void*>(tcpSocket.GetItemPointer()));

    // Only a connection that stands is handed over; a connect still pending at the deadline, or refused, ends the
    // search as a failed one.
    Outcome outcome;
    if (connected)
    {
        auto* dataIO = new (std::nothrow) TCPSocketDataIO(tcpSocket, false);
        if (dataIO == nullptr)
            OSTRUM_WARN_OUT_OF_MEMORY();
        else
        {
            outcome.tcpDataIO = DataIORef(dataIO);
            outcome.server = server;
            outcome.answer = connectingAnswer;
        }
    }
    // Sockets are unwatched and the thread's references dropped before the hand-over, so the
    // thread holds no share in the connection when the owner takes it.
    for (uint32_t set = 0; set < kNumSocketSets; ++set)
        ClearInternalThreadWatchedSockets(set);
    destinations.Clear();
    tcpSocket.Reset();
    // Reached on every way out of the loop, and needed on each: until mRunning is false, the
    // owner's Read and Write keep returning 0 as if the search went on.
    Publish(outcome);
}

} // namespace zentcommon
