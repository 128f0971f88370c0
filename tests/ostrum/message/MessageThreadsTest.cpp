/*
 * Stresses the object pools behind Messages from several threads at once. Workers obtain Messages,
 * check that they arrive blank, fill them and hand them on through a shared list, while another
 * thread keeps emptying the pools' caches. Once the threads are joined and the list is cleared,
 * the pools must report nothing in use.
 */
#include "ostrum/containers/ObjectManager.h"
#include "ostrum/message/Message.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrum
{
namespace
{

TEST(MessageThreads, PooledMessagesComeBackOnceAndCleanWhileThePoolsAreDrained)
{
    constexpr int kNumThreads = 4;
    constexpr int kRounds = 2000;
    std::mutex sharedLock;
    std::vector<MessageRef> shared; // Messages handed from one thread to another
    std::atomic<bool> done = false;
    std::atomic<int> dirty = 0;

    std::thread drainer(
        [&]
        {
            while (!done)
                (void)AbstractObjectRecycler::DropAllCachedObjects();
        });
    std::vector<std::thread> workers;
    // The index t is captured by value because the loop changes it while earlier workers run.
    for (int t = 0; t < kNumThreads; ++t)
        workers.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    MessageRef message = ObtainMessage(0);
                    if (!message)
                        continue;
                    if (message->what != 0 || message->GetNumNames() != 0)
                        ++dirty;
                    // A nonzero what code and two fields make a recycled Message that was not
                    // reset show up in the check above.
                    message->what = static_cast<uint32_t>(t + 1);
                    (void)message->AddInt32("n", round);
                    (void)message->AddInt32("n", round + 1);
                    (void)message->AddMessage("m", ObtainMessage(7));
                    // Held to the end of the round, so the push and the erase happen under one
                    // lock.
                    const std::lock_guard lock(sharedLock);
                    shared.push_back(std::move(message));
                    if (shared.size() > 8)
                        shared.erase(
                            shared.begin()); // often the last reference, dropped on another thread than its maker
                }
            });
    for (std::thread& worker : workers)
        worker.join();
    // The list still holds up to 8 Messages, which would otherwise count as in use below. No lock
    // is needed, as the workers have ended.
    shared.clear();
    done = true;
    drainer.join();

    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(GetMessagePool().GetNumObjectsInUse(), 0u);
    EXPECT_EQ(GetGlobalObjectPool<Int32DataArray>().GetNumObjectsInUse(), 0u);
}

} // namespace
} // namespace ostrum
