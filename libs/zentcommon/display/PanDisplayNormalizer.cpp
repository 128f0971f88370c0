/*
 * Turns a pan position into a side label with a number and back, with the label set picked by
 * mLeftRight. NormalizeValue scales the float to whole hundredths and puts the side's label in
 * front. DenormalizeValue finds the side in the text, reads the number without its sign and clamps
 * the result. CompleteTextEntry edits that same text key by key. The two shared instances differ
 * just in their labels.
 */
#include "zentcommon/display/PanDisplayNormalizer.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/display/DisplayText.h"

#include <array>
#include <cmath>

namespace zentcommon
{

using namespace display_detail;

namespace
{

const String kLeftRightField("pd_p");

struct PanLabels
{
    std::string_view left;
    std::string_view right;
    std::string_view centre;
};

constexpr PanLabels kABLabels{"A", "B", "C"};
constexpr PanLabels kLRLabels{"L", "R", "C"};

const PanLabels& LabelsOf(bool leftRight)
{
    return leftRight ? kLRLabels : kABLabels;
}

constexpr float kHundredths = 100.0f;
constexpr float kFullLeft = -1.0f;
constexpr float kFullRight = 1.0f;

/// The first number of the text from its first digit on; 0 without one.
int32_t NumberAfterFirstDigit(std::string_view text)
{
    return ParseInt32(FromFirstDigit(text));
}

} // namespace

std::string_view PanDisplayNormalizer::GetLeftLabel() const
{
    return LabelsOf(mLeftRight).left;
}

std::string_view PanDisplayNormalizer::GetRightLabel() const
{
    return LabelsOf(mLeftRight).right;
}

std::string_view PanDisplayNormalizer::GetCentreLabel() const
{
    return LabelsOf(mLeftRight).centre;
}

ControlPointValue PanDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_FLOAT)
        return ControlPointValue();
    // Wider than any int32, so that no position from outside overflows; NaN shows as the centre.
    const auto hundredths = SaturatingCast<int64_t>(std::round(value.GetFloat() * kHundredths));
    const PanLabels& labels = LabelsOf(mLeftRight);
    // Tested after the rounding, so a position just off the centre shows the centre label too:
    // 0.004 gives 0.4 and rounds to 0. By contrast -0.5 gives -50 and shows as "L50" or "A50".
    if (hundredths == 0)
        return TextValue(labels.centre);
    const std::string_view side = hundredths < 0 ? labels.left : labels.right;
    return FormattedTextValue("%.*s%llu", static_cast<int>(side.size()), side.data(),
                              static_cast<unsigned long long>(Magnitude(hundredths)));
}

ControlPointValue PanDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                         const uint32_t& flags) const
{
    const std::string_view text = Trimmed(TextOf(normalized));
    if (text.empty())
        return ControlPointValue();
    const bool right = ContainsIgnoringCase(text, GetRightLabel()) || text.find('+') != text.npos;
    // Starting at the first digit drops the label and a minus sign, so "L25" and "-25" both give
    // 0.25 and the side alone decides the sign.
    const auto magnitude = static_cast<float>(ParseDouble(FromFirstDigit(text)) / kHundredths);
    // Zero is not negated, which would give -0.0.
    const float position = right || magnitude == 0.0f ? magnitude : -magnitude;
    return FloatValue(ClampTyped(position, kFullLeft, kFullRight, flags));
}

status_t PanDisplayNormalizer::CompleteTextEntry(String& text, const String& typed) const
{
    const PanLabels& labels = LabelsOf(mLeftRight);
    const std::string_view key = typed.View();
    if (key == ".")
        return kSuccess;

    std::string_view side;
    if (key == "-" || EqualsIgnoringCase(key, labels.left))
        side = labels.left;
    else if (key == "+" || EqualsIgnoringCase(key, labels.right))
        side = labels.right;
    if (!side.empty())
    {
        // The number survives a change of side: "L50" and '+' give "R50". When it is 0 or absent
        // the label stands alone, so "C" and '-' give "L".
        const int32_t number = NumberAfterFirstDigit(text.View());
        text =
            number != 0 ? FormattedText("%.*s%i", static_cast<int>(side.size()), side.data(), number) : ToString(side);
        return kSuccess;
    }
    if (EqualsIgnoringCase(key, labels.centre))
    {
        text = ToString(labels.centre);
        return kSuccess;
    }

    // Centre labels in front of what is typed are dropped one by one, so "C" followed by a digit starts a left
    // position like an empty field does.
    std::string_view current = text.View();
    // Removing one character a round fits because both centre labels are one character long. The
    // text itself changes only when a digit is accepted: "C" and "5" give "L5", while "L5" and "0"
    // end in kError with "L5" kept.
    while (!current.empty() && StartsWithIgnoringCase(current, labels.centre))
        current.remove_prefix(1);
    if (current.empty() && !key.empty() && IsAsciiDigit(key.front()))
    {
        text = ToString(labels.left).WithAppended(typed);
        return kSuccess;
    }
    return kError;
}

status_t PanDisplayNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));
    return mLeftRight ? archive.AddBool(kLeftRightField, true) : kSuccess;
}

status_t PanDisplayNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    bool leftRight = false;
    // Assigned whether or not the field is found, so an archive without it switches an L and R
    // normalizer to A and B.
    mLeftRight = !archive.FindBool(kLeftRightField, 0, leftRight).IsError() && leftRight;
    return kSuccess;
}

uint32_t PanDisplayNormalizer::CalculateChecksum() const
{
    return IControlPointValueNormalizer::CalculateChecksum() + (mLeftRight ? 1u : 0u);
}

status_t PanDisplayNormalizer::GetPossibleValues(uint32_t, Queue<ControlPointValue>& values) const
{
    constexpr std::array<float, 9> kQuarters{-1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (const float position : kQuarters)
    {
        // When an append fails, the positions added before it stay in the queue.
        if (!values.Append(FloatValue(position)))
            return kOutOfMemory;
    }
    return kSuccess;
}

PanDisplayNormalizer* PanDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

NormalizerRef GetLRPanDisplayNormalizer()
{
    // Built once on the first call, even when threads race for it, and kept until the program
    // ends, so the uncounted reference has an object to point to.
    static const PanDisplayNormalizer shared(true);
    return Uncounted(shared);
}

NormalizerRef GetABPanDisplayNormalizer()
{
    static const PanDisplayNormalizer shared(false);
    return Uncounted(shared);
}

} // namespace zentcommon
