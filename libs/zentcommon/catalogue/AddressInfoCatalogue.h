#pragma once

#include "zentcommon/catalogue/ControlPointAddressInfo.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"

/// The control-point grammar of the system: the one place that knows which keyword sequences name real control
/// points, and what each of them is.
namespace zentcommon
{

/// The constant record that describes the kind of control point `address` names; for an address that the catalogue
/// does not know (a malformed or empty one included) the record of a default-constructed ControlPointAddressInfo.
/// Never fails. The answer depends on the address alone and stays valid as long as the process.
/// Any thread. The first lookup builds every record, with the shared default values they point at; after it a lookup
/// takes no lock and allocates nothing: a few probes of tables that the compiler builds, as many wherever the row sits
/// among the others, and one more level for each leading Info, Normalized, ASCII or Master.
const ControlPointAddressInfo& GetControlPointAddressInfo(const ControlPointAddress& address);

} // namespace zentcommon
