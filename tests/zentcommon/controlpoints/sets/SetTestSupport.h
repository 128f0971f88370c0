/*
 * Drains set cursors into vectors, models the address order of a block with nested loops, and
 * captures log lines for the set tests. Both cursor helpers are bounded, one by a limit and the
 * other by the set's reported size, so an endless cursor cannot hang a test. For the log, a test
 * calls Start before the action and Take after it.
 */
#pragma once

#include "ostrum/log/LogCallback.h"
#include "support/Bytes.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace zentcommon::test
{

using support::Bytes;
using support::Flattened;

inline std::vector<ControlPointAddress> AddressesOf(const IControlPointAddressSet& set, size_t limit = 1u << 20)
{
    std::vector<ControlPointAddress> addresses;
    AddressSetIterator cursor;
    EXPECT_OK(set.GetIterator(cursor));
    if (!cursor)
        return addresses;
    while (const ControlPointAddress* address = cursor->GetNextAddress())
    {
        // The limit is checked after the push, so a limit of 0 still yields one address.
        addresses.push_back(*address);
        if (addresses.size() >= limit)
            break;
    }
    return addresses;
}

// The order the wire gives a block: component 0 slowest, each from corner[0] towards corner[1].
inline std::vector<ControlPointAddress> NestedLoopModel(const ControlPointAddress& from, const ControlPointAddress& to)
{
    std::vector<ControlPointAddress> out;
    ControlPointAddress current = from;
    // The lambda receives itself as an argument to recurse; each level sets one component.
    auto walk = [&](auto& self, size_t i) -> void
    {
        if (i == ControlPointAddress::kNumComponents)
        {
            out.push_back(current);
            return;
        }
        const int step = from[i] <= to[i] ? 1 : -1;
        // The end test follows the visit, so both corners are included, and the wider v can stop
        // at 32767 without overflow. From 3 to 1 it visits 3, 2, 1.
        for (int32_t v = from[i];; v += step)
        {
            current[i] = static_cast<int16_t>(v);
            self(self, i + 1);
            if (v == to[i])
                break;
        }
    };
    walk(walk, 0);
    return out;
}

/// The values that the set's cursor yields, at most as many as its size (a cursor may run on without end).
inline std::vector<ControlPointValue> ValuesOf(const IControlPointValueSet& set)
{
    uint32_t size = 0;
    const size_t limit = set.GetSize(size).IsSuccess() ? size : 1u << 20;
    std::vector<ControlPointValue> values;
    ValueSetIterator cursor;
    EXPECT_OK(set.GetIterator(cursor));
    while (cursor && values.size() < limit)
    {
        const ControlPointValue* value = cursor->GetNextValue();
        if (!value)
            break;
        values.push_back(*value);
    }
    return values;
}

/// Collects the log lines written while it records.
class LogLines : public LogLineCallback
{
public:
    static LogLines& Get()
    {
        static LogLines* lines = []
        {
            auto* created = new LogLines;
            (void)AddLogCallback(Ref<LogCallback>(created));
            return created;
        }();
        return *lines;
    }

    void Start()
    {
        const std::lock_guard lock(mMutex);
        // Lines are collected from registration onwards; this only drops the earlier ones.
        mLines.clear();
    }

    std::vector<std::string> Take()
    {
        const std::lock_guard lock(mMutex);
        // Empties the store under the lock, so the next Take returns only newer lines.
        return std::exchange(mLines, {});
    }

protected:
    void LogLine(const LogRecord& record) override
    {
        const std::lock_guard lock(mMutex);
        mLines.emplace_back(record.text);
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

} // namespace zentcommon::test
