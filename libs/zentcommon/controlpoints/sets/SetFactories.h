#pragma once

#include "ostrum/containers/Ref.h"
#include "ostrum/message/Message.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

#include <cstdint>

/// Turns a received set archive, or a bare type code, back into a set of the class that the code names. Sets come
/// from one process-wide pool per class, made on first use and never destroyed, so restoring a set allocates nothing
/// once warm and a set may be released during process exit. Any thread may call; the pools lock themselves.
///
/// The codes that several classes share rebuild as the class whose form they carry: "csi1" a list, "csi3" a table
/// over values, "csi6" a single address. "cvi2" names a table value set, which never travels under its own code
/// (it is sent as "cvi1"), so a received "cvi2" never gives a set.
namespace zentcommon
{

class ControlPointAddressSetFactory
{
public:
    /// A pooled set of the archive's class, filled from the archive; null when the code is unknown (with an error
    /// line) or the archive cannot be read.
    Ref<IControlPointAddressSet> GetControlPointAddressSet(const Message& archive) const;

    /// An empty set of that class, as its reader leaves it for no bytes; null as above.
    Ref<IControlPointAddressSet> GetEmptyControlPointAddressSet(uint32_t typeCode) const;
};

class ControlPointValueSetFactory
{
public:
    Ref<IControlPointValueSet> GetControlPointValueSet(const Message& archive) const;
    Ref<IControlPointValueSet> GetEmptyControlPointValueSet(uint32_t typeCode) const;
};

const ControlPointAddressSetFactory& GetControlPointAddressSetFactory();
const ControlPointValueSetFactory& GetControlPointValueSetFactory();

} // namespace zentcommon
