/*
 * Converts two kinds of int32 rate to text and back. Sample rates go through kilohertz, either
 * rounded and snapped to a fixed list or with decimals, as mPrecise decides. Output rates pick the
 * largest binary unit that divides them evenly, and the letters of that unit choose the factor
 * when the text is read back. Intermediate results are 64 bits wide and are limited before they
 * are stored.
 */
#include "zentcommon/display/RateDisplayNormalizers.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/display/DisplayText.h"

#include <array>
#include <limits>

namespace zentcommon
{

using namespace display_detail;

namespace
{

// In rising order: DenormalizeValue settles ties by it and GetPossibleValues offers the rates in
// it.
constexpr std::array<int32_t, 4> kStandardKilohertz{48, 64, 96, 192};
constexpr int64_t kHertzPerKilohertz = 1000;
constexpr uint32_t kHertzDigits = 3;

constexpr uint32_t kBytesPerKilobyteShift = 10;
constexpr uint32_t kBytesPerMegabyteShift = 20;
constexpr uint32_t kKilobyteMask = (1u << kBytesPerKilobyteShift) - 1;
constexpr uint32_t kMegabyteMask = (1u << kBytesPerMegabyteShift) - 1;
/// The largest rate that is not the "unlimited" -1.
constexpr int64_t kFastestRate = 0xFFFFFFFE;

/// The hertz that the digits after the text's first '.' give: the first three, padded with zeros on the right from
/// the first character that is not a digit.
int64_t HertzAfterPoint(std::string_view text)
{
    const size_t point = text.find('.');
    const std::string_view fraction = point == text.npos ? std::string_view() : text.substr(point + 1);
    int64_t hertz = 0;
    bool inDigits = true;
    for (size_t i = 0; i < kHertzDigits; ++i)
    {
        // Once false, inDigits stays false, so digits after a break do not count: "44.1" and
        // "44.1x5" give 100, "44.056" gives 56.
        inDigits = inDigits && i < fraction.size() && IsAsciiDigit(fraction[i]);
        hertz = hertz * 10 + (inDigits ? fraction[i] - '0' : 0);
    }
    return hertz;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Sample rate

SampleRateDisplayNormalizer::SampleRateDisplayNormalizer(bool precise) : mPrecise(precise)
{
    SetDataTypeKey(kDataTypeKey);
}

ControlPointValue SampleRateDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    // Another type becomes -1 and leaves through the same test as a negative rate.
    const int32_t hertz = value.GetType() == CPV_TYPE_INT32 ? value.GetInt32() : -1;
    if (hertz < 0)
        return TextValue("");
    // The decimals are cut, not rounded: 44109 shows as "44.10". The minimum of two digits keeps
    // the zero in "22.05" for 22050.
    if (mPrecise)
        return FormattedTextValue("%i.%.02i", hertz / 1000, hertz % 1000 / 10);
    // Wider than int32, so that the rounding of the largest rate does not overflow.
    return FormattedTextValue("%lli kHz", static_cast<long long>((int64_t{hertz} + 500) / kHertzPerKilohertz));
}

ControlPointValue SampleRateDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                const uint32_t&) const
{
    const std::string_view text = TextOf(normalized);
    if (text.empty())
        return ControlPointValue();
    const int64_t kilohertz = ParseInt32(text);
    // "3000000" would be 3000000000 Hz, more than an int32 holds, and gives 2147483647.
    if (mPrecise)
        return Int32Value(SaturatingCast<int32_t>(kilohertz * kHertzPerKilohertz + HertzAfterPoint(text)));
    int32_t nearest = kStandardKilohertz.front();
    for (const int32_t standard : kStandardKilohertz)
    {
        const auto distance = [&](int64_t rate) { return rate > kilohertz ? rate - kilohertz : kilohertz - rate; };
        // The strict comparison keeps the earlier rate on a tie: 56 is 8 away from both 48 and 64
        // and gives 48000.
        if (distance(standard) < distance(nearest))
            nearest = standard;
    }
    return Int32Value(nearest * static_cast<int32_t>(kHertzPerKilohertz));
}

status_t SampleRateDisplayNormalizer::CompleteTextEntry(String& text, const String& typed) const
{
    // A second point is refused because HertzAfterPoint reads from the first one.
    if (!mPrecise || typed != "." || text.View().find('.') != std::string_view::npos)
        return kError;
    text += '.';
    return kSuccess;
}

status_t SampleRateDisplayNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    for (const int32_t kilohertz : kStandardKilohertz)
    {
        // Items already in the queue count: with 3 in it and a maxCount of 5, just 48000 and 64000
        // are added.
        if (values.GetNumItems() >= maxCount)
            break;
        (void)values.Append(Int32Value(kilohertz * static_cast<int32_t>(kHertzPerKilohertz)));
    }
    return kSuccess;
}

SampleRateDisplayNormalizer* SampleRateDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// UDP output rate

ControlPointValue UDPOutputRateDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return TextValue("");
    const auto bytes = static_cast<uint32_t>(value.GetInt32());
    // Must come before the masks: -1 has all 32 bits set and would show as 4294967295 bytes/sec.
    if (value.GetInt32() == kUnlimited)
        return TextValue("Unlimited");
    // Megabytes go first, since a whole number of them is also a whole number of kilobytes:
    // 2097152 shows as "2 MB/sec", 1572864 as "1536 kB/sec" and 0 as "0 MB/sec".
    if ((bytes & kMegabyteMask) == 0)
        return TextValue(String("%1 MB/sec").Arg(bytes >> kBytesPerMegabyteShift, "%u").View());
    if ((bytes & kKilobyteMask) != 0)
        return TextValue(String("%1 bytes/sec").Arg(bytes, "%u").View());
    return TextValue(String("%1 kB/sec").Arg(bytes >> kBytesPerKilobyteShift, "%u").View());
}

ControlPointValue UDPOutputRateDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                   const uint32_t&) const
{
    const std::string_view text = TextOf(normalized);
    // Has to stay ahead of the test for 'm', because "Unlimited" holds that letter too.
    if (ContainsIgnoringCase(text, 'u'))
        return Int32Value(kUnlimited);
    uint32_t shift = 0;
    if (ContainsIgnoringCase(text, 'm'))
        shift = kBytesPerMegabyteShift;
    else if (ContainsIgnoringCase(text, 'k'))
        shift = kBytesPerKilobyteShift;
    // "3000 m" gives 3145728000, which is above the int32 range and ends up stored as -1149239296.
    const int64_t rate = SaturatingMultiply(ParseInt64(text), int64_t{1} << shift);
    // Negative rates bypass the unsigned conversion and its cap; "-1" therefore gives the same
    // value as kUnlimited.
    if (rate < 0)
        return Int32Value(SaturatingCast<int32_t>(rate));
    // Rates up to 4 GB a second are stored as the bits of an unsigned number.
    return Int32Value(static_cast<int32_t>(static_cast<uint32_t>(rate < kFastestRate ? rate : kFastestRate)));
}

UDPOutputRateDisplayNormalizer* UDPOutputRateDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Shared instances

NormalizerRef GetSampleRateDisplayNormalizer(bool precise)
{
    // The order matters: the index below expects the rounded variant at 0 and the precise one at
    // 1.
    static const std::array<SampleRateDisplayNormalizer, 2> shared{SampleRateDisplayNormalizer(false),
                                                                   SampleRateDisplayNormalizer(true)};
    return Uncounted(shared[precise ? 1 : 0]);
}

NormalizerRef GetUDPOutputRateDisplayNormalizer()
{
    static const UDPOutputRateDisplayNormalizer shared;
    return Uncounted(shared);
}

} // namespace zentcommon
