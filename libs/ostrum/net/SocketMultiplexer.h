#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/base/Status.h"
#include "ostrum/platform/Sockets.h"

#include <array>
#include <cstdint>

namespace ostrum
{

/// The one place where the library blocks on sockets. Each cycle: register the sockets of interest, wait, then ask
/// which were signalled. Registrations made after a wait belong to the next one, so the results of a cycle can be
/// read while the next is being set up; they stay readable until the following wait.
///
/// At most 64 sockets of each kind are watched in one cycle; further ones are dropped without a word, on every
/// platform alike. Owned by one thread; no lock, no heap memory. Other threads wake a waiting one only through a
/// registered socket.
class SocketMultiplexer
{
public:
    enum EventKind : int32_t
    {
        kReadReady,
        kWriteReady,
        kExceptionRaised, ///< where the platform reports a failed non-blocking connect here
        kNumEventKinds,
    };

    static constexpr uint32_t kMaxSocketsPerKind = 64;

    SocketMultiplexer();

    /// "Bad Argument" for a negative socket. A socket that is already registered for the kind stays registered once.
    status_t RegisterSocket(int32_t socket, EventKind kind);

    /// Whether the last wait found the socket ready for the kind; false for a socket that it did not watch.
    bool IsSocketSignalled(int32_t socket, EventKind kind) const;

    /// Waits until a registered socket is ready or the absolute run-time `deadline` (kTimeNever: none) has come.
    /// Returns the number of readiness marks, 0 on time-out or interruption, negative on a socket error (whose code
    /// the platform keeps). With nothing registered it only sleeps until the deadline.
    int32_t WaitForEvents(uint64_t deadline = kTimeNever);

private:
    struct SocketSets
    {
        std::array<int32_t, kNumEventKinds> highest;
        std::array<uint32_t, kNumEventKinds> counts;
        std::array<uint64_t, kNumEventKinds> ready;
        std::array<std::array<int32_t, kMaxSocketsPerKind>, kNumEventKinds> sockets;

        void Clear();
    };

    SocketSets mSets[2];
    int32_t mFillingIndex = 0;
};

} // namespace ostrum
