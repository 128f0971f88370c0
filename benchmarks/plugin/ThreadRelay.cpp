/*
 * Runs five threads that each block on a one-value slot or a socket read, so a value moves on only
 * when the thread before it wakes the next. Both directions end in the same slot, mReceived, which
 * holds a clock reading rather than the value sent, so one trip must finish before another starts.
 * Shutdown follows the flow of data, since each thread is joined before the socket or slot it
 * feeds is closed or stopped.
 */
#include "ThreadRelay.h"

#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketTransfer.h"

#include <chrono>

namespace bench
{
namespace
{

uint64_t SteadyNanos()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

/// Reads whole eight-byte values from `socket` until it closes, passing each to `onValue`.
template <typename OnValue>
void ReadValues(const ostrum::ConstSocketRef& socket, OnValue onValue)
{
    uint64_t value = 0;
    uint32_t have = 0;
    for (;;)
    {
        // A stream may split a value: after a read of 5 bytes, the next asks for the remaining 3
        // at offset 5.
        const int32_t read =
            ostrum::ReceiveData(socket, reinterpret_cast<uint8_t*>(&value) + have, sizeof value - have, true);
        if (read <= 0)
            return;
        have += static_cast<uint32_t>(read);
        if (have == sizeof value)
        {
            onValue(value);
            have = 0;
        }
    }
}

} // namespace

// Overwrites a value not yet taken; nothing queues here.
void ThreadRelay::HandOver::Put(uint64_t next)
{
    {
        const std::lock_guard guard(lock);
        value = next;
    }
    // Notifies after unlocking, so the woken thread need not wait for this one to release the
    // lock.
    changed.notify_one();
}

std::optional<uint64_t> ThreadRelay::HandOver::Take()
{
    std::unique_lock guard(lock);
    // The predicate catches a value put before the wait began and ignores spurious wake-ups.
    changed.wait(guard, [this] { return value.has_value() || stop; });
    // A stop wins over a waiting value, which is then dropped. Otherwise the exchange empties the
    // slot for the next Put.
    return stop ? std::nullopt : std::exchange(value, std::nullopt);
}

void ThreadRelay::HandOver::Stop()
{
    {
        const std::lock_guard guard(lock);
        stop = true;
    }
    changed.notify_all();
}

ThreadRelay::ThreadRelay()
{
    mReady = ostrum::CreateConnectedSocketPair(mWriteEnd, mReadEnd, true).IsSuccess() &&
             ostrum::CreateConnectedSocketPair(mBackWriteEnd, mBackReadEnd, true).IsSuccess();
    if (!mReady)
        return;
    mSecond = std::thread([this] { Pass(); });
    mThird = std::thread([this] { Write(); });
    mReceiver = std::thread([this] { Receive(); });
    mBackReceiver = std::thread([this] { ReceiveBack(); });
    mLast = std::thread([this] { Arrive(); });
}

ThreadRelay::~ThreadRelay()
{
    // Without both connections no thread was started, so there is nothing to join.
    if (!mReady)
        return;
    mToSecond.Stop();
    mToThird.Stop();
    mSecond.join();
    mThird.join();
    // The receiver's read ends with the connection.
    mWriteEnd.Reset();
    mReceiver.join();
    mBackWriteEnd.Reset();
    mBackReceiver.join();
    mToLast.Stop();
    mLast.join();
}

double ThreadRelay::Relay()
{
    const uint64_t start = SteadyNanos();
    mToSecond.Put(start);
    const std::optional<uint64_t> received = mReceived.Take();
    // Nanoseconds to microseconds: a difference of 42,500 gives 42.5.
    return received ? double(*received - start) / 1000.0 : 0.0;
}

double ThreadRelay::RelayBack()
{
    const uint64_t sent = SteadyNanos();
    if (ostrum::SendData(mBackWriteEnd, &sent, sizeof sent, true) != int32_t(sizeof sent))
        return 0.0;
    // Read after the send returns, which leaves the cost of the write out of the result.
    const uint64_t written = SteadyNanos();
    const std::optional<uint64_t> received = mReceived.Take();
    // Signed: the third thread may have it before this thread, back from the write, reads the clock.
    return received ? double(int64_t(*received) - int64_t(written)) / 1000.0 : 0.0;
}

void ThreadRelay::Pass()
{
    while (const std::optional<uint64_t> value = mToSecond.Take())
        mToThird.Put(*value);
}

void ThreadRelay::Write()
{
    while (const std::optional<uint64_t> value = mToThird.Take())
    {
        const uint64_t bytes = *value;
        (void)ostrum::SendData(mWriteEnd, &bytes, sizeof bytes, true);
    }
}

void ThreadRelay::Receive()
{
    ReadValues(mReadEnd, [this](uint64_t) { mReceived.Put(SteadyNanos()); });
}

void ThreadRelay::ReceiveBack()
{
    ReadValues(mBackReadEnd, [this](uint64_t value) { mToLast.Put(value); });
}

void ThreadRelay::Arrive()
{
    while (mToLast.Take())
        mReceived.Put(SteadyNanos());
}

} // namespace bench
