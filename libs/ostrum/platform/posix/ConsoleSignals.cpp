/*
 * Turns four signals into calls of one installed routine, made in an ordinary thread. The handler
 * puts an event byte into a pipe, and the relay thread reads it and calls the routine. Installing
 * goes from pipe to thread to write end to handlers; removing takes the handlers away first and
 * closes the pipe last. All of it shares one unlocked relay, so installing and removing must not
 * overlap.
 */
#include "ostrum/platform/ConsoleSignals.h"

#include "ostrum/platform/Threads.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace ostrum::platform
{
namespace
{

struct SignalEvent
{
    int signal;
    int32_t event;
};

// Each event travels as a single byte, so its value must fit in one and differ from kStopByte.
constexpr std::array<SignalEvent, 4> kSignalEvents = {{
    {SIGINT, kConsoleCtrlC},
    {SIGQUIT, kConsoleCtrlBreak},
    {SIGHUP, kConsoleClose},
    {SIGTERM, kConsoleShutdown},
}};

/// Written by the relay's owner to end it.
constexpr uint8_t kStopByte = 0xFF;

/// A signal handler may only do what is safe there: it writes the event into a pipe, and an ordinary thread reads it
/// and calls the routine.
struct Relay
{
    int pipeEnds[2] = {-1, -1};
    ThreadHandle thread;
    bool threadStarted = false;
    // Entry i belongs to kSignalEvents[i].
    std::array<struct sigaction, kSignalEvents.size()> previous{};
    ConsoleControlRoutine routine = nullptr;
};

Relay gRelay;
// Apart from gRelay and atomic because the handler reads it, in whatever thread the signal lands;
// at -1 signals are dropped.
std::atomic<int> gWriteEnd = -1;

extern "C" void OnConsoleSignal(int signal)
{
    // The interrupted code may be about to look at errno, which write can change.
    const int savedErrno = errno;
    const int writeEnd = gWriteEnd.load();
    for (const SignalEvent& each : kSignalEvents)
        if (each.signal == signal && writeEnd >= 0)
        {
            const uint8_t byte = static_cast<uint8_t>(each.event);
            (void)!write(writeEnd, &byte, 1);
        }
    errno = savedErrno;
}

void RunRelay(void* /*unused*/)
{
    // Both fields are set before the thread starts, so no lock is needed.
    const int readEnd = gRelay.pipeEnds[0];
    const ConsoleControlRoutine routine = gRelay.routine;
    while (true)
    {
        uint8_t byte = 0;
        const ssize_t result = read(readEnd, &byte, 1);
        if (result < 0 && errno == EINTR)
            continue;
        // A result of 0 means that no write end is open any more.
        if (result <= 0 || byte == kStopByte)
            return;
        routine(static_cast<int32_t>(byte));
    }
}

void ClosePipe()
{
    for (int& end : gRelay.pipeEnds)
        if (end >= 0)
        {
            (void)close(end);
            end = -1;
        }
}

} // namespace

status_t InstallConsoleControlRoutine(ConsoleControlRoutine routine)
{
    // A second routine is refused until the first is removed.
    if (routine == nullptr || gRelay.routine != nullptr)
        return kBadArgument;
    if (pipe2(gRelay.pipeEnds, O_CLOEXEC) != 0)
        return StatusFromErrno();
    gRelay.routine = routine;
    if (const status_t started = StartThread(RunRelay, nullptr, gRelay.thread); started.IsError())
    {
        ClosePipe();
        gRelay.routine = nullptr;
        return started;
    }
    gRelay.threadStarted = true;
    // Set before any handler is in place, so that the first signal already finds the pipe.
    gWriteEnd = gRelay.pipeEnds[1];

    struct sigaction action
    {
    };
    action.sa_handler = OnConsoleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignalEvents.size(); ++i)
        if (sigaction(kSignalEvents[i].signal, &action, &gRelay.previous[i]) != 0)
        {
            // Taken before the calls below can overwrite errno.
            const status_t failure = StatusFromErrno();
            for (size_t j = 0; j < i; ++j)
                (void)sigaction(kSignalEvents[j].signal, &gRelay.previous[j], nullptr);
            RemoveConsoleControlRoutine();
            return failure;
        }
    return kSuccess;
}

void RemoveConsoleControlRoutine()
{
    if (gRelay.routine == nullptr)
        return;
    for (size_t i = 0; i < kSignalEvents.size(); ++i)
        (void)sigaction(kSignalEvents[i].signal, &gRelay.previous[i], nullptr);
    gWriteEnd = -1;
    // The stop byte queues behind events already in the pipe, so those still reach the routine.
    const uint8_t stop = kStopByte;
    (void)!write(gRelay.pipeEnds[1], &stop, 1);
    // The pipe may close only after the thread has stopped reading it. The routine runs in that
    // thread and so must not call this function.
    if (gRelay.threadStarted)
        (void)JoinThread(gRelay.thread);
    gRelay.threadStarted = false;
    ClosePipe();
    gRelay.routine = nullptr;
}

} // namespace ostrum::platform
