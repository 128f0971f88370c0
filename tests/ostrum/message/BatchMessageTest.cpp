/*
 * Follows AssembleBatchMessage as it turns a MessageRef into a batch: from null, from a plain
 * message, from an existing batch, and when memory runs out. Batches are read back part by part
 * and compared by address, so a copied message would not pass for the original.
 */
#include "ostrum/message/BatchMessage.h"

#include "support/AllocationCounter.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace ostrum
{
namespace
{

using support::AllocationCounter;

/// The Messages that a batch holds, in order.
void ExpectBatchOf(const MessageRef& batch, std::initializer_list<const Message*> expected)
{
    ASSERT_FALSE(batch.IsNull());
    EXPECT_EQ(batch->what, kBatchMessageWhat);
    uint32_t index = 0;
    for (const Message* message : expected)
    {
        MessageRef part;
        ASSERT_OK(batch->FindMessage(kBatchMessagesField, index, part)) << index;
        EXPECT_EQ(part.GetItemPointer(), message) << index;
        ++index;
    }
    // Looking one index past the last expected part shows that the batch holds nothing more.
    MessageRef beyond;
    EXPECT_TRUE(batch->FindMessage(kBatchMessagesField, index, beyond).IsError());
}

TEST(BatchMessage, ABatchOfOneIsTheMessageItself)
{
    const MessageRef a = ObtainMessage(1);
    MessageRef batch;
    ASSERT_OK(AssembleBatchMessage(batch, a));
    EXPECT_EQ(batch.GetItemPointer(), a.GetItemPointer());
    EXPECT_EQ(batch->what, 1u);
}

TEST(BatchMessage, WrapsAPlainMessageAndThenAddsToTheBatch)
{
    const MessageRef a = ObtainMessage(1);
    const MessageRef b = ObtainMessage(2);
    const MessageRef c = ObtainMessage(3);

    MessageRef batch = a;
    ASSERT_OK(AssembleBatchMessage(batch, b));
    ExpectBatchOf(batch, {a.GetItemPointer(), b.GetItemPointer()});

    // Remembered to show that a third message joins the existing wrapper instead of nesting it in
    // a new one.
    const Message* wrapper = batch.GetItemPointer();
    ASSERT_OK(AssembleBatchMessage(batch, c));
    EXPECT_EQ(batch.GetItemPointer(), wrapper);
    ExpectBatchOf(batch, {a.GetItemPointer(), b.GetItemPointer(), c.GetItemPointer()});

    // With true the new message goes in front, both when the wrapper is made and when it already
    // exists.
    MessageRef prepended = a;
    ASSERT_OK(AssembleBatchMessage(prepended, b, true));
    ExpectBatchOf(prepended, {b.GetItemPointer(), a.GetItemPointer()});
    ASSERT_OK(AssembleBatchMessage(prepended, c, true));
    ExpectBatchOf(prepended, {c.GetItemPointer(), b.GetItemPointer(), a.GetItemPointer()});
}

TEST(BatchMessage, KeepsTheBatchWhenTheWrapperCannotBeMade)
{
    const MessageRef a = ObtainMessage(1);
    const MessageRef b = ObtainMessage(2);
    MessageRef batch = a;
    {
        // Both messages are obtained before the counter exists, so only the assembly runs under
        // the failure.
        AllocationCounter counter;
        counter.FailAfter(0);
        EXPECT_EQ(AssembleBatchMessage(batch, b), kOutOfMemory);
    }
    EXPECT_EQ(batch.GetItemPointer(), a.GetItemPointer());
    EXPECT_EQ(batch->what, 1u);
}

} // namespace
} // namespace ostrum
