#pragma once

#include "zentcommon/normalizers/FieldlessNormalizer.h"

#include <cstdint>

/// Normalisers that show structured values as text, or bring typed text into canonical form: meter geometries carried
/// as archived messages, two-float points, index sequences, serial-port settings, and dynamics times in nanoseconds.
/// Only the dynamics time holds fields and reads the flags word; the others archive and checksum as the interface
/// does. Numbers are read and printed without regard to the host's locale.
namespace zentcommon
{

/// A Message value holding an archived meter geometry, shown as the geometry's text. Text is never read back.
class MeterGeometryDisplayNormalizer : public FieldlessNormalizer<MeterGeometryDisplayNormalizer, 57>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
};

/// A point shown as "x, y" ("%g"); the bool false stands for an indeterminate point. Typed "3" is (3, 0), typed text
/// beginning with 'i' the bool false.
class PointStringNormalizer : public FieldlessNormalizer<PointStringNormalizer, 22>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
};

/// A one-based list of indices in canonical form both ways: runs collapse into "first-last" ("1-3,7"). Blanks next
/// to commas are ignored.
class IndexSequenceStringNormalizer : public FieldlessNormalizer<IndexSequenceStringNormalizer, 42>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
};

/// Serial-port settings: baud rate (snapped to a standard rate, ties to the lower), data bits 7-8, parity N/O/E, stop
/// bits 1-2 and flow control. Shown long ("38400, 8N1, Hardware"), stored short ("38400,8N1,H").
class SerialSettingsStringNormalizer : public FieldlessNormalizer<SerialSettingsStringNormalizer, 38>
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
};

/// A dynamics time in int64 nanoseconds, shown rounded to the step in milliseconds with three decimals ("1.200ms");
/// typed milliseconds are rounded to the step, halves away from zero, and clamped to minimum..5 s (flags bit 0: the
/// range of a relative change). Archive after the base part: "mv" (int64 minimum, only when not 0); the step is not
/// archived.
class DynamicsTimeDisplayNormalizer : public IControlPointValueNormalizer
{
public:
    static constexpr int64_t kMaximumNanos = 5000000000;

    /// A step below 1 counts as 1.
    DynamicsTimeDisplayNormalizer(int64_t stepNanos, int64_t minimumNanos);

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(27); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Appends a '.' for a typed "." when the text holds none yet; "Bad Argument" otherwise.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;
    uint32_t CalculateChecksum() const override;
    DynamicsTimeDisplayNormalizer* Clone() const override;

    int64_t GetStep() const { return mStep; }
    int64_t GetMinimum() const { return mMinimum; }

private:
    int64_t mStep;
    int64_t mMinimum;
};

} // namespace zentcommon
