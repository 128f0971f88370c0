#pragma once

#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// Bug-fix toggles: a fix that may have to be switched off, or on, in the field. A toggle starts at its default; from
/// its version threshold on (compared with the library's version code) the default is inverted, for a fix that became
/// standard; and a marker in the settings folder inverts it once more. The marker is a file or folder named
/// "<word>_<tracker>_<ticket>", where the word is "disable" for a toggle whose default is on and "enable" for one whose
/// default is off, whatever the threshold made of it: "disable_fogbugz_17405". A marker that acts prints a note to
/// standard output.
///
/// Each evaluation reads the settings folder again (see CoreSettings.h); callers evaluate a toggle once per process
/// and keep it, most simply through `GetBugFixToggleOnce`. Any thread.
namespace zentcommon
{

/// The bug trackers whose tickets name the toggles; the numbers are kept by callers.
enum class BugTracker : uint32_t
{
    kFogbugz = 0,
    kTgo = 1,
    kNbfw = 2,
    kCcs = 3,
    kOrva = 4,
    kTap = 5,
};

/// A version threshold that no version code reaches.
inline constexpr uint64_t kVersionNever = UINT64_MAX;

struct BugFixToggle
{
    BugTracker tracker;
    uint32_t ticket;
    bool defaultValue;
    uint64_t versionThreshold = kVersionNever;
};

/// The toggles of this system.
inline constexpr BugFixToggle kMeterStalenessReportsToggle{BugTracker::kFogbugz, 17405, true};
inline constexpr BugFixToggle kPerSystemMulticastAddressToggle{BugTracker::kFogbugz, 10389, true};
inline constexpr BugFixToggle kDiscoveryDataIOToggle{BugTracker::kFogbugz, 10853, true};
inline constexpr BugFixToggle kMeterStreamMulticastLocationToggle{BugTracker::kFogbugz, 10390, false};
inline constexpr BugFixToggle kValueNormalizationToggle{BugTracker::kFogbugz, 10961, false};

/// The tracker's word in marker names: "fogbugz", "tgo", "nbfw", "ccs", "orva", "tap"; null for a number outside
/// the enumeration.
[[nodiscard]] const char* GetBugTrackerWord(BugTracker tracker);

/// The name of the marker that inverts the toggle, as described above; empty for an unknown tracker.
[[nodiscard]] String GetBugFixMarkerName(BugTracker tracker, uint32_t ticket, bool defaultValue);

/// Sets `value` to the toggle's value. A toggle of an unknown tracker has no marker.
void ApplyBugFixToggle(bool& value, BugTracker tracker, uint32_t ticket, bool defaultValue, uint64_t versionThreshold);

/// The toggle's value.
[[nodiscard]] bool EvaluateBugFixToggle(const BugFixToggle& toggle);

/// The toggle's value as the first call in the process found it; threads that ask first at the same moment evaluate
/// it once between them.
template <const BugFixToggle& kToggle>
[[nodiscard]] bool GetBugFixToggleOnce()
{
    static const bool value = EvaluateBugFixToggle(kToggle);
    return value;
}

} // namespace zentcommon
