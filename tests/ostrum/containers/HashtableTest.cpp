#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/ValueOrderedHashtable.h"

#include <gtest/gtest.h>

namespace
{

using ostrum::Hashtable;

TEST(Hashtable, KeepsInsertionOrderAcrossGrowth)
{
    Hashtable<int32_t, int32_t> table;
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_NE(table.Put(i * 7, i), nullptr);
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
    int32_t expected = 0;
    for (auto it = table.GetIterator(); it.HasData(); it.Advance(), ++expected)
        EXPECT_EQ(it.GetKey(), expected * 7);
    EXPECT_EQ(expected, 1000);
    ostrum::ValueOrderedHashtable<int32_t, int32_t> ordered([](const int32_t& a, const int32_t& b, void*)
                                                            { return a < b ? -1 : a > b; });
    ASSERT_NE(ordered.Put(1, 5), nullptr);
    ASSERT_NE(ordered.Put(2, 3), nullptr);
    EXPECT_EQ(ordered.GetFirstEntry()->GetKey(), 2);
    Hashtable<int32_t, int32_t> copy(table);
    EXPECT_TRUE(copy == table);
    copy.SortByKey();
    ASSERT_TRUE(table.Remove(7).IsSuccess());
}

} // namespace
