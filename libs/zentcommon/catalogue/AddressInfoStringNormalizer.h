#pragma once

#include "zentcommon/normalizers/FieldlessNormalizer.h"

#include <cstdint>

namespace zentcommon
{

/// A Message value holding an archived address information record, shown as the record's text. Records are not read
/// from text: typed text gives an unset value after the record's warning. Archives and checksums as the interface
/// does; the flags word is not read.
class AddressInfoStringNormalizer : public FieldlessNormalizer<AddressInfoStringNormalizer, 33>
{
public:
    /// Unset when the value holds no Message.
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
};

} // namespace zentcommon
