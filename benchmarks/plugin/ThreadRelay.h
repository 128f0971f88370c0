#pragma once

// The baselines of the latency figures: the least that a value's trip across the plug-in's threads and loopback TCP
// can cost, timed between the same points as the plug-in's trips.
//
// Out, as from the host's audio thread to the system: the calling thread hands a value to a second thread (the
// message thread's place), which hands it to a third (the connection thread's), which writes it to a loopback TCP
// connection; the time runs until a receiving thread (the system's) has read its last byte.
// Back, as from the system to the host parameter: the calling thread (the system's) writes a value to a loopback
// TCP connection; a reading thread (the connection thread's) reads it and hands it to a third (the message
// thread's); the time runs from the end of the write until that third thread has it.
//
// Each hand-over is a mutex, a condition variable and its wake-up, as a plain implementation would do it, with no
// batching delay; Nagle's algorithm is off, as on the plug-in's links.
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

    /// Relays one value out and returns the microseconds from the hand-over until the receiving side had read it.
    double Relay();

    /// Relays one value back and returns the microseconds from the end of its write until the third thread had it.
    double RelayBack();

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
    void ReceiveBack();
    void Arrive();

    ostrum::ConstSocketRef mWriteEnd;
    ostrum::ConstSocketRef mReadEnd;
    ostrum::ConstSocketRef mBackWriteEnd;
    ostrum::ConstSocketRef mBackReadEnd;
    bool mReady = false;
    HandOver mToSecond;
    HandOver mToThird;
    HandOver mReceived; ///< carries the receipt time back to the caller, in nanoseconds of the steady clock
    HandOver mToLast;   ///< back: from the reading thread to the third
    std::thread mSecond;
    std::thread mThird;
    std::thread mReceiver;
    std::thread mBackReceiver;
    std::thread mLast;
};

} // namespace bench
