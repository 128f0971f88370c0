/*
 * Requests made on a worker thread must wait until the JUCE message queue runs, and then arrive as
 * one merged call on the message thread. The tests run that queue by hand, so they can look at the
 * recorder both before and after delivery.
 */
#include "util/JUCECallbackMechanism.h"

#include "support/Gui.h"

#include <gmock/gmock.h>

#include <thread>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

class BitRecorder : public ostrum::ICallbackSubscriber
{
public:
    using ostrum::ICallbackSubscriber::ICallbackSubscriber;
    using ostrum::ICallbackSubscriber::RequestCallbackInDispatchThread;

    void DispatchCallbacks(uint32_t eventFlags) override
    {
        EXPECT_TRUE(juce::MessageManager::existsAndIsCurrentThread());
        received.push_back(eventFlags);
    }

    std::vector<uint32_t> received;
};

TEST(JUCECallbackMechanism, RequestsFromAWorkerArriveMergedOnTheMessageThread)
{
    ostrum::JUCECallbackMechanism mechanism;
    BitRecorder subscriber(&mechanism);
    std::thread worker(
        [&]
        {
            subscriber.RequestCallbackInDispatchThread(1);
            subscriber.RequestCallbackInDispatchThread(4);
            // The second argument takes bits out of what is pending: 1 and 4 give 5, then adding 8
            // and clearing 1 leaves 12, the 4u | 8u expected below.
            subscriber.RequestCallbackInDispatchThread(8, 1);
        });
    worker.join();
    EXPECT_THAT(subscriber.received, IsEmpty());

    support::DispatchMessages();
    EXPECT_THAT(subscriber.received, ElementsAre(4u | 8u));
}

TEST(JUCECallbackMechanism, AnUpdateStillPendingWhenTheMechanismGoesIsNeverDelivered)
{
    std::vector<uint32_t> received;
    {
        auto mechanism = std::make_unique<ostrum::JUCECallbackMechanism>();
        BitRecorder subscriber(mechanism.get());
        std::thread([&] { subscriber.RequestCallbackInDispatchThread(2); }).join();
        // The subscriber was built on a plain pointer to the mechanism, so it lets go before the
        // mechanism is destroyed.
        subscriber.SetCallbackMechanism(nullptr);
        mechanism.reset();
        support::DispatchMessages();
        received = subscriber.received;
    }
    EXPECT_THAT(received, IsEmpty());
}

} // namespace
