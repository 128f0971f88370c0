#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

/// Times as text, in the time-code formats of util/TimeCode.h:
/// - MTCDisplayNormalizer: a packed time-code word (int32) as "01:02:03.04 (30fps)", ';' separating the fields of a
///   drop-frame word. Typed text is read as hours, minutes, seconds and frames with an optional frame rate ("25fps")
///   and the words "drop frame"; fields beyond their range are limited, bad frames become 29.
/// - MTCCountDisplayNormalizer: a signed count of frames at 30 a second (int32) as "-00:01:01.00".
/// - NanosecondSMPTEDisplayNormalizer: a time in int64 nanoseconds in one of the nine formats, "01:02:03:15.00" in the
///   frame formats and "00:00:01.500000000" in nanoseconds. Typed text may begin with format names in parentheses,
///   "(25fps) 00:00:01:12"; the last one decides.
///
/// None of them reads the flags word. Read-only once made; any thread. Archives after the base part: MTC "sdn_b",
/// two bools (show time, show format name), always written; nanosecond SMPTE "ssm_f", the int32 format, written when
/// it is not 7. A stored format outside 0 to 8 restores as 0.
namespace zentcommon
{

class MTCDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kDataTypeKey = 40;

    explicit MTCDisplayNormalizer(bool showTime = true, bool showFormatName = true);

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(16); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    uint32_t CalculateChecksum() const override;
    MTCDisplayNormalizer* Clone() const override;

    bool ShowsTime() const { return mShowTime; }
    bool ShowsFormatName() const { return mShowFormatName; }

private:
    bool mShowTime;
    bool mShowFormatName;
};

class MTCCountDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kDataTypeKey = 69;

    MTCCountDisplayNormalizer();

    uint32_t TypeCode() const override { return NormalizerTypeCode(48); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    MTCCountDisplayNormalizer* Clone() const override;
};

class NanosecondSMPTEDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kDataTypeKey = 30;
    static constexpr uint32_t kDefaultFormat = 7;

    /// A format above 8 is taken as 0.
    explicit NanosecondSMPTEDisplayNormalizer(uint32_t format = kDefaultFormat);

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(17); }

    /// The int64 9223372036854775807, which means no time, and values of other types show as the empty text.
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;

    /// Always an int64. A time too long for it stops at 9223372036854775806 (or its negative).
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Takes digits, blanks, ':' and ';', and one '.'; "Error" for anything else.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;

    uint32_t CalculateChecksum() const override;
    NanosecondSMPTEDisplayNormalizer* Clone() const override;

    uint32_t GetFormat() const { return mFormat; }

private:
    uint32_t mFormat;
};

/// One of four shared instances, uncounted.
[[nodiscard]] NormalizerRef GetMTCDisplayNormalizer(bool showTime, bool showFormatName);

/// The shared instance, uncounted.
[[nodiscard]] NormalizerRef GetMTCCountDisplayNormalizer();

/// The shared instance of a format, uncounted; a format above 8 gives that of format 0.
[[nodiscard]] NormalizerRef GetNanosecondSMPTEDisplayNormalizer(uint32_t format);

/// `time` as the nanosecond SMPTE text of `format` (above 8: format 0).
[[nodiscard]] String TimeToSMPTEString(int64_t time, uint32_t format);

} // namespace zentcommon
