/*
 * Counts how many holders a channel has and reports just the first touch and the last release.
 * Each touch() gives a token that releases on reset, on being overwritten or on destruction, and
 * the tests follow the resulting begin and end events.
 */
#include "util/TouchCounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using ::testing::ElementsAre;

/// A counter whose callbacks write "begin N" and "end N" into one list.
struct RecordingCounter
{
    RecordingCounter()
    {
        counter.onFirstTouch = [this](int channel) { events.push_back("begin " + std::to_string(channel)); };
        counter.onLastRelease = [this](int channel) { events.push_back("end " + std::to_string(channel)); };
    }

    TouchCounter counter;
    std::vector<std::string> events;
};

TEST(TouchCounter, ManyHoldersOfAChannelMakeOneBeginAndOneEnd)
{
    RecordingCounter rig;
    ScopedRelease first = rig.counter.touch(3);
    ScopedRelease second = rig.counter.touch(3);
    ScopedRelease other = rig.counter.touch(4);
    // Channel 3 goes from two holders to one here, so no "end 3" may appear yet.
    first.reset();
    EXPECT_THAT(rig.events, ElementsAre("begin 3", "begin 4"));
    second.reset();
    other.reset();
    EXPECT_THAT(rig.events, ElementsAre("begin 3", "begin 4", "end 3", "end 4"));
    EXPECT_EQ(rig.counter.getCount(3), 0);
}

TEST(TouchCounter, ANewTokenMovedIntoAHolderIsTakenBeforeTheOldIsReleased)
{
    RecordingCounter rig;
    ScopedRelease holder = rig.counter.touch(1);
    // The right side is evaluated first, so the count runs 1, 2, 1. Releasing first would pass
    // through 0 and add an "end 1" and a second "begin 1".
    holder = rig.counter.touch(1);
    EXPECT_THAT(rig.events, ElementsAre("begin 1"));
    EXPECT_EQ(rig.counter.getCount(1), 1);

    ScopedRelease moved = std::move(holder);
    holder.reset(); // NOLINT(bugprone-use-after-move): empty after the move, it releases nothing
    EXPECT_EQ(rig.counter.getCount(1), 1);
    moved = ScopedRelease();
    EXPECT_THAT(rig.events, ElementsAre("begin 1", "end 1"));
}

TEST(TouchCounter, ATokenThatOutlivesItsCounterReleasesNothing)
{
    ScopedRelease token;
    {
        RecordingCounter rig;
        token = rig.counter.touch(5);
    }
    // The counter is already destroyed, so the token must notice this and not reach into it.
    token.reset();
    EXPECT_FALSE(token.isHolding());
}

} // namespace
