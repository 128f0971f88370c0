#pragma once

#include "zentcommon/UsingOstrum.h"
#include "zentcommon/catalogue/DefaultValueData.h"
#include "zentcommon/controlpoints/ControlPointValue.h"

#include <cstdint>

/// The default values themselves, made from their constant descriptions. Each is built once, on first use, and then
/// shared read-only for as long as the process lives; any thread.
namespace zentcommon
{

/// The default of a value category: one shared value per category from 0 to 118 (without extras), the shared unset
/// value for every other number. Categories 7, 20, 21, 22 and 35 have one default per point: asking for theirs logs an
/// error and answers the shared unset value. No lock after the first call.
const ControlPointValue& GetDefaultValueForCategory(int32_t category);

/// The shared value that `data` describes for a point of `category`: the category's own when `data` is its default,
/// else one value per distinct description, built under a lock on its first request. `OfCategory` stands for the
/// category's default; `PerPoint` and `SharedUnset` answer the shared unset value.
const ControlPointValue& GetSharedDefaultValue(const DefaultValueData& data, int32_t category);

/// A new value as `data` describes it; the unset value for the kinds that describe none.
ControlPointValue MakeDefaultValue(const DefaultValueData& data);

} // namespace zentcommon
