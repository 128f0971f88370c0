/*
 * Shows an archived record as text by restoring it into a temporary ControlPointAddressInfo and
 * asking that for its string; typed text goes to the record's own parser, and the answer is an
 * unset value.
 */
#include "zentcommon/catalogue/AddressInfoStringNormalizer.h"

#include "zentcommon/catalogue/ControlPointAddressInfo.h"

namespace zentcommon
{

ControlPointValue AddressInfoStringNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    const ConstRef<Message>& archive = value.GetMessage();
    ControlPointAddressInfo info;
    ControlPointValue text;
    if (archive && info.SetFromArchive(*archive).IsSuccess())
        (void)text.SetString(info.ToString());
    return text;
}

ControlPointValue AddressInfoStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                const uint32_t&) const
{
    // This record exists only so that SetFromString logs its warning.
    ControlPointAddressInfo info;
    (void)info.SetFromString(normalized.GetString().View());
    return ControlPointValue();
}

} // namespace zentcommon
