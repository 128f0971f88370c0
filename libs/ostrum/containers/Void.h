#pragma once

namespace ostrum
{

/// The value type of a table that is a set of keys: it holds nothing, and making, copying and destroying it cost
/// nothing. All Voids are equal, so two sets with the same keys compare equal.
struct Void
{
    friend constexpr bool operator==(Void, Void) { return true; }
};

} // namespace ostrum
