#pragma once

#include "ostrum/log/LogCallback.h"
#include "ostrum/message/Message.h"
#include "support/AllocationCounter.h"
#include "support/LogLineCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zentcommon
{

/// While it lives, the Message pool has nothing left to give and cannot grow.
class NoMessageLeft
{
public:
    NoMessageLeft()
    {
        mCounter.FailAfter(0);
        while (MessageRef message = ObtainMessage())
            mHeld.push_back(std::move(message));
    }

private:
    support::AllocationCounter mCounter;
    std::vector<MessageRef> mHeld;
};

/// Runs `request` while no Message can be had, and counts the out-of-memory warnings that it logged with `sourceFile`
/// (a path in the repository) as the place of the failure.
inline long CountOutOfMemoryWarningsFrom(const char* sourceFile, const std::function<void()>& request)
{
    static support::LogLineCollector* const log = []
    {
        auto* made = new support::LogLineCollector;
        EXPECT_TRUE(AddLogCallback(Ref<LogCallback>(made)).IsSuccess());
        return made;
    }();
    log->Start();
    {
        const NoMessageLeft exhausted;
        request();
    }
    const std::vector<std::string> lines = log->Stop();
    const std::string place = std::string("MEMORY ALLOCATION FAILURE!  (-1 bytes at ") + sourceFile + ":";
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(place) != std::string::npos; });
}

} // namespace zentcommon
