/*
 * Balances square brackets in one pass that tracks the depth and its lowest point, then adds what
 * is missing at the two ends.
 */
#include "zentcommon/database/BalanceBrackets.h"

#include <algorithm>
#include <cstdint>

namespace zentcommon
{

String BalanceBrackets(const String& text)
{
    // Wide enough for any length of text.
    int64_t depth = 0;
    int64_t lowest = 0;
    for (const char c : text.View())
    {
        if (c == '[')
            ++depth;
        else if (c == ']')
            lowest = std::min(lowest, --depth);
    }
    if (lowest == 0 && depth == 0)
        return text;

    String balanced = text;
    if (lowest < 0)
    {
        balanced = balanced.WithPrepended("[", static_cast<uint32_t>(-lowest));
        // For "]x[" depth ends at 0 and lowest at -1: one '[' goes in front, depth becomes 1, and
        // one ']' is appended.
        depth -= lowest;
    }
    if (depth > 0)
        balanced = balanced.WithAppended("]", static_cast<uint32_t>(depth));
    return balanced;
}

} // namespace zentcommon
