/*
 * Turns gain values into display text and typed text back into limited gains, for three kinds of
 * gain. Showing accepts floats alone; another type becomes empty text for the EQ gain and "N/A"
 * for the other two, and each kind reads its own placeholder back as an unset value. Preamp gain
 * and analog scale share the showing step and the suffix in a base class and differ in how they
 * read. The getters at the end hand out static instances, or build a new one for a suffix that has
 * none.
 */
#include "zentcommon/display/GainDisplayNormalizers.h"

#include "ostrum/text/Numbers.h"
#include "zentcommon/display/DisplayText.h"

#include <array>

namespace zentcommon
{

using namespace display_detail;

namespace
{

constexpr float kWideLimit = 18.0f;
constexpr float kNarrowLimit = 15.0f;
constexpr float kLowestPreampGain = 10.0f;
constexpr float kHighestPreampGain = 65.0f;

/// "N/A" shown and typed back: a text beginning with 'n' stands for no value.
bool MeansNoValue(std::string_view text)
{
    return text.starts_with('n') || text.starts_with('N');
}

/// A new instance for a suffix that has no shared one; counted, or null after the out-of-memory warning.
template <typename Normalizer>
NormalizerRef MadeForSuffix(const char* suffix)
{
    auto* made = new (std::nothrow) Normalizer(suffix);
    // The constructor returns no status, so a failed suffix copy is found by comparing the stored
    // suffix with the one asked for, and is handled like a failed allocation. No reference exists
    // yet, so a plain delete is enough; it does nothing for null.
    if (!made || made->GetSuffix() != suffix)
    {
        delete made;
        OSTRUM_WARN_OUT_OF_MEMORY();
        return NormalizerRef();
    }
    return NormalizerRef(made);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// EQ gain

ControlPointValue EQGainDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_FLOAT)
        return TextValue("");
    return FormattedTextValue("%+.01f", static_cast<double>(value.GetFloat()));
}

ControlPointValue EQGainDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                            const uint32_t& flags) const
{
    const std::string_view text = TextOf(normalized);
    if (text.empty())
        return ControlPointValue();
    auto gain = static_cast<float>(ParseDouble(text));
    // The sign is settled before the clamp: an absolute "3" becomes -3, "+3" stays 3 and "-3" is
    // left alone. For a relative change "3" stays 3.
    if (!(flags & kNormalizerFlagRelative) && !text.starts_with('+') && gain > 0.0f)
        gain = -gain;
    const float limit = mNarrow ? kNarrowLimit : kWideLimit;
    // Narrow and absolute, a typed "20" arrives here as -20 and ends at -15; as a relative change
    // the range is -30 to 30, so it stays 20.
    return FloatValue(ClampTyped(gain, -limit, limit, flags));
}

status_t EQGainDisplayNormalizer::GetPossibleValues(uint32_t, Queue<ControlPointValue>& values) const
{
    // The same seven steps serve both variants, since they fit the narrower limit. When an append
    // fails, the values already added stay in the queue.
    for (int32_t gain = -15; gain <= 15; gain += 5)
    {
        if (!values.Append(FloatValue(static_cast<float>(gain))))
            return kOutOfMemory;
    }
    return kSuccess;
}

EQGainDisplayNormalizer* EQGainDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Suffixed gains

SuffixedGainDisplayNormalizer::SuffixedGainDisplayNormalizer(std::string_view suffix) : mSuffix(ToString(suffix)) {}

ControlPointValue SuffixedGainDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_FLOAT)
        return TextValue("N/A");
    return FormattedTextValue("%.0f%s", static_cast<double>(value.GetFloat()), mSuffix.GetCharacters());
}

ControlPointValue PreampGainDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                const uint32_t&) const
{
    const std::string_view text = TextOf(normalized);
    if (MeansNoValue(text))
        return ControlPointValue();
    const auto gain = static_cast<float>(ParseInt32(Trimmed(text)));
    // "5" gives 10 and "70" gives 65. The flags are not read, so a relative change gets the same
    // range.
    return FloatValue(gain < kLowestPreampGain    ? kLowestPreampGain
                      : gain > kHighestPreampGain ? kHighestPreampGain
                                                  : gain);
}

status_t PreampGainDisplayNormalizer::CompleteTextEntry(String&, const String& typed) const
{
    return typed == "." ? kSuccess : kUnimplemented;
}

PreampGainDisplayNormalizer* PreampGainDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

ControlPointValue AnalogScaleDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                 const uint32_t&) const
{
    constexpr int32_t kSwitchValue = 20;
    const std::string_view text = TextOf(normalized);
    if (MeansNoValue(text))
        return ControlPointValue();
    // 19 gives 16 and 20 gives 26; no typed number yields a value in between.
    return FloatValue(ParseInt32(Trimmed(text)) < kSwitchValue ? 16.0f : 26.0f);
}

status_t AnalogScaleDisplayNormalizer::CompleteTextEntry(String&, const String& typed) const
{
    return typed == "-" || typed == "." ? kSuccess : kUnimplemented;
}

AnalogScaleDisplayNormalizer* AnalogScaleDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Shared instances

NormalizerRef GetEQGainDisplayNormalizer(bool narrow)
{
    static const std::array<EQGainDisplayNormalizer, 2> shared{EQGainDisplayNormalizer(false),
                                                               EQGainDisplayNormalizer(true)};
    return Uncounted(shared[narrow ? 1 : 0]);
}

NormalizerRef GetPreampGainDisplayNormalizer(const char* suffix)
{
    static const PreampGainDisplayNormalizer plain("");
    static const PreampGainDisplayNormalizer dBu("dBu");
    // A string_view must not be built from a null pointer, so null is read as no suffix. Past the
    // empty test below, suffix is therefore known to be non-null.
    const std::string_view wanted = suffix ? suffix : "";
    if (wanted.empty())
        return Uncounted(plain);
    if (wanted == dBu.GetSuffix())
        return Uncounted(dBu);
    return MadeForSuffix<PreampGainDisplayNormalizer>(suffix);
}

NormalizerRef GetAnalogScaleDisplayNormalizer(const char* suffix)
{
    static const AnalogScaleDisplayNormalizer plain("");
    static const AnalogScaleDisplayNormalizer dB("dB");
    const std::string_view wanted = suffix ? suffix : "";
    if (wanted.empty())
        return Uncounted(plain);
    // The comparison is case-sensitive, so "DB" gets a new instance on each call.
    if (wanted == dB.GetSuffix())
        return Uncounted(dB);
    return MadeForSuffix<AnalogScaleDisplayNormalizer>(suffix);
}

} // namespace zentcommon
