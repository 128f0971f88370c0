#pragma once

#include <cstdint>

/// The two geometric item types of a Message. Plain values; components compare with floating-point ==, so a NaN
/// never equals anything and 0.0 equals -0.0.
namespace ostrum
{

/// The hash of a float for checksums: its four bytes, with -0.0 hashed as +0.0 so that equal values hash alike.
uint32_t HashFloat(float value);
uint32_t HashDouble(double value);

struct Point
{
    float x = 0.0f;
    float y = 0.0f;

    friend bool operator==(const Point&, const Point&) = default;

    /// HashFloat(x) + 3 HashFloat(y).
    uint32_t HashCode() const;
};

/// Its default is the empty rectangle 0, 0, -1, -1.
struct Rect
{
    float left = 0.0f;
    float top = 0.0f;
    float right = -1.0f;
    float bottom = -1.0f;

    friend bool operator==(const Rect&, const Rect&) = default;

    /// HashFloat(left) + 3 HashFloat(top) + 5 HashFloat(right) + 7 HashFloat(bottom).
    uint32_t HashCode() const;
};

} // namespace ostrum
