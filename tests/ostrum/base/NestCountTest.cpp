/*
 * Walks one counter up to three levels and back to none, by direct calls and by a guard.
 */
#include "ostrum/base/NestCount.h"

#include <gtest/gtest.h>

namespace ostrum
{
namespace
{

TEST(NestCount, TellsWhenTheOutermostLevelBeginsAndEnds)
{
    NestCount count;
    EXPECT_FALSE(count.IsInBatch());
    EXPECT_TRUE(count.Increment());
    EXPECT_TRUE(count.IsOutermost());
    {
        NestCountGuard inner(count);
        EXPECT_EQ(count.GetCount(), 2u);
        EXPECT_FALSE(count.IsOutermost());
        EXPECT_FALSE(count.Increment());
        EXPECT_FALSE(count.Decrement());
    }
    EXPECT_EQ(count.GetCount(), 1u);
    EXPECT_TRUE(count.Decrement());
    EXPECT_FALSE(count.IsInBatch());
    // The death test runs this in a child process, so the count here stays at 0; the empty pattern
    // accepts any message.
    EXPECT_DEATH(count.Decrement(), "");
}

} // namespace
} // namespace ostrum
