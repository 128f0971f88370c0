#pragma once

#include "ostrum/base/Assert.h"
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <new>

namespace zentcommon
{

/// The type code and Clone of a normaliser that holds nothing beyond the data-type key, so that it archives and
/// checksums as the interface does.
template <typename Derived, uint32_t TypeNumber>
class FieldlessNormalizer : public IControlPointValueNormalizer
{
public:
    static constexpr uint32_t kTypeCode = NormalizerTypeCode(TypeNumber);

    uint32_t TypeCode() const override { return kTypeCode; }

    IControlPointValueNormalizer* Clone() const override
    {
        auto* copy = new (std::nothrow) Derived(static_cast<const Derived&>(*this));
        if (!copy)
            OSTRUM_WARN_OUT_OF_MEMORY();
        return copy;
    }
};

} // namespace zentcommon
