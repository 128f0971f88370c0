#pragma once

#include "ostrum/base/NotCopyable.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/io/PulseNode.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/server/ReflectSessionFactory.h"
#include "ostrum/server/ServerComponentHost.h"
#include "ostrum/text/String.h"

#include <cstdint>

/// The single-threaded event loop that carries a thread's network conversations. It owns a set of sessions; once per
/// cycle it asks each what it wants to read and write, waits in its socket multiplexer until a socket is ready or the
/// earliest timed event is due, moves bytes, fires the due pulses, watches for stalled output, and at the end of the
/// cycle removes the sessions that asked to go (the lame ducks).
///
/// Use: construct; add the first sessions with AddNewSession (one over the owning thread's wake-up socket, so that
/// messages from the owner wake the loop); run ServerProcessLoop until a session calls EndServer; Cleanup; destroy.
///
/// A session leaves the sessions table only in the sweep at the end of a cycle or in Cleanup, never in the middle of
/// a pass, so a session that fails or ends in a pass is still visited by the rest of it. Each cycle acts only on the
/// sockets that a session registered for that cycle.
///
/// When told that the computer is about to sleep, the server drops every TCP connection to another host, holds back
/// the reconnect timers of those that will come back, and reconnects them on wake; connect requests made while the
/// computer sleeps are attached without connecting and connected on wake.
///
/// Everything runs on the server's one thread; nothing is locked. Other threads reach the loop only through a socket
/// that one of its sessions watches.
namespace ostrum
{

class ReflectServer : public RefCountable, public PulseNode, public ServerComponentHost
{
public:
    /// A session that queues this many further Messages without a writable socket is reported again.
    static constexpr uint32_t kQueueGrowthWarningStep = 100;

    ReflectServer();

    /// Releases the tables without calling any session hook; owners call Cleanup first.
    ~ReflectServer() override;

    /// Runs cycles until EndServer. Success when EndServer ended it; ReadyToRun's error; the socket error's text when
    /// the wait failed.
    [[nodiscard]] virtual status_t ServerProcessLoop();

    /// Detaches every session (without the "Closed" line) and empties both tables.
    virtual void Cleanup();

    /// Equips the session with a gateway and a data I/O over `socket` (or the session's default socket when it is
    /// null; with neither, the session takes part through its pulses only) and attaches it.
    [[nodiscard]] status_t AddNewSession(const Ref<AbstractReflectSession>& session,
                                         const ConstSocketRef& socket) override;

    /// Enters the session into the table and runs its start-up hook; on failure the detach hook runs, what the
    /// session queued is flushed and the table is as before.
    [[nodiscard]] virtual status_t AttachNewSession(const Ref<AbstractReflectSession>& session);

    /// Starts a non-blocking connect and attaches the session over the connecting socket. A connect that cannot even
    /// start is not a failure: the session is attached over a socket whose peer is closed and handles the loss in the
    /// first cycle. While the computer sleeps, the session is attached without connecting and connected on wake.
    [[nodiscard]] status_t AddNewConnectSession(const Ref<AbstractReflectSession>& session, const IPAddress& address,
                                                uint16_t port, uint64_t autoReconnectDelay,
                                                uint64_t connectTimeout) override;

    /// Attaches the session with its connect destination but without a socket.
    [[nodiscard]] status_t AddDeferredConnectSession(const Ref<AbstractReflectSession>& session,
                                                     const IPAddress& address, uint16_t port,
                                                     uint64_t autoReconnectDelay, uint64_t connectTimeout);

    const SessionTable& GetSessions() const override { return mSessions; }
    const FactoryTable& GetFactories() const override { return mFactories; }

    void EndServer() override { mKeepGoing = false; }

    /// The session's connection was lost or failed: the session ends (and becomes a lame duck) or stays to
    /// reconnect. True when it ends.
    bool DisconnectSession(AbstractReflectSession& session) override;

    /// The session leaves at the end of the cycle; a session that is not in the sessions table is ignored.
    void AddLameDuckSession(AbstractReflectSession& session) override;
    void AddLameDuckSession(const Ref<AbstractReflectSession>& session);

    bool IsHeldForWakeUp(const String& idText) const override { return mWakeUpTable.ContainsKey(idText); }

    /// Empties the lame-duck table, detaching each session. Success while the loop is to go on, "Error" once
    /// EndServer was called.
    [[nodiscard]] status_t ClearLameDucks();

    /// Called once before the first cycle; a failure ends the loop before it starts.
    [[nodiscard]] virtual status_t ReadyToRun();

    /// "OSTRUM".
    virtual const char* GetServerName() const;

    virtual void OnCycleStart() {}
    virtual void OnCycleEnd() {}

    virtual void ComputerIsAboutToSleep();
    virtual void ComputerJustWokeUp();
    void SetComputerIsAboutToSleep(bool sleeping);
    bool IsComputerSleeping() const { return mSleeping; }

    uint64_t GetServerSessionID() const { return mServerSessionID; }

private:
    void RegisterSessionSockets(AbstractReflectSession& session, uint64_t now, uint64_t& deadline);
    void HandleSessionEvents(AbstractReflectSession& session);
    void HandleSessionOutput(AbstractReflectSession& session, const ConstSocketRef& writeSocket);
    /// Writes what a session was given during this cycle's events (one session handing a message to another) at
    /// once, rather than after another wait for the socket.
    void SendOutputQueuedThisCycle(AbstractReflectSession& session);
    void LogConnectionError(AbstractReflectSession& session, bool wasConnecting, const char* side);
    void DetachSession(AbstractReflectSession& session);

    SessionTable mSessions;
    SessionTable mLameDucks;
    FactoryTable mFactories;
    bool mKeepGoing = true;
    uint64_t mServerSessionID;
    SocketMultiplexer mMultiplexer;
    bool mSleeping = false;
    Hashtable<String, bool> mWakeUpTable;
};

using ReflectServerRef = Ref<ReflectServer>;

/// Cleans a server up on every way out of the function that runs it, before the sessions that the function holds
/// go: declare it just after the server and before them.
class ScopedServerCleanup
{
public:
    explicit ScopedServerCleanup(ReflectServer& server) : mServer(server) {}
    ScopedServerCleanup(const ScopedServerCleanup&) = delete;
    ScopedServerCleanup& operator=(const ScopedServerCleanup&) = delete;
    ~ScopedServerCleanup() { mServer.Cleanup(); }

private:
    ReflectServer& mServer;
};

} // namespace ostrum
