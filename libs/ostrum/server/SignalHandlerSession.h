#pragma once

#include "ostrum/base/Mutex.h"
#include "ostrum/base/NotCopyable.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/net/Socket.h"
#include "ostrum/server/AbstractReflectSession.h"

#include <cstdint>

/// Ending a reflect server's event loop on a console control event (Ctrl-C, Ctrl-Break, console close, log-off,
/// shut-down). The system reports such an event on a thread of its own; the session moves it into its server's thread
/// as one byte on a socket pair, which wakes the server's wait.
namespace ostrum
{

/// Something that wants console control events.
class ISignalHandler
{
public:
    virtual ~ISignalHandler() = default;

    /// The signal at `index` of those wanted; "Bad Argument" past the last. By default the five console events:
    /// 0, 1, 2, 5 and 6.
    [[nodiscard]] virtual status_t GetHandledSignal(uint32_t index, int32_t& signal) const;

    /// Called on the thread that reports the event.
    virtual void HandleSignal(int32_t signal) = 0;
};

/// The process's one distributor of console control events: the console control routine is installed while at least
/// one handler wants a signal, and each event goes to every handler in the order they were added. The handler list
/// and the routine's walk over it hold the distributor's lock, so a handler that has been removed is never called
/// again.
class ConsoleSignalMultiplexer : NotCopyable
{
public:
    static ConsoleSignalMultiplexer& Get();

    /// "Out of Memory" when the handler cannot be entered; the system's error when the routine cannot be installed,
    /// and the handler is then not entered.
    [[nodiscard]] status_t AddSignalHandler(ISignalHandler* handler);

    /// Removes the first entry of the handler; nothing when there is none.
    void RemoveSignalHandler(ISignalHandler* handler);

    /// Hands the event to every handler; the event counts as handled.
    bool ConsoleControlRoutine(int32_t eventType);

    bool IsRoutineInstalled() const;

    /// Only Get makes the process's one.
    ConsoleSignalMultiplexer() = default;

private:
    /// Rebuilds the union of the handlers' signals under mLock; tells whether the routine must now be installed
    /// (1), removed (-1) or left as it is (0).
    int32_t RebuildSignalSet();
    status_t ApplyRoutineChange(int32_t change);

    Mutex mInstallLock{true};  ///< taken before mLock; serialises installing and removing the routine
    mutable Mutex mLock{true}; ///< guards the two lists; held by the routine's walk
    Queue<ISignalHandler*> mHandlers;
    Queue<int32_t> mCurrentSignals;
    bool mRoutineInstalled = false; ///< under mInstallLock
};

/// Ends its server's event loop when a console control event arrives. Added with a null socket, it makes its own
/// socket pair; nothing is ever written to its output.
class SignalHandlerSession : public AbstractReflectSession, public ISignalHandler
{
public:
    SignalHandlerSession() = default;

    /// Also registers the session for the console events; a failure aborts the attachment.
    [[nodiscard]] status_t AttachedToServer() override;
    void AboutToDetachFromServer() override;

    /// Reads the signal bytes and passes each to SignalReceived; -1 when the pair has closed.
    int32_t DoInput(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;

    /// A connected pair of non-blocking sockets: one end is kept for the event thread, the other returned.
    ConstSocketRef CreateDefaultSocket() override;

    void HandleSignal(int32_t signal) override;

    /// Logs the signal and ends the server.
    virtual void SignalReceived(int32_t signal);

    void MessageReceivedFromGateway(const MessageRef& message, void* userData) override;

private:
    ConstSocketRef mSignalSocket;
};

} // namespace ostrum
