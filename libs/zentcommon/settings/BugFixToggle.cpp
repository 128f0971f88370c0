/*
 * Works out whether a toggle is on: the default, inverted once by the version and once more by a
 * marker in the settings folder.
 */
#include "zentcommon/settings/BugFixToggle.h"

#include "ostrum/text/FormatText.h"
#include "zentcommon/settings/BuildInformation.h"
#include "zentcommon/settings/CoreSettings.h"

#include <array>
#include <cstdio>

namespace zentcommon
{
namespace
{

constexpr std::array<const char*, 6> kTrackerWords = {"fogbugz", "tgo", "nbfw", "ccs", "orva", "tap"};

} // namespace

const char* GetBugTrackerWord(BugTracker tracker)
{
    const auto index = static_cast<uint32_t>(tracker);
    return index < kTrackerWords.size() ? kTrackerWords[index] : nullptr;
}

String GetBugFixMarkerName(BugTracker tracker, uint32_t ticket, bool defaultValue)
{
    const char* word = GetBugTrackerWord(tracker);
    if (!word)
        return {};
    // The longest name, "disable_fogbugz_4294967295", has 26 characters and fits.
    std::array<char, 64> name;
    const size_t length = FormatText(name, "%s_%s_%u", defaultValue ? "disable" : "enable", word, ticket);
    return String(name.data(), static_cast<uint32_t>(length));
}

void ApplyBugFixToggle(bool& value, BugTracker tracker, uint32_t ticket, bool defaultValue, uint64_t versionThreshold)
{
    value = defaultValue;
    // With a default of true and a version at the threshold, the value becomes false here; the
    // marker, still called "disable_...", then turns it back to true.
    if (GetVersionCode() >= versionThreshold)
        value = !value;

    const String marker = GetBugFixMarkerName(tracker, ticket, defaultValue);
    if (marker.IsEmpty() || !IsSettingFlagSet(marker))
        return;
    // The note is chosen before the flip, so a value of true means that it is about to be
    // disabled.
    std::printf("Note:  %s %s #%u\n", value ? "Disabling" : "Enabling", GetBugTrackerWord(tracker), ticket);
    value = !value;
}

bool EvaluateBugFixToggle(const BugFixToggle& toggle)
{
    bool value = false;
    ApplyBugFixToggle(value, toggle.tracker, toggle.ticket, toggle.defaultValue, toggle.versionThreshold);
    return value;
}

} // namespace zentcommon
