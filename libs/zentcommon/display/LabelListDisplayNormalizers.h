#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

/// An int32 that selects one entry of a fixed list, as the entry's label; typed text picks an entry by part of its
/// label:
/// - EQTypeDisplayNormalizer: an equaliser band's filter type, 0 to 13, in one of four label styles from the widest
///   (3, "Low Shelf") to the narrowest (0, "LOSHLF"). Typed text picks the first label that begins with it, ignoring
///   case; none gives -1.
/// - Vexa3LocationDisplayNormalizer: the point of a Vexa3 measurement in the signal chain, 0 to 5 ("Output Post EQ");
///   other numbers show as "???". Typed text picks the first label that contains it, ignoring case and blanks; none
///   gives -1.
/// - AESClockSourceDisplayNormalizer: the AES input pairs 1 to 12 (0 to 11), the internal 96 kHz clock (12) and the
///   external clock (13). Typed text picks a pair by number, the internal clock by 96 or a word beginning with 'i',
///   the external clock by a word with an 'e'.
/// Values outside the lists show as an unset value unless said otherwise. The flags word is not read.
///
/// Read-only once made; any thread. Archive after the base part: EQ type "eqt_v", the int32 style, written when it is
/// not 0.
namespace zentcommon
{

class EQTypeDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kNumStyles = 4;

    /// A style outside 0..3 shows nothing and reads every text as -1.
    explicit EQTypeDisplayNormalizer(int32_t style = 0) : mStyle(style) {}

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(21); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    uint32_t CalculateChecksum() const override;

    /// Up to `maxCount` of the common types: Parametric, Low Shelf, High Shelf, Notch, Low Pass, High Pass, Band Pass.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;

    EQTypeDisplayNormalizer* Clone() const override;

    int32_t GetStyle() const { return mStyle; }

private:
    int32_t mStyle;
};

class Vexa3LocationDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    uint32_t TypeCode() const override { return NormalizerTypeCode(56); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Up to `maxCount` of 0, 1, 2, 4 and 5.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;

    Vexa3LocationDisplayNormalizer* Clone() const override;
};

class AESClockSourceDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kDataTypeKey = 40;

    AESClockSourceDisplayNormalizer();

    uint32_t TypeCode() const override { return NormalizerTypeCode(51); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Up to `maxCount` of 0 to 13.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;

    AESClockSourceDisplayNormalizer* Clone() const override;
};

/// The shared instance of the style clamped to 0..3, uncounted.
[[nodiscard]] NormalizerRef GetEQTypeDisplayNormalizer(int32_t style);

/// The shared instance, uncounted.
[[nodiscard]] NormalizerRef GetVexa3LocationDisplayNormalizer();

/// The shared instance, uncounted.
[[nodiscard]] NormalizerRef GetAESClockSourceDisplayNormalizer();

} // namespace zentcommon
