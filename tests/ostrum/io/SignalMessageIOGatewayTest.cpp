#include "ostrum/io/SignalMessageIOGateway.h"
#include "FakeDataIO.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

namespace ostrum
{
namespace
{

using testing::FakeStream;
using testing::RecordingReceiver;

TEST(SignalMessageIOGateway, EachPassThatReadsBytesDeliversTheSignalOnceInABatch)
{
    std::deque<uint8_t> in(300, 'S');
    std::deque<uint8_t> out;
    Ref<SignalMessageIOGateway> gateway(new SignalMessageIOGateway);
    RecordingReceiver receiver;
    EXPECT_EQ(gateway->DoInput(receiver), -1); // no DataIO yet

    gateway->SetDataIO(Ref<FakeStream>(new FakeStream(in, out)));
    EXPECT_EQ(gateway->DoInput(receiver), 256);
    EXPECT_EQ(gateway->DoInput(receiver, 10), 10);
    EXPECT_EQ(gateway->DoInput(receiver), 34);
    EXPECT_EQ(gateway->DoInput(receiver), 0);
    ASSERT_EQ(receiver.messages.size(), 3u);
    EXPECT_EQ(receiver.messages[0], gateway->GetSignalMessage());
    EXPECT_TRUE(receiver.messages[0]);
    EXPECT_EQ(receiver.numBegins, 3);
    EXPECT_EQ(receiver.numEnds, 3);
}

TEST(SignalMessageIOGateway, OutputDiscardsTheQueueAndReportsTheBudgetAsACount)
{
    SignalMessageIOGateway gateway(ObtainMessage(7));
    EXPECT_EQ(gateway.GetSignalMessage()->what, 7u);
    ASSERT_OK(gateway.AddOutgoingMessage(ObtainMessage(1)));
    EXPECT_FALSE(gateway.HasBytesToOutput());
    EXPECT_EQ(gateway.DoOutput(10), 10);
    EXPECT_TRUE(gateway.GetOutgoingMessageQueue().IsEmpty());
    EXPECT_EQ(gateway.DoOutput(UINT32_MAX), INT32_MAX);
}

TEST(AbstractMessageIOGateway, AsAReceiverItQueuesForItsOwnOutput)
{
    SignalMessageIOGateway gateway;
    const MessageRef message = ObtainMessage(3);
    gateway.DeliverMessage(message);
    ASSERT_EQ(gateway.GetOutgoingMessageQueue().GetNumItems(), 1u);
    EXPECT_EQ(gateway.GetOutgoingMessageQueue()[0], message);
    EXPECT_EQ(gateway.GetOutputStallLimit(), kTimeNever);
    EXPECT_EQ(gateway.ExecuteSynchronousMessaging(nullptr, 0), kBadObject); // no DataIO
}

} // namespace
} // namespace ostrum
