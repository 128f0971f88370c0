/*
 * Turns console control events into an orderly end of the server's event loop. An event arrives on
 * its own thread at the multiplexer, which passes it to each registered handler. A session that
 * handles it writes one byte to its socket pair; the server's thread reads that byte in DoInput
 * and calls SignalReceived, which ends the server. Sessions register on attach and unregister on
 * detach, and the console routine is installed only while some handler has signals to handle.
 */
#include "ostrum/server/SignalHandlerSession.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketTransfer.h"
#include "ostrum/platform/ConsoleSignals.h"

#include <array>

namespace ostrum
{
namespace
{

constexpr std::array<int32_t, 5> kConsoleEvents = {
    platform::kConsoleCtrlC,  platform::kConsoleCtrlBreak, platform::kConsoleClose,
    platform::kConsoleLogOff, platform::kConsoleShutdown,
};

constexpr uint32_t kSignalBytesPerRead = 64;

// The routine receives nothing but the event type, so it finds the handlers through the singleton.
void RouteConsoleEvent(int32_t eventType)
{
    (void)ConsoleSignalMultiplexer::Get().ConsoleControlRoutine(eventType);
}

} // namespace

status_t ISignalHandler::GetHandledSignal(uint32_t index, int32_t& signal) const
{
    // The error past the last index (here 5) is what ends the loops that list a handler's signals.
    if (index >= kConsoleEvents.size())
        return kBadArgument;
    signal = kConsoleEvents[index];
    return kSuccess;
}

ConsoleSignalMultiplexer& ConsoleSignalMultiplexer::Get()
{
    static Immortal<ConsoleSignalMultiplexer> sMultiplexer;
    return *sMultiplexer;
}

status_t ConsoleSignalMultiplexer::AddSignalHandler(ISignalHandler* handler)
{
    // Held to the end, so adds and removals run one at a time. It is taken before mLock, and the
    // order must stay the same everywhere.
    const MutexGuard installGuard(mInstallLock);
    int32_t change = 0;
    {
        const MutexGuard guard(mLock);
        if (mHandlers.Append(handler) == nullptr)
            return kOutOfMemory;
        change = RebuildSignalSet();
    }
    const status_t status = ApplyRoutineChange(change);
    if (status.IsError())
    {
        // With mInstallLock still held, no other handler can have been added, so the last item is
        // the one appended above. The rebuild's result is dropped because no routine was
        // installed.
        const MutexGuard guard(mLock);
        (void)mHandlers.RemoveItemAt(mHandlers.GetNumItems() - 1);
        (void)RebuildSignalSet();
    }
    return status;
}

void ConsoleSignalMultiplexer::RemoveSignalHandler(ISignalHandler* handler)
{
    const MutexGuard installGuard(mInstallLock);
    int32_t change = 0;
    {
        const MutexGuard guard(mLock);
        const int32_t index = mHandlers.IndexOf(handler);
        if (index < 0)
            return;
        (void)mHandlers.RemoveItemAt(static_cast<uint32_t>(index));
        change = RebuildSignalSet();
    }
    (void)ApplyRoutineChange(change);
}

// Call with mLock held. Returns 1 when the set of signals stops being empty, -1 when it becomes
// empty and 0 otherwise: a first handler with five signals gives 1, a second with the same five
// gives 0.
int32_t ConsoleSignalMultiplexer::RebuildSignalSet()
{
    Queue<int32_t> signals;
    for (ISignalHandler* const handler : mHandlers)
    {
        int32_t signal = 0;
        for (uint32_t index = 0; handler->GetHandledSignal(index, signal).IsSuccess(); ++index)
            if (signals.IndexOf(signal) < 0)
                (void)signals.Append(signal);
    }
    signals.Sort();
    const bool wasEmpty = mCurrentSignals.IsEmpty();
    const bool isEmpty = signals.IsEmpty();
    mCurrentSignals.SwapContents(signals);
    if (wasEmpty == isEmpty)
        return 0;
    return isEmpty ? -1 : 1;
}

status_t ConsoleSignalMultiplexer::ApplyRoutineChange(int32_t change)
{
    // Outside mLock: removing the routine waits for a walk that may be under way, and the walk takes mLock.
    if (change < 0 && mRoutineInstalled)
    {
        platform::RemoveConsoleControlRoutine();
        mRoutineInstalled = false;
    }
    else if (change > 0 && !mRoutineInstalled)
    {
        const status_t status = platform::InstallConsoleControlRoutine(RouteConsoleEvent);
        if (status.IsError())
            return status;
        mRoutineInstalled = true;
    }
    return kSuccess;
}

bool ConsoleSignalMultiplexer::ConsoleControlRoutine(int32_t eventType)
{
    // Held for the whole walk, so RemoveSignalHandler cannot return while its handler is still
    // being called.
    const MutexGuard guard(mLock);
    for (ISignalHandler* const handler : mHandlers)
        handler->HandleSignal(eventType);
    return true;
}

bool ConsoleSignalMultiplexer::IsRoutineInstalled() const
{
    const MutexGuard guard(mInstallLock);
    return mRoutineInstalled;
}

status_t SignalHandlerSession::AttachedToServer()
{
    const status_t status = AbstractReflectSession::AttachedToServer();
    // If registering fails, the detach hook may still run; RemoveSignalHandler then finds no entry
    // and returns.
    return status.IsError() ? status : ConsoleSignalMultiplexer::Get().AddSignalHandler(this);
}

void SignalHandlerSession::AboutToDetachFromServer()
{
    // Unregistering comes first, so no event can reach this session while the base class detaches
    // it.
    ConsoleSignalMultiplexer::Get().RemoveSignalHandler(this);
    AbstractReflectSession::AboutToDetachFromServer();
}

ConstSocketRef SignalHandlerSession::CreateDefaultSocket()
{
    ConstSocketRef sessionEnd;
    // The session keeps one end for HandleSignal to write to and returns the other for the server
    // to read.
    if (CreateConnectedSocketPair(mSignalSocket, sessionEnd, false).IsError())
        return ConstSocketRef();
    return sessionEnd;
}

void SignalHandlerSession::HandleSignal(int32_t signal)
{
    // Runs on the event's thread under the multiplexer's lock, which also orders it after the attach and before the
    // detach of this session.
    if (!IsAttached())
        return;
    int32_t handled = 0;
    for (uint32_t index = 0; GetHandledSignal(index, handled).IsSuccess(); ++index)
        if (handled == signal)
        {
            // Only the low eight bits travel, and DoInput reads them back as signed: -1 is sent as
            // 255 and arrives as -1. Values outside -128 to 127 would change.
            const auto byte = static_cast<uint8_t>(signal);
            (void)SendData(mSignalSocket, &byte, 1, false);
            return;
        }
}

// Reads the bytes directly, without the gateway, until a read gives zero or less. Reads of 64, 6
// and 0 bytes return 70. A failing read returns -1, though signals from earlier reads have already
// been delivered.
int32_t SignalHandlerSession::DoInput(AbstractGatewayMessageReceiver& /*receiver*/, uint32_t /*maxBytes*/)
{
    const DataIORef& dataIO = GetDataIO();
    const ConstSocketRef& socket = dataIO ? dataIO->GetReadSelectSocket() : GetNullSocket();
    int32_t total = 0;
    int32_t result = 0;
    do
    {
        uint8_t bytes[kSignalBytesPerRead];
        result = ReceiveData(socket, bytes, sizeof bytes, false);
        for (int32_t i = 0; i < result; ++i)
            SignalReceived(static_cast<int8_t>(bytes[i]));
        if (result > 0)
            total += result;
    } while (result > 0);
    return result < 0 ? -1 : total;
}

void SignalHandlerSession::SignalReceived(int32_t signal)
{
    OSTRUM_LOG(LogLevel::Critical, "Signal %i received, ending event loop!\n", static_cast<int>(signal));
    EndServer();
}

void SignalHandlerSession::MessageReceivedFromGateway(const MessageRef& /*message*/, void* /*userData*/) {}

} // namespace ostrum
