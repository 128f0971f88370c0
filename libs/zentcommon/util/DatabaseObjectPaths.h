#pragma once

#include "ostrum/containers/Ref.h"
#include "ostrum/matching/QueryFilter.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// Where the processor's database keeps the objects that addresses name, and which of them a subscription sees.
/// Any thread.
namespace zentcommon
{

/// "default/maps/3" for the map numbered 3; likewise "traj", "cuelists", "cues" and "subcues" for the keywords
/// Trajectory, CueList, Cue and Subcue. Empty for another keyword or a negative number. Callers pass the object's
/// one-based number.
String GetDatabaseObjectPath(int16_t kindToken, int16_t objectNumber);

/// The filter that admits database objects whose "o_per" word has the enabled bit (4) set, or that have no "o_per"
/// field. Built once on first use and never changed: share it read-only. The reference is not counted, and the
/// filter lives as long as the process.
ConstRef<QueryFilter> GetPermissionsQueryFilter();

} // namespace zentcommon
