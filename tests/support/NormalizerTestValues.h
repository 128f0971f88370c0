/*
 * Builds control point values in one expression, the setter called fixing the type, and reads
 * number values back as doubles for comparison.
 */
#pragma once

#include "zentcommon/controlpoints/ControlPointValue.h"

#include <cstdint>
#include <ostream>

namespace zentcommon::test
{

inline ControlPointValue Float(float value)
{
    ControlPointValue result;
    result.SetFloat(value);
    return result;
}

inline ControlPointValue Int32(int32_t value)
{
    ControlPointValue result;
    result.SetInt32(value);
    return result;
}

inline ControlPointValue Int64(int64_t value)
{
    ControlPointValue result;
    result.SetInt64(value);
    return result;
}

inline ControlPointValue Bool(bool value)
{
    ControlPointValue result;
    result.SetBool(value);
    return result;
}

inline ControlPointValue Text(const char* text)
{
    ControlPointValue result;
    (void)result.SetString(ostrum::String(text));
    return result;
}

inline ControlPointValue PointValue(float x, float y)
{
    ControlPointValue result;
    result.SetPoint(x, y);
    return result;
}

/// The value as a double, for the number types.
inline double AsNumber(const ControlPointValue& value)
{
    // The result keeps the precision of the stored type: Float(0.1f) gives about 0.100000001, not
    // 0.1, so compare it with a float or a tolerance.
    switch (value.GetType())
    {
        case CPV_TYPE_BOOL: return value.GetBool() ? 1.0 : 0.0;
        case CPV_TYPE_FLOAT: return value.GetFloat();
        case CPV_TYPE_INT32: return value.GetInt32();
        // A double holds whole numbers exactly only up to 2^53, so 9007199254740993 comes back as
        // 9007199254740992.
        case CPV_TYPE_INT64: return static_cast<double>(value.GetInt64());
        // Types without a case above give this number instead of an error, so a stored -12345
        // looks the same.
        default: return -12345.0;
    }
}

} // namespace zentcommon::test

namespace zentcommon
{

/// Shows a value in test failures by its text form.
inline void PrintTo(const ControlPointValue& value, std::ostream* out)
{
    *out << value.ToString(true).View();
}

} // namespace zentcommon
