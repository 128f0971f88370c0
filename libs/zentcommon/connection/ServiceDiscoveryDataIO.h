#pragma once

#include "ostrum/base/Mutex.h"
#include "ostrum/io/DataIO.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/net/Socket.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/text/String.h"
#include "ostrum/threads/Thread.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// The data I/O of a link to a processor system known only by its name. A thread of its own (the name-resolution
/// thread) asks the discovery groups for the system with a bare flattened '!Pc9' holding a random int64 "tag" and the
/// "systemname", takes the first answer that echoes the tag, derives the TCP port from the answer's "portkey" and
/// connects to the answering host. An answer that names another system in a "systemname" of its own is ignored, so
/// that a processor answering for another's name is never driven, and the first such answer of a search is logged as a
/// warning; an answer without the field is taken, as processors need not send it. Once that connection stands, this
/// object is a plain TCP data I/O over it and its session hears, once, that its connect completed: its connect
/// destination is the server found, and a later reconnect makes a new search instead of going straight back there.
///
/// To its session the search looks like a connection being made: reads give 0 and writes give 0, so queued messages
/// wait. A search that ends without a standing connection (no answer within two seconds, a refused or unfinished
/// connect, no usable group) looks like a closed connection: reads and writes give -1, and the session's reconnect
/// makes a fresh object for the next attempt.
///
/// Threads: everything but the search belongs to the thread of the session's server. The search publishes its outcome
/// (the TCP data I/O, the server and the answer) together with the end of its running flag, under one lock, and then
/// wakes the owner; the owner takes the outcome under the same lock. Destroying the object stops the search first.
namespace zentcommon
{

class ServiceDiscoveryDataIO : public DataIO, public Thread
{
public:
    /// The search lasts at most this long.
    static constexpr uint64_t kSearchMicros = 2000000;
    /// The first gap between queries; each later one grows by 100 to 199 ms, up to the search's length.
    static constexpr uint64_t kFirstQueryIntervalMicros = 500000;
    /// The largest answer taken; a longer datagram is dropped whole, not read cut.
    static constexpr uint32_t kMaxAnswerBytes = 2048;

    /// Starts the search for `systemName`, whose link listens on `basePort` plus the port base plus 100 times the TCP
    /// index that the answer's "portkey" gives. `session` owns this object and is told of the connection.
    ServiceDiscoveryDataIO(const String& systemName, uint16_t basePort, AbstractReflectSession* session);
    ~ServiceDiscoveryDataIO() override;

    int32_t Read(void* buffer, uint32_t size) override;
    int32_t Write(const void* bytes, uint32_t size) override;
    uint64_t GetOutputStallLimit() const override;
    void FlushOutput() override;

    /// Stops the search and drops the connection; later reads and writes fail.
    void Shutdown() override;

    /// The connection's socket once it stands; until then the socket that the end of the search wakes; none once shut
    /// down.
    const ConstSocketRef& GetReadSelectSocket() const override;

    /// The connection's socket once it stands; until then none, so nothing waits to write.
    const ConstSocketRef& GetWriteSelectSocket() const override;

    /// The host and port connected to; the invalid address until the connection stands.
    const IPAddressAndPort& GetServer() const { return mServer; }

    /// The answer that led to the connection, for its "portkey"; null until the connection stands.
    const MessageRef& GetAnswer() const { return mAnswer; }

    /// The tag that answers must echo.
    int64_t GetTag() const { return mTag; }

    /// Whether the search is still under way.
    bool IsSearching() const;

    /// The server that `answer` from `sender` names for a query with `tag` for `systemName` and a link on `basePort`:
    /// the sender's address with the derived port, or the invalid address with port 0 when the tag differs or is
    /// missing, or when the answer names another system. That last case alone sets `forAnotherSystem` when given.
    [[nodiscard]] static IPAddressAndPort EvaluateAnswer(const Message& answer, const IPAddressAndPort& sender,
                                                         int64_t tag, const String& systemName, uint16_t basePort,
                                                         bool* forAnotherSystem = nullptr);

    /// A non-blocking UDP socket on an ephemeral port that has joined `group`; null on failure.
    [[nodiscard]] static ConstSocketRef CreateDiscoveryUDPSocket(const IPAddressAndPort& group);

protected:
    void InternalThreadEntry() override;

private:
    struct Destination
    {
        ConstSocketRef socket;
        IPAddressAndPort group;
    };

    /// What a search that connected hands over.
    struct Outcome
    {
        DataIORef tcpDataIO;
        IPAddressAndPort server;
        MessageRef answer;
    };

    void Init();

    /// Takes the search's outcome once it has ended; until then, and afterwards, nothing.
    void CollectOutcome();

    /// Tells the session, once, that the connection stands.
    void NotifySessionIfConnected();

    void OpenDestinations(Queue<Destination>& destinations);
    void SendQueries(const Queue<Destination>& destinations, const ByteBufferRef& query, uint64_t now,
                     uint64_t& nextQueryTime, uint64_t& interval);
    /// Reads the answers that arrived; a socket when one of them led to a connect that was started.
    ConstSocketRef ReadAnswers(Queue<Destination>& destinations, const Queue<IPAddress>& localAddresses,
                               bool& connectedAtOnce, MessageRef& latestAnswer, IPAddressAndPort& server);
    void WarnOfAnswerForAnotherSystem(const Message& answer, const IPAddressAndPort& sender);
    void ReleaseDestinations(Queue<Destination>& destinations);
    void Publish(const Outcome& outcome);

    const String mSystemName;
    const uint16_t mPort;
    AbstractReflectSession* mSession;
    int64_t mTag = 0;
    MessageRef mQuery;
    bool mWarnedOfAnotherSystem = false; ///< the name-resolution thread's own

    mutable Mutex mLock;
    bool mRunning = false; ///< under mLock
    Outcome mPublished;    ///< under mLock; written by the search as it ends

    // The owner's side.
    bool mShutDown = false;
    bool mSearchEnded = false;
    DataIORef mTCPDataIO;
    IPAddressAndPort mServer;
    MessageRef mAnswer;
    ConstSocketRef mOwnerWakeupSocket;
};

} // namespace zentcommon
