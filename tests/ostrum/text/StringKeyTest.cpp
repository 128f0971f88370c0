/*
 * Checks String as key and value of a Hashtable: keys are hashed over their characters and
 * compared byte by byte, and Put stores copies. Forced allocation failures then show that a copy
 * that cannot be made leaves the table unchanged.
 */
#include "ostrum/containers/Hashtable.h"
#include "ostrum/text/String.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace ostrum
{
namespace
{

using support::AllocationCounter;

TEST(StringKey, HashesItsCharactersAndComparesItsBytes)
{
    Hashtable<String, int> table;
    ASSERT_NE(table.Put(String("alpha"), 1), nullptr);
    ASSERT_NE(table.Put(String("a long key that lives on the heap"), 2), nullptr);
    using Table = Hashtable<String, int>;
    EXPECT_EQ(Table::HashOf(String("alpha")), ToTableHash(HashBytes("alpha", 5)));
    ASSERT_NE(table.GetValue(String("a long key that lives on the heap")), nullptr);
    EXPECT_EQ(*table.GetValue(String("a long key that lives on the heap")), 2);
    EXPECT_EQ(table.GetValue(String("Alpha")), nullptr);
}

TEST(StringKey, AKeyOrValueThatCannotBeCopiedLeavesTheTableAsItWas)
{
    const String longKey("a key too long for the inline buffer");
    Hashtable<String, String> table;
    ASSERT_NE(table.Put(String("k"), String("v")), nullptr); // the slot array exists from here on
    {
        // The block ends the forced failure before the last Put, which must succeed.
        AllocationCounter counter;
        counter.FailAfter(0);
        EXPECT_EQ(table.Put(longKey, String("v")), nullptr);
        // "k2" fits inline, so here it is the value whose copy fails, not the key.
        EXPECT_EQ(table.Put(String("k2"), longKey), nullptr);
    }
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_FALSE(table.ContainsKey(longKey));
    EXPECT_FALSE(table.ContainsKey(String("k2")));

    ASSERT_NE(table.Put(longKey, longKey), nullptr);
    EXPECT_EQ(*table.GetValue(longKey), longKey);
}

} // namespace
} // namespace ostrum
