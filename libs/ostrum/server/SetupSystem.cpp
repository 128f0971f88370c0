/*
 * Keeps counted process-wide state behind the set-up objects. The first live part of a kind starts
 * its resource and the last one stops it, all under one bookkeeping lock in a state object that is
 * never destroyed. The sanity part swaps known values in two independent ways and ends the process
 * on a mismatch. CompleteSetupSystem holds one part of each kind, and its destructor empties the
 * object pools before those parts go.
 */
#include "ostrum/server/SetupSystem.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/ObjectManager.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/platform/SocketLibrary.h"
#include "ostrum/text/String.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace ostrum
{
namespace
{

/// What the set-up objects share. Never destroyed, so that a set-up object that is itself a static may go last.
struct SetupState
{
    std::mutex bookkeeping; // the counts, the main thread and the set-up mutex's life
    int32_t numNetworkParts = 0;
    int32_t numThreadParts = 0;
    // Stays true after the last part is gone, so a set-up built later cannot change the choice.
    bool singleThreadedDecided = false;
    std::thread::id mainThread;
    std::optional<Mutex> setupMutex;
};

SetupState& GetSetupState()
{
    static Immortal<SetupState> state;
    return *state;
}

// --- Byte-order self-test -------------------------------------------------------------------------------------------

/// A second way to swap, by shifting, so that a fault in one of them shows against the other.
template <typename T>
T SwapByShifting(T value)
{
    using Bits = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
    const auto bits = std::bit_cast<Bits>(value);
    Bits swapped = 0;
    // Moves byte i to the mirrored place. For 0x1234, i = 0 puts 0x34 in the high byte (0x3400)
    // and i = 1 adds 0x12, giving 0x3412. The cast narrows the result again after integer
    // promotion.
    for (size_t i = 0; i < sizeof(T); ++i)
        swapped |= static_cast<Bits>(((bits >> (8 * i)) & 0xFF) << (8 * (sizeof(T) - 1 - i)));
    return std::bit_cast<T>(swapped);
}

[[noreturn]] void FailSanityCheck(const char* reason, const char* routine)
{
    std::fputs("SanitySetupSystem:  OSTRUM COMPILATION RUNTIME SANITY CHECK FAILED!\n", stdout);
    std::printf("REASON:  %s %s\n", reason, routine);
    std::fputs("PLEASE CHECK YOUR COMPILATION SETTINGS!  THIS PROGRAM WILL NOW EXIT.\n", stdout);
    // _Exit runs no exit handlers and need not flush streams, so without this the message could be
    // lost.
    std::fflush(stdout);
    std::_Exit(10);
}

// Compares the bytes as they lie in memory, so the test holds on a host of either byte order.
template <typename T>
bool IsMirrored(T swapped, T original)
{
    std::array<uint8_t, sizeof(T)> swappedBytes;
    std::array<uint8_t, sizeof(T)> originalBytes;
    std::memcpy(swappedBytes.data(), &swapped, sizeof(T));
    std::memcpy(originalBytes.data(), &original, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        if (swappedBytes[i] != originalBytes[sizeof(T) - 1 - i])
            return false;
    return true;
}

// Tests SwapBytes and SwapByShifting each against the mirrored bytes and against a written-out
// constant. The comparison uses bit patterns, because comparing floating-point values would miss
// some differences, such as the sign of zero.
template <typename T, typename Bits>
void CheckSwap(Bits originalBits, Bits swappedBits, const char* reason)
{
    const auto original = std::bit_cast<T>(originalBits);
    const T swapOne = SwapBytes(original);
    const T swapTwo = SwapByShifting(original);
    if (!IsMirrored(swapOne, original) || std::bit_cast<Bits>(swapOne) != swappedBits)
        FailSanityCheck(reason, "(swapOne)");
    if (!IsMirrored(swapTwo, original) || std::bit_cast<Bits>(swapTwo) != swappedBits)
        FailSanityCheck(reason, "(swapTwo)");
    // Floating-point values must also survive the way back. Both routines undo the result of
    // SwapBytes, so the second check crosses one routine with the other.
    if constexpr (std::is_floating_point_v<T>)
    {
        if (std::bit_cast<Bits>(SwapBytes(swapOne)) != originalBits)
            FailSanityCheck(reason, "(origOne)");
        if (std::bit_cast<Bits>(SwapByShifting(swapOne)) != originalBits)
            FailSanityCheck(reason, "(origTwo)");
    }
}

void CheckByteOrderRoutines()
{
    CheckSwap<uint16_t, uint16_t>(0x1234, 0x3412, "16-bit swap macro does not work!");
    CheckSwap<uint32_t, uint32_t>(0x12345678, 0x78563412, "32-bit swap macro does not work!");
    CheckSwap<uint64_t, uint64_t>(0x1234567812312312, 0x1223311278563412, "64-bit swap macro does not work!");
    CheckSwap<float, uint32_t>(0xC996B43F, 0x3FB496C9, "float swap macro does not work!"); // -1234567.875
    CheckSwap<double, uint64_t>(0xC31153E21E9E378D, 0x8D379E1EE25311C3, "double swap macro does not work!");
}

// --- Build flags ----------------------------------------------------------------------------------------------------

constexpr std::array kBuildFlags = {
    "OSTRUM_MAX_ASYNC_CONNECT_DELAY_MICROSECONDS=18446744073709551615",
    "OSTRUM_64_BIT_PLATFORM",
    "OSTRUM_NO_EXCEPTIONS",
    "OSTRUM_ENABLE_ZLIB_ENCODING",
    "OSTRUM_HASHTABLE_DEFAULT_CAPACITY=7",
    "SMALL_QUEUE_SIZE=3",
    "SMALL_OSTRUM_STRING_LENGTH=7",
    "OSTRUM_INCLUDE_SOURCE_LOCATION_IN_LOGTIME",
    "OSTRUM_LOG_VERBOSE_SOURCE_LOCATIONS",
};
// The flag texts are plain literals that do not follow the code by themselves. If the queue's
// inline capacity became 4, the build would stop here until the text was changed too.
static_assert(Queue<int32_t>::kNumInlineItems == 3, "SMALL_QUEUE_SIZE above must follow the queue");
static_assert(Hashtable<int32_t, int32_t>::kDefaultCapacity == 7,
              "OSTRUM_HASHTABLE_DEFAULT_CAPACITY above must follow the table");
static_assert(String::kInlineSize - 1 == 7, "SMALL_OSTRUM_STRING_LENGTH above must follow the string");

} // namespace

NetworkSetupSystem::NetworkSetupSystem()
{
    SetupState& state = GetSetupState();
    const std::lock_guard lock(state.bookkeeping);
    // The count is raised before the test, so only the step from 0 to 1 starts the library;
    // further parts just add to the count.
    if (++state.numNetworkParts == 1 && !platform::StartSocketLibrary())
        OSTRUM_ASSERT(false, "NetworkSetupSystem:  Could not initialize Winsock!");
}

NetworkSetupSystem::~NetworkSetupSystem()
{
    SetupState& state = GetSetupState();
    const std::lock_guard lock(state.bookkeeping);
    if (--state.numNetworkParts == 0)
        platform::StopSocketLibrary();
}

ThreadSetupSystem::ThreadSetupSystem(bool singleThreaded)
{
    SetupState& state = GetSetupState();
    const std::lock_guard lock(state.bookkeeping);
    // Must come before the set-up mutex is built below, which asks whether the process is
    // single-threaded. Only the first part's argument counts: after a first false, a later true is
    // ignored.
    if (!state.singleThreadedDecided)
    {
        state.singleThreadedDecided = true;
        if (singleThreaded)
            Mutex::DeclareProcessSingleThreaded();
    }
    if (++state.numThreadParts == 1)
    {
        // Recorded again whenever the count rises from 0, so after a full teardown the thread that
        // builds the next part becomes the main thread.
        state.mainThread = std::this_thread::get_id();
        state.setupMutex.emplace(!Mutex::IsProcessSingleThreaded());
    }
}

ThreadSetupSystem::~ThreadSetupSystem()
{
    SetupState& state = GetSetupState();
    const std::lock_guard lock(state.bookkeeping);
    if (--state.numThreadParts == 0)
        state.setupMutex.reset();
}

SanitySetupSystem::SanitySetupSystem()
{
    CheckByteOrderRoutines();
}

CompleteSetupSystem::CompleteSetupSystem(bool singleThreaded) : mThreads(singleThreaded) {}

// The body runs before the members are destroyed, so mThreads still keeps the set-up mutex alive.
// The unlock has to stay inside the body, as destroying mThreads may destroy the mutex.
CompleteSetupSystem::~CompleteSetupSystem()
{
    // Every set-up object does this, not only the last: pools keep idle slabs that nobody else gives back.
    Mutex* setupMutex = GetSetupMutex();
    if (setupMutex)
        setupMutex->Lock();
    (void)AbstractObjectRecycler::DropAllCachedObjects();
    if (setupMutex)
        setupMutex->Unlock();
}

bool IsCurrentThreadMainThread()
{
    SetupState& state = GetSetupState();
    // A default id stands for no thread, so it still marks "no set-up object" after the lock is
    // released. The count is tested because mainThread keeps its old value after teardown.
    std::thread::id mainThread;
    {
        const std::lock_guard lock(state.bookkeeping);
        if (state.numThreadParts > 0)
            mainThread = state.mainThread;
    }
    OSTRUM_ASSERT(mainThread != std::thread::id(), "IsCurrentThreadMainThread() cannot be called unless there is a "
                                                   "CompleteSetupSystem object on the stack!");
    return mainThread == std::this_thread::get_id();
}

// The bookkeeping lock covers only the lookup. The returned pointer is valid just as long as some
// thread part lives, so the caller must keep a set-up object alive while using it.
Mutex* GetSetupMutex()
{
    SetupState& state = GetSetupState();
    const std::lock_guard lock(state.bookkeeping);
    return state.setupMutex ? &*state.setupMutex : nullptr;
}

void LogBuildFlags(LogLevel level)
{
    if (GetHighestLogLevel() < level)
        return;
    for (const char* flag : kBuildFlags)
        OSTRUM_LOG(level, "OSTRUM code was compiled with preprocessor flag -D%s\n", flag);
}

} // namespace ostrum
