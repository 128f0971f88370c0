#pragma once

#include "ostrum/containers/Queue.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// Index sequences: lists of channel, track or send numbers written as single numbers and ranges separated by commas
/// ("1-4,7"). The queue holds zero-based indices; the offset is added when printing and taken off when parsing
/// (every user passes 1). A normaliser, when given, writes and reads each single number in a form of its own.
///
/// Plain functions, any thread. Parsing never fails: what cannot be read reads as 0, and a sequence stops growing at
/// kMaxIndexSequenceLength indices, however long the ranges that the text names.
namespace zentcommon
{

class IControlPointValueNormalizer;

/// Four times every int16 value: no real list comes near it, and it keeps hostile text from allocating much.
inline constexpr uint32_t kMaxIndexSequenceLength = 4 * 65536;

/// The decimal text of `value` (the offset already added), or the normaliser's string for it (empty when it gives
/// none).
String IndexToText(int16_t value, const IControlPointValueNormalizer* normalizer = nullptr);

/// Runs of indices that rise or fall by one print as their first and last number joined by "-" ("4-2"); other
/// indices are separated by ",". A negative index stands alone. Sums with the offset are taken in 16 bits.
String IndexSequenceToString(const Queue<int16_t>& indices, int16_t offset,
                             const IControlPointValueNormalizer* normalizer = nullptr);

/// Reads items separated by ","; two in a row, or one at the end, make an empty item, which reads as the number 0.
/// An item with a "-" after its first character is a chain of ranges, each counting up or down ("1-3-2" gives 1, 2,
/// 3, 2). A number below the offset gives -1. Numbers are clamped to int32 and then cut to 16 bits.
Queue<int16_t> ParseIndexSequence(const String& text, int16_t offset,
                                  const IControlPointValueNormalizer* normalizer = nullptr);

/// ":" becomes "-", a blank becomes ",", and brackets go: "[1:4] 7" becomes "1-4,7".
String NormalizeIndexSequenceText(const String& text);

} // namespace zentcommon
