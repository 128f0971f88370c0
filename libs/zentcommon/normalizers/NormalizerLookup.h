#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

/// The value normaliser of each data type (the value category that the address catalogue gives a control point): the
/// float normaliser that turns the native values of that category into fader positions and back.
///
/// Shared instances are made and fully configured on first use, under the thread-safe initialisation of statics, and
/// are handed out uncounted: holding one changes no count, and they live until the module unloads. Integer ranges
/// come from caches of linear normalisers, handed out counted; the caches are not synchronised, so one thread at a
/// time may call the caching getters (in this system, the message thread). After the first call for a data type,
/// GetNormalizerForDataType allocates nothing and returns the same object. An empty reference means "none".
namespace zentcommon
{

/// The normaliser of `dataType`, or an empty reference for a data type that has none.
[[nodiscard]] NormalizerRef GetNormalizerForDataType(uint32_t dataType);

/// A linear int32 normaliser over minimum..maximum carrying the key `dataType`, from a cache: equal arguments give the
/// same object. Empty after an out-of-memory warning.
[[nodiscard]] NormalizerRef GetLinearNormalizer(int32_t dataType, int32_t minimum, int32_t maximum);

/// A linear int32 normaliser over 0..maximum (0..999990 for a negative maximum) stepping by `increment`, with key 17,
/// from a cache of its own. Empty when it cannot be made.
[[nodiscard]] NormalizerRef GetLinearNormalizerWithIncrement(int32_t increment, int32_t maximum);

// Levels in decibels on a fader law of 10^(dB / 80), rounded to thousandths; `fine` steps by 0.1 dB, coarse by 1 dB
// (by 0.1 dB also for the first two when the bug-fix toggle of ticket 10961 is switched on).

/// -90..+10 dB, key 12.
[[nodiscard]] NormalizerRef GetLevelNormalizer(bool fine);
/// -90..+20 dB, key 111.
[[nodiscard]] NormalizerRef GetExtendedLevelNormalizer(bool fine);
/// -90..+50 dB, key 43.
[[nodiscard]] NormalizerRef GetMakeupGainNormalizer(bool fine);

// Delays in int64 nanoseconds for the address category token Input, Output or MatrixRow; `fine` steps by 0.1 ms,
// coarse by 1 ms. Another category logs an error and gives an empty reference.

/// 0 up to the longest delay of the category.
[[nodiscard]] NormalizerRef GetDelayNormalizerForCategory(int16_t categoryToken, bool fine);
/// Minus to plus the longest delay of the category.
[[nodiscard]] NormalizerRef GetDelayTrimNormalizerForCategory(int16_t categoryToken, bool fine);

/// The nanoseconds of a count of samples at 96000 Hz, rounded half away from zero. The int64 maximum stays itself,
/// and a count whose time does not fit saturates.
[[nodiscard]] int64_t SamplesToNanoseconds(int64_t samples);

} // namespace zentcommon
