/*
 * Turns durations held as integers into display text and typed text back into integers, for delays
 * in nanoseconds and for wait and fade times in milliseconds. The general delay class is driven by
 * a table with one row per unit, which showing and reading both consult, so that a shown number
 * can be typed back in the same unit. Reading parses the text, scales it, stops at the limits of
 * the integer type and then clamps to the range. The getters at the end hand out shared instances,
 * either static and uncounted or cached and counted.
 */
#include "zentcommon/display/DelayDisplayNormalizers.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/Hashing.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/ScaledDecimal.h"
#include "zentcommon/display/DisplayText.h"

#include <array>
#include <optional>

namespace zentcommon
{

using namespace display_detail;

namespace
{

// These names are part of the saved form. Saving and restoring use the same constants, and a
// renamed field would no longer be found in existing archives and would fall back to its default.
const String kMaximumField("dd_max");
const String kMinimumField("dd_min");
const String kTrimField("dd_trm");
const String kUnitsField("dd_u");
const String kShowUnitsField("dd_s");

enum class DelayForm : uint8_t
{
    kDecimal,  ///< whole units, a point and `fractionDigits` digits
    kWhole,    ///< whole steps of `nanosPerStep`
    kDistance, ///< the distance that sound travels, with two decimals
};

/// How one unit shows a delay and reads a typed one.
struct DelayUnit
{
    DelayForm form;
    uint64_t nanosPerStep;    ///< the shown number is a count of these, rounded to nearest
    uint64_t stepsPerWhole;   ///< of the decimal form: steps before the point
    uint64_t stepsPerDigit;   ///< of the decimal form: steps per last digit after the point
    int fractionDigits;       ///< of the decimal form
    double nanosPerTypedUnit; ///< a typed number times this is nanoseconds; 0 reads whole nanoseconds
    double distancePerNano;   ///< of the distance form: nanoseconds times this, and typed distances divided by it
    const char* suffix;
};

// Sound travels 343.4 metres, or 1126.64 feet, a second.
constexpr double kMetresPerNano = 3.434e-7;
constexpr double kFeetPerNano = 1.12664042166e-6;

// The index of a row is the unit number that an instance holds and its archive stores, so
// reordering rows would change the meaning of saved settings. New units belong at the end.
constexpr std::array<DelayUnit, 7> kDelayUnits{{
    {DelayForm::kDecimal, 1000000, 1000, 1, 3, 1e9, 0.0, "S"},
    {DelayForm::kDecimal, 1000, 1000, 1, 3, 1e6, 0.0, "mS"},
    {DelayForm::kWhole, 1000, 1, 1, 0, 1e3, 0.0, "uS"},
    {DelayForm::kWhole, 1, 1, 1, 0, 0.0, 0.0, "nS"},
    {DelayForm::kDistance, 1, 1, 1, 0, 0.0, kMetresPerNano, "m"},
    {DelayForm::kDistance, 1, 1, 1, 0, 0.0, kFeetPerNano, "f"},
    {DelayForm::kDecimal, 1000, 1000, 100, 1, 1e6, 0.0, "mS"},
}};

// Null for a unit number without a row. Both callers have to test for it: showing then gives the
// empty text, and reading gives 0 before the clamp.
const DelayUnit* FindUnit(int32_t units)
{
    return units >= 0 && static_cast<size_t>(units) < kDelayUnits.size() ? &kDelayUnits[static_cast<size_t>(units)]
                                                                         : nullptr;
}

/// Whole nanoseconds the way the unit of nanoseconds reads them: each leading '-' toggles the sign, nothing else is
/// skipped, and too many digits stop at the int64 limits.
int64_t ReadWholeNanos(std::string_view text)
{
    // The index of the first character that is not '-' is also the count of signs. "-5" gives -5,
    // "--5" gives 5, and " 5" or "-" gives 0.
    const size_t numSigns = text.find_first_not_of('-');
    if (numSigns == text.npos || !IsAsciiDigit(text[numSigns]))
        return 0;
    // The digits are parsed without their signs, so the magnitude is at most the int64 maximum and
    // negating it cannot overflow.
    const int64_t magnitude = ParseInt64(text.substr(numSigns));
    return numSigns % 2 == 1 ? -magnitude : magnitude;
}

uint32_t HashInt64(int64_t value)
{
    // The bytes are stored in a fixed order before hashing, so the checksum does not depend on the
    // byte order of the machine.
    uint8_t bytes[8];
    StoreLittleEndian(bytes, value);
    return HashBytes(bytes, sizeof bytes);
}

// Adds the point at the end of the text, and only if the typed text is exactly "." and no point is
// there yet. Otherwise the text stays as it is.
status_t AppendDot(String& text, const String& typed)
{
    if (typed != "." || text.View().find('.') != std::string_view::npos)
        return kError;
    text += '.';
    return kSuccess;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Delay

DelayDisplayNormalizer::DelayDisplayNormalizer(int32_t units, bool showUnits, bool trim, int64_t minimum,
                                               int64_t maximum)
    : mUnits(units), mShowUnits(showUnits), mTrim(trim), mMinimum(minimum), mMaximum(maximum)
{
}

ControlPointValue DelayDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    const DelayUnit* unit = FindUnit(mUnits);
    if (value.GetType() != CPV_TYPE_INT64 || !unit || (value.GetInt64() < 0 && !mTrim))
        return TextValue("");
    const int64_t nanos = value.GetInt64();
    const char* sign = nanos < 0 ? "-" : "";
    const char* suffix = mShowUnits ? unit->suffix : "";
    const uint64_t magnitude = Magnitude(nanos);
    // The distance is computed from the magnitude and the sign is put in front as text. 10000000
    // ns are 3.434 m and show as "3.43m".
    if (unit->form == DelayForm::kDistance)
        return FormattedTextValue("%s%.02f%s", sign, static_cast<double>(magnitude) * unit->distancePerNano, suffix);

    // Counted in unsigned steps, so that neither the smallest int64 nor the rounding overflows.
    const auto steps = static_cast<unsigned long long>((magnitude + unit->nanosPerStep / 2) / unit->nanosPerStep);
    if (unit->form == DelayForm::kWhole)
        return FormattedTextValue("%s%llu%s", sign, steps, suffix);
    // The fraction is padded with zeros to its fixed width. In milliseconds 1005000 ns are 1005
    // steps, so 1 and 5, shown as "1.005mS"; without the padding it would read as 1.5.
    return FormattedTextValue("%s%llu.%0*llu%s", sign, steps / unit->stepsPerWhole, unit->fractionDigits,
                              steps % unit->stepsPerWhole / unit->stepsPerDigit, suffix);
}

ControlPointValue DelayDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                           const uint32_t& flags) const
{
    const std::string_view text = TextOf(normalized);
    const DelayUnit* unit = FindUnit(mUnits);
    int64_t nanos = 0;
    // The distance form has to be tested first, because its rows also carry a typed factor of 0
    // and would otherwise be read as whole nanoseconds. A typed "1" in metres is 1 / 3.434e-7, cut
    // to 2912055 ns, which shows as "1.00m" again.
    if (unit && unit->form == DelayForm::kDistance)
        nanos = SaturatingCast<int64_t>(ParseDouble(text) / unit->distancePerNano);
    else if (unit && unit->nanosPerTypedUnit == 0.0)
        nanos = ReadWholeNanos(text);
    else if (unit)
        nanos = SaturatingCast<int64_t>(ParseDouble(text) * unit->nanosPerTypedUnit);
    // An unknown unit arrives here as 0 and goes through the same clamp as a typed number.
    return Int64Value(ClampTyped(nanos, mMinimum, mMaximum, flags));
}

status_t DelayDisplayNormalizer::CompleteTextEntry(String& text, const String& typed) const
{
    // Only nanoseconds refuse the point, since they are read as whole numbers. Microseconds show
    // no decimals but accept them: "2.5" is read as 2500 ns.
    constexpr int32_t kNanosecondUnits = 3;
    return mUnits == kNanosecondUnits ? kError : AppendDot(text, typed);
}

status_t DelayDisplayNormalizer::SaveToArchive(Message& archive) const
{
    // Every field is attempted; the first failure in the order of reading is the result.
    std::array<status_t, 6> results{};
    // A field is left out when it equals the default that SetFromArchive restores, so the two sets
    // of defaults must change together. The slots follow the order of reading, with the base part
    // first, while the writing runs from the last slot to the first.
    if (mMaximum != kLongestDelayNanos)
        results[5] = archive.AddInt64(kMaximumField, mMaximum);
    if (mMinimum != 0)
        results[4] = archive.AddInt64(kMinimumField, mMinimum);
    if (mTrim)
        results[3] = archive.AddBool(kTrimField, true);
    if (mUnits != kDefaultUnits)
        results[2] = archive.AddInt32(kUnitsField, mUnits);
    if (!mShowUnits)
        results[1] = archive.AddBool(kShowUnitsField, false);
    results[0] = IControlPointValueNormalizer::SaveToArchive(archive);
    for (const status_t result : results)
        OSTRUM_RETURN_ON_ERROR(result);
    return kSuccess;
}

status_t DelayDisplayNormalizer::SetFromArchive(const Message& archive)
{
    // If the base part fails, the method returns before it has changed a field of this class.
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    const auto boolOr = [&](const String& name, bool missing)
    {
        bool value = missing;
        // On an error the default is returned and not `value`, so the result does not depend on
        // what the failed search left there.
        return archive.FindBool(name, 0, value).IsError() ? missing : value;
    };
    const auto int64Or = [&](const String& name, int64_t missing)
    {
        int64_t value = missing;
        return archive.FindInt64(name, 0, value).IsError() ? missing : value;
    };
    int32_t units = kDefaultUnits;
    mShowUnits = boolOr(kShowUnitsField, true);
    mUnits = archive.FindInt32(kUnitsField, 0, units).IsError() ? kDefaultUnits : units;
    mTrim = boolOr(kTrimField, false);
    mMinimum = int64Or(kMinimumField, 0);
    mMaximum = int64Or(kMaximumField, kLongestDelayNanos);
    return kSuccess;
}

uint32_t DelayDisplayNormalizer::CalculateChecksum() const
{
    // The sum is unsigned and may wrap. The two flags add different amounts, 1 and 2, so their
    // four combinations differ for the same units and range.
    return IControlPointValueNormalizer::CalculateChecksum() + static_cast<uint32_t>(mUnits) + (mShowUnits ? 1u : 0u) +
           (mTrim ? 2u : 0u) + HashInt64(mMinimum) + HashInt64(mMaximum);
}

DelayDisplayNormalizer* DelayDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Early-reflection delay

ControlPointValue EcovaERDelayDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT64)
        return TextValue("");
    // Nanoseconds divided by a million are milliseconds, so the fifth decimal stands for 10 ns.
    // Negative values are shown with their sign, although typed ones are clamped to 0.
    return FormattedTextValue("%.05f", static_cast<double>(value.GetInt64()) / 1e6);
}

ControlPointValue EcovaERDelayDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                  const uint32_t& flags) const
{
    const std::string_view text = TextOf(normalized);
    // Empty text gives an unset value here, unlike in the other two classes, where it goes through
    // the parser and the clamp.
    if (text.empty())
        return ControlPointValue();
    // A typed "700" becomes 700000000 ns, which the clamp lowers to 682656250 ns.
    const auto nanos = SaturatingCast<int64_t>(ParseDouble(text) * 1e6);
    return Int64Value(ClampTyped(nanos, int64_t{0}, kLongestDelayNanos, flags));
}

status_t EcovaERDelayDisplayNormalizer::CompleteTextEntry(String& text, const String& typed) const
{
    return AppendDot(text, typed);
}

EcovaERDelayDisplayNormalizer* EcovaERDelayDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Wait and fade times

ControlPointValue WaitFadeDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    const int32_t millis = value.GetType() == CPV_TYPE_INT32 ? value.GetInt32() : 0;
    const char* sign = millis < 0 ? "-" : "";
    const uint32_t magnitude = Magnitude(millis);
    // Both forms cut and do not round. 9999 ms show as "9.99" and not as "10.00", and with whole
    // seconds 12900 ms show as "12".
    if (mWholeSeconds && magnitude > 9999)
        return FormattedTextValue("%s%u", sign, magnitude / 1000);
    return FormattedTextValue("%s%u.%02u", sign, magnitude / 1000, magnitude % 1000 / 10);
}

ControlPointValue WaitFadeDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                              const uint32_t& flags) const
{
    constexpr uint32_t kMillisDecimals = 3;
    // The text is read as a decimal scaled by 1000, so "2.5" becomes 2500. Going through a double
    // and cutting could lose a millisecond.
    const auto millis = SaturatingCast<int32_t>(ParseScaledDecimal(TextOf(normalized), kMillisDecimals));
    return Int32Value(ClampTyped(millis, 0, kLongestMillis, flags));
}

status_t WaitFadeDisplayNormalizer::CompleteTextEntry(String& text, const String& typed) const
{
    return AppendDot(text, typed);
}

status_t WaitFadeDisplayNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    constexpr std::array<int32_t, 8> kTypicalMillis{0, 10, 50, 100, 200, 500, 1000, 5000};
    // Values are appended to what the queue already holds. After a failed append, those added
    // before it stay there.
    for (size_t i = 0; i < kTypicalMillis.size() && i < maxCount; ++i)
    {
        if (!values.Append(Int32Value(kTypicalMillis[i])))
            return kOutOfMemory;
    }
    return kSuccess;
}

WaitFadeDisplayNormalizer* WaitFadeDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Shared instances

NormalizerRef GetDelayDisplayNormalizer(int32_t units, bool showUnits, bool trim)
{
    static Hashtable<int32_t, NormalizerRef> cache;
    // The units fill the upper half of the key and the flags its two lowest bits: units 1 with
    // suffix and trim give 65536 + 2 + 1 = 65539. The shift is done unsigned, so that it is
    // defined for negative units too.
    const auto key =
        static_cast<int32_t>(static_cast<uint32_t>(units) << 16 | (showUnits ? 2u : 0u) | (trim ? 1u : 0u));
    if (const NormalizerRef* found = cache.GetValue(key))
        return *found;
    auto* made = new (std::nothrow)
        DelayDisplayNormalizer(units, showUnits, trim, trim ? -DelayDisplayNormalizer::kLongestDelayNanos : 0,
                               DelayDisplayNormalizer::kLongestDelayNanos);
    if (!made)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return NormalizerRef();
    }
    // The reference is taken before the cache gets its own. If storing fails, the caller still
    // receives a live instance, and a later call makes another one.
    NormalizerRef result(made);
    (void)cache.Put(key, result);
    return result;
}

NormalizerRef GetSecondsDelayDisplayNormalizer()
{
    // The range is given in nanoseconds, 0.2 s to 10 s. It reaches beyond the default maximum of 2
    // s, so it has to be passed explicitly.
    static const DelayDisplayNormalizer shared(0, false, false, 200000000, 10000000000);
    return Uncounted(shared);
}

NormalizerRef GetEcovaERDelayDisplayNormalizer()
{
    static const EcovaERDelayDisplayNormalizer shared;
    return Uncounted(shared);
}

NormalizerRef GetWaitFadeDisplayNormalizer(bool wholeSeconds)
{
    // The position in the array is the flag: 0 shows hundredths throughout, 1 drops them from 10 s
    // on.
    static const std::array<WaitFadeDisplayNormalizer, 2> shared{WaitFadeDisplayNormalizer(false),
                                                                 WaitFadeDisplayNormalizer(true)};
    return Uncounted(shared[wholeSeconds ? 1 : 0]);
}

} // namespace zentcommon
