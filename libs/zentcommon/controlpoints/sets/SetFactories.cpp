#include "zentcommon/controlpoints/sets/SetFactories.h"

#include "ostrum/base/Log.h"
#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/FilterSets.h"
#include "zentcommon/controlpoints/sets/IndexedBlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/MultiSets.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/controlpoints/sets/TableSets.h"

#include <array>

namespace zentcommon
{

namespace
{

template <typename Interface>
struct FactoryRow
{
    uint32_t typeCode;
    Ref<Interface> (*obtain)();
};

// The pool of each class is a first-use static, so it exists only once its code has arrived, and outlives every
// static that may still hold one of its sets.
template <typename Interface, typename Set>
Ref<Interface> ObtainPooled()
{
    return Ref<Interface>(GetGlobalObjectPool<Set>().ObtainRef());
}

constexpr std::array kAddressSetRows{
    FactoryRow<IControlPointAddressSet>{FourCC("csi1"), &ObtainPooled<IControlPointAddressSet, ListAddressSet>},
    FactoryRow<IControlPointAddressSet>{FourCC("csi2"), &ObtainPooled<IControlPointAddressSet, BlockAddressSet>},
    FactoryRow<IControlPointAddressSet>{FourCC("csi3"),
                                        &ObtainPooled<IControlPointAddressSet, TableAddressSet<ControlPointValue>>},
    FactoryRow<IControlPointAddressSet>{FourCC("csi4"), &ObtainPooled<IControlPointAddressSet, MultiAddressSet>},
    FactoryRow<IControlPointAddressSet>{FourCC("csi5"), &ObtainPooled<IControlPointAddressSet, IndexedBlockAddressSet>},
    FactoryRow<IControlPointAddressSet>{FourCC("csi6"), &ObtainPooled<IControlPointAddressSet, SingleAddressSet>},
    FactoryRow<IControlPointAddressSet>{FourCC("csi7"), &ObtainPooled<IControlPointAddressSet, FilterAddressSet>},
};

constexpr std::array kValueSetRows{
    FactoryRow<IControlPointValueSet>{FourCC("cvi1"), &ObtainPooled<IControlPointValueSet, ListValueSet>},
    // A table value set travels as "cvi1" and cannot be restored, so its own code never gives a set.
    FactoryRow<IControlPointValueSet>{FourCC("cvi2"), &ObtainPooled<IControlPointValueSet, TableValueSet>},
    FactoryRow<IControlPointValueSet>{FourCC("cvi3"), &ObtainPooled<IControlPointValueSet, MultiValueSet>},
    FactoryRow<IControlPointValueSet>{FourCC("cvi4"), &ObtainPooled<IControlPointValueSet, SingleValueSet>},
    FactoryRow<IControlPointValueSet>{FourCC("cvi5"), &ObtainPooled<IControlPointValueSet, FilterValueSet>},
    FactoryRow<IControlPointValueSet>{FourCC("cvi6"), &ObtainPooled<IControlPointValueSet, NegateValueSet>},
};

template <typename Interface, size_t N>
Ref<Interface> RestoreSet(const std::array<FactoryRow<Interface>, N>& rows, const Message& archive, const char* caller)
{
    const FactoryRow<Interface>* row = nullptr;
    for (const FactoryRow<Interface>& candidate : rows)
    {
        if (candidate.typeCode == archive.what)
            row = &candidate;
    }
    if (!row)
    {
        OSTRUM_LOG(LogLevel::Error, "%s():  Unknown type code %u\n", caller, unsigned(archive.what));
        return Ref<Interface>();
    }
    Ref<Interface> set = row->obtain();
    // A set that cannot be read goes back to its pool with the reference.
    if (!set || set->SetFromArchive(archive).IsError())
        return Ref<Interface>();
    return set;
}

} // namespace

Ref<IControlPointAddressSet> ControlPointAddressSetFactory::GetControlPointAddressSet(const Message& archive) const
{
    return RestoreSet(kAddressSetRows, archive, "GetControlPointAddressSet");
}

Ref<IControlPointAddressSet> ControlPointAddressSetFactory::GetEmptyControlPointAddressSet(uint32_t typeCode) const
{
    return GetControlPointAddressSet(Message(typeCode));
}

Ref<IControlPointValueSet> ControlPointValueSetFactory::GetControlPointValueSet(const Message& archive) const
{
    return RestoreSet(kValueSetRows, archive, "GetControlPointValueSet");
}

Ref<IControlPointValueSet> ControlPointValueSetFactory::GetEmptyControlPointValueSet(uint32_t typeCode) const
{
    return GetControlPointValueSet(Message(typeCode));
}

const ControlPointAddressSetFactory& GetControlPointAddressSetFactory()
{
    static const ControlPointAddressSetFactory factory;
    return factory;
}

const ControlPointValueSetFactory& GetControlPointValueSetFactory()
{
    static const ControlPointValueSetFactory factory;
    return factory;
}

} // namespace zentcommon
