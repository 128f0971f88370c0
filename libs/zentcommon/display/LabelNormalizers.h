#pragma once

#include "zentcommon/normalizers/FieldlessNormalizer.h"

#include <cstdint>

/// Small normalisers between an int32 and a word or short phrase: channel-test settings, taper types, input modes,
/// time-code hints, receiver tracks, keyword categories and colours. None holds a field beyond the data-type key.
///
/// NormalizeValue gives a string value, or an unset value for a value that is no int32; a number without a word of its
/// own shows as "???" where the class has words for a range. DenormalizeValue gives an int32, or an unset value for
/// text that it does not recognise. Text is compared by ASCII case folding only. The flags word is not read.
namespace zentcommon
{

/// 0 "Voice", 1 "Voice+Pink", 2 "Pink Noise", 3 "Log Sweep", 4 "Pink Pulse".
class ChannelTestAudioTypeStringNormalizer : public FieldlessNormalizer<ChannelTestAudioTypeStringNormalizer, 43>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;
};

/// The keyword tokens Input, Output, Aux, Bus and MatrixRow (sign-extended) by name; any other number is "None".
/// Typed text is read as an address, and its first component counts when it is one of the five (else 0).
class ChannelTestCategoryStringNormalizer : public FieldlessNormalizer<ChannelTestCategoryStringNormalizer, 41>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// MatrixRow, Input and Output, whatever maxCount says.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;
};

/// 0 "Stop", 1 "Pause", 2 "Start", 3 "Loop"; typed "play" also starts.
class ChannelTestStatusStringNormalizer : public FieldlessNormalizer<ChannelTestStatusStringNormalizer, 44>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;
};

/// 0 "Default", 1 "Alternate".
class TaperTypeStringNormalizer : public FieldlessNormalizer<TaperTypeStringNormalizer, 40>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// 0 and 1, whatever maxCount says.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;
};

/// 0 "None", 1 "Analog", 2 "AES3L", 3 "AES3R", 4 "AVB". Typed text picks the first name that begins with it; "?"
/// gives 5 and text that begins no name 0.
class InputModeDisplayNormalizer : public FieldlessNormalizer<InputModeDisplayNormalizer, 55>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;
};

/// Bits 0-7 the frame rate (1 "29.97 ", 2 "30 "), bits 8-15 the drop mode (1 "drop", 2 "non-drop"); other numbers
/// show nothing for their part.
class TimeCodeHintStringNormalizer : public FieldlessNormalizer<TimeCodeHintStringNormalizer, 34>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
};

/// A receiver track: bits 0-7 the track minus 1, bits 8 and up the sub-track; shown "3" or "3.2", "0" for none (-1).
class FPRXTrackStringNormalizer : public FieldlessNormalizer<FPRXTrackStringNormalizer, 24>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
};

/// Any keyword token by its keyword, through the default address translator.
class CategoryControlPointValueNormalizer : public FieldlessNormalizer<CategoryControlPointValueNormalizer, 23>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
};

/// A colour: alpha in bits 24-31, then red, green and blue. Twenty named colours show by name, others as "r,g,b".
/// Typed names may carry "very light ", "light ", "dark " or "very dark " (giving a colour with alpha 0); otherwise
/// the first three numbers are red, green and blue, each cut to 8 bits, with alpha FF.
class RGBStringNormalizer : public FieldlessNormalizer<RGBStringNormalizer, 32>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// The named colours in table order: the first, then more while `values` holds fewer than maxCount.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;
};

} // namespace zentcommon
