// What a Windows test run through run-isolated may rely on: Wine, started in the namespace, shows
// the program no adapter but loopback and the veth pair.

#include "support/Isolation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using ::testing::ElementsAre;

TEST(Isolation, SeesOnlyLoopbackAndTheVethPair)
{
    EXPECT_THAT(support::VisibleInterfaces(), ElementsAre("ambit0", "ambit1", "lo"));
}

} // namespace
