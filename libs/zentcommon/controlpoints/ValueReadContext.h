#pragma once

#include "ostrum/base/Status.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// The limits of one outermost read of received values and sets. Every nested reader (a list inside a list value, a
/// subset inside a multi set) takes one level and draws on the same budget, so that no small input can make the
/// receiver recurse deeply or allocate much.
namespace zentcommon
{

struct ValueReadContext
{
    /// Levels of nesting below the outermost reader.
    static constexpr uint32_t kMaxNestingDepth = 64;

    /// Values and addresses that one read may announce in all.
    static constexpr uint64_t kMaxValues = 10485760;

    /// Bytes of text that the repeat bytes of one read may copy.
    static constexpr uint64_t kMaxRepeatedTextBytes = uint64_t{64} << 20;

    uint32_t depth = 0;
    uint64_t valuesLeft = kMaxValues;
    uint64_t repeatedTextBytesLeft = kMaxRepeatedTextBytes;

    /// Takes `count` from the value budget; "Bad Data" when it would run out.
    [[nodiscard]] status_t TakeValues(uint64_t count)
    {
        if (count > valuesLeft)
            return kBadData;
        valuesLeft -= count;
        return kSuccess;
    }

    /// Takes `numBytes` from the budget of repeated text; "Bad Data" when it would run out.
    [[nodiscard]] status_t TakeRepeatedText(uint64_t numBytes)
    {
        if (numBytes > repeatedTextBytesLeft)
            return kBadData;
        repeatedTextBytesLeft -= numBytes;
        return kSuccess;
    }
};

/// Holds one level of nesting while a nested reader runs.
class [[nodiscard]] ValueReadNesting
{
public:
    explicit ValueReadNesting(ValueReadContext& context) : mContext(context) { ++mContext.depth; }
    ~ValueReadNesting() { --mContext.depth; }
    ValueReadNesting(const ValueReadNesting&) = delete;
    ValueReadNesting& operator=(const ValueReadNesting&) = delete;

    bool IsTooDeep() const { return mContext.depth > ValueReadContext::kMaxNestingDepth; }

private:
    ValueReadContext& mContext;
};

} // namespace zentcommon
