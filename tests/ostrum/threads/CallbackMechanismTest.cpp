/*
 * Checks how callback requests are merged into batches and delivered by a dispatch pass. In most
 * cases the test drives the mechanism by hand: requests raise a wake-up counter, and an explicit
 * DispatchCallbacks call then writes the delivered bits into a shared log that is compared with
 * the expected order. The last case runs a real dispatch thread against several requesting threads
 * and counts the passes that deliver nothing. Subscribers and mechanisms are destroyed in either
 * order, because each side must let go of the other.
 */
#include "ostrum/threads/CallbackMechanism.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using namespace ostrum;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

/// A mechanism whose dispatch thread is the test's own; it counts its wake-ups.
class ManualMechanism : public ICallbackMechanism
{
public:
    std::atomic<int> wakeups = 0;

protected:
    void WakeDispatchThread() override { ++wakeups; }
};

using Calls = std::vector<std::pair<const char*, uint32_t>>;

/// Writes each call into a shared log, and may act from within its callback.
class Recorder : public ICallbackSubscriber
{
public:
    Recorder(ICallbackMechanism* mechanism, const char* name, Calls& calls)
        : ICallbackSubscriber(mechanism), mName(name), mCalls(calls)
    {
    }

    // Runs after the call has been logged, so whatever it triggers shows up later in the log than
    // the call itself.
    std::function<void()> duringCallback;

    void Request(uint32_t set, uint32_t clear = 0) { RequestCallbackInDispatchThread(set, clear); }

    void DispatchCallbacks(uint32_t bits) override
    {
        mCalls.emplace_back(mName, bits);
        if (duringCallback)
            duringCallback();
    }

private:
    const char* mName;
    Calls& mCalls;
};

TEST(CallbackMechanism, RequestsMergeIntoOneWakeupAndOneCallPerSubscriberInOrderOfFirstRequest)
{
    ManualMechanism mechanism;
    Calls calls;
    Recorder a(&mechanism, "A", calls);
    Recorder b(&mechanism, "B", calls);
    Recorder c(&mechanism, "C", calls);

    // A's pending bits go from 4 to 5 with the second request; the last one clears 4 and sets 2,
    // which leaves 1 | 2 = 3. A stays ahead of B because its first request came first.
    a.Request(4);
    b.Request(8);
    a.Request(1);
    a.Request(2, 4);
    c.Request(0, 0xFF); // no bits to set: nothing recorded
    EXPECT_EQ(mechanism.wakeups, 1);

    mechanism.DispatchCallbacks();
    EXPECT_THAT(calls, ElementsAre(Pair("A", 3u), Pair("B", 8u)));

    calls.clear();
    mechanism.DispatchCallbacks();
    EXPECT_THAT(calls, IsEmpty());
    c.Request(0);
    EXPECT_EQ(mechanism.wakeups, 1);
}

TEST(CallbackMechanism, ARequestFromWithinACallbackIsDeliveredByTheNextPass)
{
    ManualMechanism mechanism;
    Calls calls;
    Recorder a(&mechanism, "A", calls);
    // The post-decrement lets only the first callback make a request: 1 > 0 holds, then 0 > 0 does
    // not. Without it the second pass would leave another request pending.
    int again = 1;
    a.duringCallback = [&]
    {
        if (again-- > 0)
            a.Request(16);
    };
    a.Request(1);
    mechanism.DispatchCallbacks();
    EXPECT_THAT(calls, ElementsAre(Pair("A", 1u)));
    // The running pass has already taken its batch, so the request made inside the callback opens
    // a new one and needs a wake-up of its own.
    EXPECT_EQ(mechanism.wakeups, 2);
    mechanism.DispatchCallbacks();
    EXPECT_THAT(calls, ElementsAre(Pair("A", 1u), Pair("A", 16u)));
}

TEST(CallbackMechanism, ANewSubscriberAtADestroyedOnesAddressReceivesNoneOfItsBits)
{
    ManualMechanism mechanism;
    Calls calls;
    Recorder other(&mechanism, "other", calls);
    // Fixed storage lets both recorders live at one address. Placement new requires the alignment,
    // and the destructors have to be called by hand.
    alignas(Recorder) unsigned char place[sizeof(Recorder)];

    auto* dead = new (place) Recorder(&mechanism, "dead", calls);
    dead->Request(1);
    other.Request(2);
    dead->~Recorder();
    auto* born = new (place) Recorder(&mechanism, "born", calls);
    ASSERT_EQ(static_cast<void*>(born), static_cast<void*>(place));

    mechanism.DispatchCallbacks();
    // The bit of "dead" must vanish with its destructor. A pending entry that was matched by
    // address alone would reach "born" here as a 1.
    EXPECT_THAT(calls, ElementsAre(Pair("other", 2u)));

    born->Request(4);
    mechanism.DispatchCallbacks();
    EXPECT_THAT(calls, ElementsAre(Pair("other", 2u), Pair("born", 4u)));
    born->~Recorder();
}

TEST(CallbackMechanism, ASubscriberDetachedDuringThePassMissesItsShareOfTheBatch)
{
    ManualMechanism mechanism;
    Calls calls;
    Recorder first(&mechanism, "first", calls);
    Recorder second(&mechanism, "second", calls);
    Recorder third(&mechanism, "third", calls);
    // Detaches the second recorder while its bit is already part of the running batch, so the pass
    // has to notice the change between two calls and still go on to the third.
    first.duringCallback = [&] { second.SetCallbackMechanism(nullptr); };
    first.Request(1);
    second.Request(1);
    third.Request(1);
    mechanism.DispatchCallbacks();
    EXPECT_THAT(calls, ElementsAre(Pair("first", 1u), Pair("third", 1u)));

    // Attached again, it hears only of requests made since.
    second.SetCallbackMechanism(&mechanism);
    second.Request(2);
    mechanism.DispatchCallbacks();
    EXPECT_THAT(calls.back(), Pair("second", 2u));
}

TEST(CallbackMechanism, DestroyingTheMechanismDetachesItsSubscribers)
{
    Calls calls;
    auto mechanism = std::make_unique<ManualMechanism>();
    Recorder a(mechanism.get(), "A", calls);
    a.Request(1);
    mechanism.reset();
    EXPECT_EQ(a.GetCallbackMechanism(), nullptr);
    a.Request(1); // reaches no mechanism
}

/// Wakes a dispatch thread of its own, which calls DispatchCallbacks once per wake-up.
class ThreadedMechanism : public ICallbackMechanism
{
public:
    explicit ThreadedMechanism(int& emptyPasses) : mEmptyPasses(emptyPasses), mDispatcher([this] { Dispatch(); }) {}

    ~ThreadedMechanism() override
    {
        {
            // The flag is set under the lock so that the dispatcher cannot test its condition,
            // miss the notification and then sleep through the join.
            std::lock_guard<std::mutex> guard(mLock);
            mStopping = true;
        }
        mWoken.notify_all();
        mDispatcher.join();
    }

    bool passDelivered = false; ///< dispatch thread only

protected:
    void WakeDispatchThread() override
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            ++mWakeups;
        }
        mWoken.notify_all();
    }

private:
    void Dispatch()
    {
        int passes = 0;
        std::unique_lock<std::mutex> guard(mLock);
        while (true)
        {
            // Comparing counters instead of testing a flag keeps wake-ups that arrive during a
            // pass: they raise mWakeups while nobody waits, and the next check sees them.
            mWoken.wait(guard, [&] { return mStopping || mWakeups > passes; });
            // Stopping takes effect only once each wake-up has had its pass. With 5 wake-ups and 3
            // passes at the stop, two more passes run first.
            if (mWakeups == passes)
                return;
            ++passes;
            // Released for the pass, because a request made meanwhile may call WakeDispatchThread,
            // which takes the same non-recursive mutex.
            guard.unlock();
            passDelivered = false;
            DispatchCallbacks();
            if (!passDelivered)
                ++mEmptyPasses;
            guard.lock();
        }
    }

    int& mEmptyPasses; ///< dispatch thread only
    std::mutex mLock;
    std::condition_variable mWoken;
    int mWakeups = 0; ///< under mLock
    bool mStopping = false;
    // Declared last so that the lock, the condition variable and the counters exist before the
    // thread starts to use them.
    std::thread mDispatcher;
};

/// Collects its bits in the dispatch thread and tells waiters when the final bit has come.
class BitCollector : public ICallbackSubscriber
{
public:
    static constexpr uint32_t kFinalBit = 0x80000000;

    // The base starts without a mechanism; the test attaches it later. Requests go through the
    // separate mMechanism pointer, which must not be used once the mechanism is gone.
    explicit BitCollector(ThreadedMechanism* mechanism) : ICallbackSubscriber(nullptr), mMechanism(mechanism) {}

    void Request(uint32_t bits) { mMechanism->RequestCallbackInDispatchThread(this, bits); }

    void DispatchCallbacks(uint32_t bits) override
    {
        mMechanism->passDelivered = true;
        std::lock_guard<std::mutex> guard(mLock);
        mBits |= bits;
        mDone.notify_all();
    }

    bool WaitForFinalBit(uint32_t& bits)
    {
        std::unique_lock<std::mutex> guard(mLock);
        // The predicate is tested before sleeping, so a final bit that came before this call is
        // not missed.
        const bool done = mDone.wait_for(guard, std::chrono::seconds(20), [this] { return (mBits & kFinalBit) != 0; });
        bits = mBits;
        return done;
    }

    ThreadedMechanism* mMechanism;

private:
    std::mutex mLock;
    std::condition_variable mDone;
    uint32_t mBits = 0;
};

TEST(CallbackMechanism, RequestsFromManyThreadsLoseNoWakeupAndEachWakeupFindsABatch)
{
    constexpr int kRequesters = 4;
    constexpr int kRequestsEach = 5000;
    int emptyPasses = 0;
    std::vector<std::unique_ptr<BitCollector>> collectors; // outlive the mechanism, which detaches them
    auto mechanism = std::make_unique<ThreadedMechanism>(emptyPasses);
    for (int i = 0; i < kRequesters; ++i)
        collectors.push_back(std::make_unique<BitCollector>(mechanism.get()));
    // Attaching belongs to the dispatch thread, and this test has no other callbacks: attach before any request.
    for (auto& collector : collectors)
        collector->SetCallbackMechanism(mechanism.get());

    std::vector<std::thread> requesters;
    for (int i = 0; i < kRequesters; ++i)
        requesters.emplace_back(
            [&, i]
            {
                for (int n = 0; n < kRequestsEach; ++n)
                    collectors[i]->Request(1u << (n % 8));
                // Requested last by the same thread, so once this bit is delivered, the eight low
                // bits requested before it have come in the same call or an earlier one. Together
                // they give the 0xFF expected below.
                collectors[i]->Request(BitCollector::kFinalBit);
            });
    for (auto& requester : requesters)
        requester.join();

    for (auto& collector : collectors)
    {
        uint32_t bits = 0;
        ASSERT_TRUE(collector->WaitForFinalBit(bits));
        EXPECT_EQ(bits, BitCollector::kFinalBit | 0xFF);
    }
    // Joins the dispatch thread, after which its plain emptyPasses counter can be read here
    // without a race.
    mechanism.reset();
    // Only the first request of a batch wakes the dispatch thread, so no pass finds the batch empty.
    EXPECT_EQ(emptyPasses, 0);
}

} // namespace
