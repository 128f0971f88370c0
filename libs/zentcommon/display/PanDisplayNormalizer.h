#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>
#include <string_view>

/// A pan position, the float -1 (fully left) to 1 (fully right), as text: "L50", "C", "R25", or with the other
/// labels "A50" and "B25". The text holds the position in hundredths, rounded half away from zero. Typed text is
/// right when it holds the right label or '+', and left otherwise; its first number is read in hundredths and clamped
/// to -1..1 (-2..2 for a relative change).
///
/// Read-only once made; any thread. Archive after the base part: the bool "pd_p", true for the L and R labels and
/// written only then.
namespace zentcommon
{

class PanDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    /// L, R and C when `leftRight`, else A, B and C.
    explicit PanDisplayNormalizer(bool leftRight = false) : mLeftRight(leftRight) {}

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(14); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Lets a pan field take a key: '-' or the left label, '+' or the right label switch the side of the number
    /// shown, the centre label gives the centre, a digit starts a left position in an empty field, '.' is swallowed.
    /// "Error" for any other key.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;

    uint32_t CalculateChecksum() const override;

    /// The nine positions from -1 to 1 in quarters, whatever `maxCount`.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;

    PanDisplayNormalizer* Clone() const override;

    bool IsLeftRight() const { return mLeftRight; }
    std::string_view GetLeftLabel() const;
    std::string_view GetRightLabel() const;
    std::string_view GetCentreLabel() const;

private:
    bool mLeftRight;
};

/// The shared instance with the labels L, R and C, uncounted.
[[nodiscard]] NormalizerRef GetLRPanDisplayNormalizer();

/// The shared instance with the labels A, B and C, uncounted.
[[nodiscard]] NormalizerRef GetABPanDisplayNormalizer();

} // namespace zentcommon
