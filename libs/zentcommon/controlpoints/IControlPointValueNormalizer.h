#pragma once

#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// What a value operation needs of the converter between a control point's value and its normalised form. The
/// normalisers of the value categories implement it; shared, read-only, any thread.
namespace zentcommon
{

class ControlPointValue;

class IControlPointValueNormalizer
{
public:
    virtual ~IControlPointValueNormalizer() = default;

    /// The normalised form of `value`: a float from 0 to 1 for the float family, other types for other families.
    virtual ControlPointValue NormalizeValue(const ControlPointValue& value) const = 0;

    /// The value of the control point's own type that `normalized` stands for; `flags` refines the conversion.
    virtual ControlPointValue DenormalizeValue(const ControlPointValue& normalized, uint32_t flags) const = 0;

protected:
    IControlPointValueNormalizer() = default;
    IControlPointValueNormalizer(const IControlPointValueNormalizer&) = default;
    IControlPointValueNormalizer& operator=(const IControlPointValueNormalizer&) = default;
};

} // namespace zentcommon
