/*
 * Waits for sockets to become ready, using two sets of registrations that swap roles.
 * RegisterSocket fills one set, WaitForEvents hands it to the platform and then makes it the
 * readable one, and IsSocketSignalled looks up the marks there. The other set is cleared for the
 * next cycle, so sockets have to be registered again before each wait.
 */
#include "ostrum/net/SocketMultiplexer.h"

#include <algorithm>
#include <span>

namespace ostrum
{

// A ready mark is one bit of a 64-bit word, so the limit must also stay within 64.
static_assert(SocketMultiplexer::kMaxSocketsPerKind == platform::kMaxSocketsPerWaitKind);

void SocketMultiplexer::SocketSets::Clear()
{
    highest.fill(-1);
    counts.fill(0);
    ready.fill(0);
}

SocketMultiplexer::SocketMultiplexer()
{
    mSets[0].Clear();
    mSets[1].Clear();
}

status_t SocketMultiplexer::RegisterSocket(int32_t socket, EventKind kind)
{
    if (socket < 0)
        return kBadArgument;
    SocketSets& sets = mSets[mFillingIndex];
    auto& sockets = sets.sockets[kind];
    uint32_t& count = sets.counts[kind];
    if (std::find(sockets.begin(), sockets.begin() + count, socket) == sockets.begin() + count &&
        count < kMaxSocketsPerKind)
        sockets[count++] = socket;
    sets.highest[kind] = std::max(sets.highest[kind], socket);
    return kSuccess;
}

bool SocketMultiplexer::IsSocketSignalled(int32_t socket, EventKind kind) const
{
    const SocketSets& sets = mSets[1 - mFillingIndex];
    const auto& sockets = sets.sockets[kind];
    const auto end = sockets.begin() + sets.counts[kind];
    const auto found = std::find(sockets.begin(), end, socket);
    // The place in the list is the bit number: a socket registered fourth is at index 3, so bit 3
    // is its mark.
    return found != end && (sets.ready[kind] >> (found - sockets.begin()) & 1) != 0;
}

int32_t SocketMultiplexer::WaitForEvents(uint64_t deadline)
{
    uint64_t timeout = kTimeNever;
    if (deadline != kTimeNever)
    {
        const uint64_t now = GetRunTimeMicros();
        // A deadline already past gives 0, a mere poll, where the unsigned subtraction would wrap
        // into an enormous wait. Deadline 5000 at time 4200 waits 800.
        timeout = deadline > now ? deadline - now : 0;
    }

    SocketSets& sets = mSets[mFillingIndex];
    int32_t result = 0;
    if (*std::max_element(sets.highest.begin(), sets.highest.end()) < 0)
        Snooze(timeout);
    else
    {
        std::array<std::span<const platform::SocketHandle>, kNumEventKinds> sockets;
        for (size_t kind = 0; kind < kNumEventKinds; ++kind)
            sockets[kind] = std::span<const platform::SocketHandle>(sets.sockets[kind].data(), sets.counts[kind]);
        result = platform::WaitForSockets(sockets, sets.ready, timeout);
        if (result < 0 && platform::IsInterruptedError(platform::GetLastSocketError()))
            result = 0;
    }

    // Swapped after errors and plain sleeps too, so old registrations do not leak into the next
    // cycle.
    mFillingIndex = 1 - mFillingIndex;
    mSets[mFillingIndex].Clear();
    return result;
}

} // namespace ostrum
