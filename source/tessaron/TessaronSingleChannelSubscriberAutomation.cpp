// The automation side of the single-channel subscriber: the processor's Tessaron maps and trajectories by id, and
// the names of the ones the channel uses.

#include "ostrum/text/Numbers.h"
#include "tessaron/TessaronSingleChannelSubscriber.h"
#include "util/WireText.h"

#include <spdlog/spdlog.h>

namespace
{

constexpr const char* kMapsPattern = "default/maps/*";
constexpr const char* kTrajectoriesPattern = "default/traj/*";
constexpr std::string_view kMapsPrefix = "default/maps";
constexpr std::string_view kTrajectoriesPrefix = "default/traj";

// These are the six characters that isspace accepts in the C locale; comparing them directly keeps
// the result independent of the host's locale and allows negative char values.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// The scan only decides whether a number starts after the slash; the conversion then gets the text
// uncut, blanks and sign included. "default/maps/" and "default/maps/-" both give {false, 0}.
// Callers must test the flag, since 0 is also a valid id.
std::pair<bool, int> TessaronSingleChannelSubscriber::parseIdAfterLastSlash(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {false, 0};
    const std::string_view text = path.substr(slash + 1);
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i >= text.size() || !isDigit(text[i]))
        return {false, 0};
    // Kept to 32 bits on every platform, so that 4294967301 does not become 5.
    return {true, ostrum::ParseInt32(text)};
}

// The two subscriptions are independent: when the one for maps fails, the failure is logged and
// the one for trajectories is still attempted.
void TessaronSingleChannelSubscriber::subscribeAutomationPaths()
{
    zentcommon::IAutomationUpdateGateway& gateway = automationGateway();
    if (const ostrum::status_t status = gateway.AddAutomationSubscription(kMapsPattern, {}, this, false);
        status.IsError())
        SPDLOG_ERROR("{} returned error: {}",
                     "GetAutomationGateway()->AddAutomationSubscription( CUEPROJECT_NODENAME_DEFAULT \"/\" "
                     "CUEPROJECT_NODENAME_TESSARONS \"/*\", {}, this, false)",
                     status.Describe());
    if (const ostrum::status_t status = gateway.AddAutomationSubscription(kTrajectoriesPattern, {}, this, false);
        status.IsError())
        SPDLOG_ERROR("{} returned error: {}",
                     "GetAutomationGateway()->AddAutomationSubscription( CUEPROJECT_NODENAME_DEFAULT \"/\" "
                     "CUEPROJECT_NODENAME_TRAJECTORIES \"/*\", {}, this, false)",
                     status.Describe());
}

void TessaronSingleChannelSubscriber::AutomationEntryUpdated(const ostrum::String& path,
                                                             const ostrum::MessageRef& entry)
{
    const std::string_view text = path.View();
    // Only the first twelve characters are looked at: "default/trajectories/7" is trajectory 7.
    const bool isMap = text.size() >= kMapsPrefix.size() && text.substr(0, kMapsPrefix.size()) == kMapsPrefix;
    // No size test is needed here: substr shortens its count to the text, so a shorter path
    // compares unequal.
    const bool isTrajectory = !isMap && text.substr(0, kTrajectoriesPrefix.size()) == kTrajectoriesPrefix;
    if (!isMap && !isTrajectory)
        return;

    const auto [parsed, id] = parseIdAfterLastSlash(text);
    if (!parsed)
    {
        SPDLOG_ERROR("Failed to parse tessaron ID from path");
        return;
    }
    // The index members hold -1 while nothing is selected, so an id of -1 let through here would
    // match them and announce a name for no selection.
    if (id < 0)
    {
        SPDLOG_ERROR("Invalid tessaron ID from path");
        return;
    }
    // An update without a message leaves the stored object as it was and calls no handler.
    if (!entry)
        return;

    // Objects are kept for every valid id, not just the selected ones, because tessaronName and
    // trajectoryName look names up here. A repeated id is read into its existing stub.
    zentcommon::CoreStub& object = (isMap ? mTessaronMaps : mTrajectories)[id];
    if (object.SetFromArchive(*entry).IsError())
    {
        if (isMap)
            SPDLOG_ERROR("Failed to parse tessaron object");
        else
            SPDLOG_ERROR("Failed to parse trajectory object");
        return;
    }
    const juce::String name = textFromWire(object.name.View());
    // Maps and trajectories are numbered separately, so trajectory 3 must return before the
    // comparisons below, or it would rename a selected map 3.
    if (isTrajectory)
    {
        if (id == mTrajectoryIndex)
            trajectoryNameChanged(name);
        return;
    }
    // A map that is both A and B names both.
    if (id == mMapAIndex)
        tessaronNameChanged(true, name);
    if (id == mMapBIndex)
        tessaronNameChanged(false, name);
}

// This only logs; the stored objects and the subscriptions are not touched here.
void TessaronSingleChannelSubscriber::AutomationGatewayConnectionStateChanged()
{
    SPDLOG_INFO("AutomationGateway for {} {}", mName.toStdString(),
                automationGateway().IsConnected() ? "connected" : "disconnected");
}

// An id with no stored map, -1 included, gives an empty string. The lookup uses find because
// operator[] would add a stub for each id asked about.
juce::String TessaronSingleChannelSubscriber::tessaronName(int id)
{
    const auto found = mTessaronMaps.find(id);
    return found == mTessaronMaps.end() ? juce::String() : textFromWire(found->second.name.View());
}

juce::String TessaronSingleChannelSubscriber::trajectoryName(int id)
{
    const auto found = mTrajectories.find(id);
    return found == mTrajectories.end() ? juce::String() : textFromWire(found->second.name.View());
}
