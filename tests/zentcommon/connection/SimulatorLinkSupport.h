#pragma once

#include "simulator/Simulator.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"

#include <gtest/gtest.h>

namespace zentcommon
{

/// The address that the simulator's text names.
inline ControlPointAddress A(const char* text)
{
    ControlPointAddress address;
    EXPECT_TRUE(simulator::ParseAddress(text, address).IsSuccess()) << text;
    return address;
}

/// Keeps the module's searches and sockets off the simulator's end of the veth pair, so that each search and
/// packet reaches its peer once.
struct OneWayToTheSystem
{
    OneWayToTheSystem()
    {
        EXPECT_TRUE(GetExcludedInterfaceNamePatterns().Append(StringMatcher(String("ambit1"), true)));
    }
    ~OneWayToTheSystem() { GetExcludedInterfaceNamePatterns().Clear(); }
    OneWayToTheSystem(const OneWayToTheSystem&) = delete;
    OneWayToTheSystem& operator=(const OneWayToTheSystem&) = delete;
};

} // namespace zentcommon
