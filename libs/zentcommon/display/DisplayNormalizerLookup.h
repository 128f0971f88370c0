#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

/// The display normaliser of each data type (the value category that the address catalogue gives a control point):
/// how a value of that category is shown as text and how typed text is read back. The text-side twin of
/// GetNormalizerForDataType.
///
/// Every instance is made and fully configured on first use, under the thread-safe initialisation of statics, and
/// lives until the module unloads. Results are uncounted: holding one changes no count. After the first call,
/// GetDisplayNormalizerForDataType allocates nothing and returns the same object for the same arguments. An empty
/// reference means "none".
namespace zentcommon
{

/// The time-code format of the callers that have nothing to say: 30 frames a second.
inline constexpr uint32_t kDefaultDisplayTimeCodeFormat = 7;

/// The display normaliser of `dataType`, or an empty reference for a data type that has none. `timeCodeFormat` is
/// read for data type 30 only, and a format above 8 is taken as 8.
[[nodiscard]] NormalizerRef GetDisplayNormalizerForDataType(uint32_t dataType, uint32_t timeCodeFormat);

/// The text of a number with three decimals, -1000 to 1000 when typed; the shared instance, uncounted.
[[nodiscard]] NormalizerRef GetThreeDecimalStringNormalizer();

} // namespace zentcommon
