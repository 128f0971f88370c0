#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

/// Durations as text:
/// - DelayDisplayNormalizer: a delay or delay trim in int64 nanoseconds, in one of seven units with or without the
///   unit's suffix: 0 seconds ("2.000S"), 1 milliseconds ("1.500mS"), 2 microseconds ("250uS"), 3 nanoseconds
///   ("7nS"), 4 metres and 5 feet that sound travels in that time ("1.00m", "3.28f"), 6 milliseconds with tenths
///   ("1.5mS"). Shown numbers are rounded to the last digit shown; typed numbers are read in the same unit, cut to
///   whole nanoseconds and clamped to the instance's range. Only a trim shows negative delays.
/// - EcovaERDelayDisplayNormalizer: an early-reflection delay in int64 nanoseconds as milliseconds with five
///   decimals ("12.34560"); typed delays are clamped to 0..682656250 ns (65535 samples at 96 kHz).
/// - WaitFadeDisplayNormalizer: a wait or fade time in int32 milliseconds as seconds with hundredths ("2.50"), or
///   whole seconds from 10 s on when asked to; typed times keep up to three decimals exactly and are clamped to
///   0..999990 ms.
/// Typed numbers that no result can hold stop at its limits before the clamp.
///
/// Read-only once made; any thread. The getters with caches are for one thread at a time. Delay archive, besides the
/// base part and each only when it differs from the restore default: "dd_max" (int64, 2000000000), "dd_min" (int64,
/// 0), "dd_trm" (bool, false), "dd_u" (int32 units, 1), "dd_s" (bool show units, true). The others archive only the
/// base part.
namespace zentcommon
{

class DelayDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kDefaultUnits = 1;
    /// 192000 samples at 96 kHz.
    static constexpr int64_t kLongestDelayNanos = 2000000000;

    explicit DelayDisplayNormalizer(int32_t units = kDefaultUnits, bool showUnits = true, bool trim = false,
                                    int64_t minimum = 0, int64_t maximum = kLongestDelayNanos);

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(31); }

    /// The empty text for a value that is not an int64, a negative delay without trim and units outside 0..6.
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Takes one '.' in the units that have decimals; "Error" for anything else.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;

    uint32_t CalculateChecksum() const override;
    DelayDisplayNormalizer* Clone() const override;

    int32_t GetUnits() const { return mUnits; }
    bool ShowsUnits() const { return mShowUnits; }
    bool IsTrim() const { return mTrim; }
    int64_t GetMinimum() const { return mMinimum; }
    int64_t GetMaximum() const { return mMaximum; }

private:
    int32_t mUnits;
    bool mShowUnits;
    bool mTrim;
    int64_t mMinimum;
    int64_t mMaximum;
};

class EcovaERDelayDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    /// 65535 samples at 96 kHz.
    static constexpr int64_t kLongestDelayNanos = 682656250;

    uint32_t TypeCode() const override { return NormalizerTypeCode(10); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;

    /// Unset for the empty text.
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Takes one '.'; "Error" for anything else.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;

    EcovaERDelayDisplayNormalizer* Clone() const override;
};

class WaitFadeDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kLongestMillis = 999990;

    /// With `wholeSeconds`, times of 10 s and more show without hundredths.
    explicit WaitFadeDisplayNormalizer(bool wholeSeconds = false) : mWholeSeconds(wholeSeconds) {}

    uint32_t TypeCode() const override { return NormalizerTypeCode(13); }

    /// A value that is not an int32 shows as 0.00; a negative one (a relative change) as "-" and its magnitude.
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Takes one '.'; "Error" for anything else.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;

    /// The first `maxCount` (at most eight) of 0, 10, 50, 100, 200, 500, 1000 and 5000 ms.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;

    WaitFadeDisplayNormalizer* Clone() const override;

    bool ShowsWholeSeconds() const { return mWholeSeconds; }

private:
    bool mWholeSeconds;
};

/// The delay instance for the combination, from a cache, counted: 0..2 s, or -2..2 s with `trim`. Null after an
/// out-of-memory warning. One thread at a time.
[[nodiscard]] NormalizerRef GetDelayDisplayNormalizer(int32_t units, bool showUnits, bool trim);

/// Seconds without the suffix, 0.2..10 s; the shared instance, uncounted.
[[nodiscard]] NormalizerRef GetSecondsDelayDisplayNormalizer();

/// The shared instance, uncounted.
[[nodiscard]] NormalizerRef GetEcovaERDelayDisplayNormalizer();

/// One of two shared instances, uncounted.
[[nodiscard]] NormalizerRef GetWaitFadeDisplayNormalizer(bool wholeSeconds);

} // namespace zentcommon
