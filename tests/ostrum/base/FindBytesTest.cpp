/*
 * Checks the byte search by the address it returns: the first match inside the given length, or
 * null.
 */
#include "ostrum/base/FindBytes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ostrum
{
namespace
{

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

TEST(FindBytes, FindsTheFirstOccurrence)
{
    const uint8_t* haystack = Bytes("abcdcd");
    EXPECT_EQ(FindBytes(haystack, 6, Bytes("cd"), 2), haystack + 2);
    EXPECT_EQ(FindBytes(haystack, 6, Bytes("dcd"), 3), haystack + 3);
    EXPECT_EQ(FindBytes(haystack, 6, Bytes("abcdcd"), 6), haystack);
    EXPECT_EQ(FindBytes(haystack, 6, Bytes("abcdce"), 6), nullptr);
    // A needle longer than the haystack is simply not found.
    EXPECT_EQ(FindBytes(haystack, 6, Bytes("abcdcdx"), 7), nullptr);
    EXPECT_EQ(FindBytes(haystack, 5, Bytes("dcd"), 3), nullptr); // the match would run past the length
    // An empty needle matches at the start, even in an empty haystack.
    EXPECT_EQ(FindBytes(haystack, 0, Bytes(""), 0), haystack);
    // A zero byte is data like any other and does not end the search.
    const uint8_t withZero[] = {'a', 0, 'b'};
    EXPECT_EQ(FindBytes(withZero, 3, withZero + 1, 2), withZero + 1);
}

} // namespace
} // namespace ostrum
