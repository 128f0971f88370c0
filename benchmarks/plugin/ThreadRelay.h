#pragma once

// The baseline of the latency figures: the least that a value's trip from a host thread across three threads and
// loopback TCP can cost. The calling thread hands a value to a second thread, which hands it to a third, which
// writes it to a loopback TCP connection; a receiving thread reads it. Each hand-over is a mutex, a condition
// variable and its wake-up, as a plain implementation would do it, with no batching delay; Nagle's algorithm is
// off, as on the plug-in's links.
//
// One caller thread at a time.

#include "ostrum/net/Socket.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace bench
{

class ThreadRelay
{
public:
    /// Connects the loopback pair and starts the threads; IsReady tells whether that worked.
    ThreadRelay();
    ~ThreadRelay();

    ThreadRelay(const ThreadRelay&) = delete;
    ThreadRelay& operator=(const ThreadRelay&) = delete;

    bool IsReady() const { return mReady; }

    /// Relays one value and returns the microseconds from the hand-over until the receiving side had read it.
    double Relay();

private:
    /// One value handed from one thread to the next; empty means none waiting.
    struct HandOver
    {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<uint64_t> value;
        bool stop = false;

        void Put(uint64_t next);
        /// Waits for a value; none once stopped.
        std::optional<uint64_t> Take();
        void Stop();
    };

    void Pass();
    void Write();
    void Receive();

    ostrum::ConstSocketRef mWriteEnd;
    ostrum::ConstSocketRef mReadEnd;
    bool mReady = false;
    HandOver mToSecond;
    HandOver mToThird;
    HandOver mReceived; ///< carries the receipt time back to the caller, in nanoseconds of the steady clock
    std::thread mSecond;
    std::thread mThird;
    std::thread mReceiver;
};

} // namespace bench
