/*
 * Publishes the processor's controls as host parameters and carries changes both ways. The
 * constructor builds the parameters from one table and gives each a proxy; a host change then runs
 * the action from `hostChangeAction`, while the subscriber callbacks push the processor's values
 * into the proxies. Both directions convert units, so each conversion here has an inverse that
 * must change with it. Touches on the followed channel become host gestures, and
 * `mOpenGestureChannels` remembers the channel on which each was opened, so that it can be closed
 * after the instance has moved to another.
 */
#include "plugin/AutomatedPluginParameters.h"

#include "tessaron/PluginIdentifiers.h"
#include "tessaron/TessaronClient.h"

#include <cmath>

namespace
{

/// The version hint of every parameter. Only Audio Units read it; the host's ids do not depend on it.
constexpr int kVersionHint = 1;

// Selects the JUCE class that `createParameter` builds. Float uses all the numeric columns of a
// row, Int leaves out interval and skew, and Choice takes just the default.
enum class Kind
{
    Float,
    Int,
    Choice
};

struct Group
{
    const char* id;
    const char* name;
};

// Rows refer to these by position, so reordering them means changing the `group` column too.
constexpr Group kGroups[] = {
    {"position", "Position"},
    {"channel", "Channel"},
    {"snapshots", "Snapshots"},
    {"system", "System"},
};

// The spread curve runs over 1 to 101 rather than 0 to 100, because zero has no logarithm.
const double kLog10Of101 = std::log10(101.0);

/// The processor's spread (0 to 100) that the host's spread position `position` (0 to 100) shows.
double mappedSpread(float position)
{
    // Position 0 gives 0 and 100 gives 100, but 50 gives 10^1.002 - 1, about 9.05, so small
    // spreads get most of the travel.
    const float fraction = position / 100.0f;
    return std::pow(10.0, fraction * kLog10Of101) - 1.0;
}

/// Nearest integer, halves to even.
int roundHalfToEven(float value)
{
    const double rounded = std::round(value);
    // Exact halves are rounded at half scale and doubled, which yields an even number: 2.5 becomes
    // 2 * round(1.25) = 2, and 3.5 becomes 2 * round(1.75) = 4.
    if (std::abs(value - std::trunc(value)) == 0.5)
        return static_cast<int>(2.0 * std::round(value / 2.0));
    return static_cast<int>(rounded);
}

using IdMember = const juce::Identifier PluginIdentifiers::*;

bool isSubject(TouchSubject subject)
{
    // Guards the indexing of `mOpenGestureChannels`, so a subject added after MIXLEVEL needs this
    // bound moved.
    return subject > TouchSubject::INVALID && subject <= TouchSubject::MIXLEVEL;
}

} // namespace

struct AutomatedPluginParameters::ParameterRow
{
    Proxy proxy;
    int group; ///< index into kGroups
    IdMember id;
    const char* name;
    Kind kind;
    float start;
    float end;
    float interval;
    float skew;
    bool symmetricSkew;
    float defaultValue;
};

AutomatedPluginParameters::AutomatedPluginParameters(juce::AudioProcessor& processor, TessaronClient& client)
    : TessaronSingleChannelSubscriber(client, "Plugin Parameters")
{
    // Channel 0 can hold a gesture, so -1 stands for none open.
    mOpenGestureChannels.fill(-1);
    buildParameters(processor);
}

AutomatedPluginParameters::~AutomatedPluginParameters() = default;

void AutomatedPluginParameters::buildParameters(juce::AudioProcessor& processor)
{
    using P = PluginIdentifiers;
    // In the order the host shows them.
    // clang-format off
    static constexpr ParameterRow kRows[] = {
        // proxy           group id                       name                kind          start    end     interval skew  symmetric default
        {kX,               0,    &P::TGO_X,               "X",                Kind::Float,  -1000.f, 1000.f, 0.f,     1.f,  false,    0.f},
        {kY,               0,    &P::TGO_Y,               "Y",                Kind::Float,  -1000.f, 1000.f, 0.f,     1.f,  false,    0.f},
        {kCrossfade,       1,    &P::TGO_Crossfade,       "Crossfade",        Kind::Float,  -100.f,  100.f,  0.1f,    1.f,  false,    -100.f},
        {kSpread,          1,    &P::TGO_Spread,          "Spread",           Kind::Float,  0.f,     100.f,  0.1f,    1.f,  false,    0.f},
        {kRate,            1,    &P::TGO_Rate,            "Rate",             Kind::Float,  -10.f,   10.f,   0.1f,    0.6f, true,     1.f},
        {kTrajectoryState, 1,    &P::TGO_TrajectoryState, "Trajectory state", Kind::Choice, 0.f,     2.f,    1.f,     1.f,  false,    0.f},
        {kMixSnapshot,     2,    &P::TGO_MixSnapshots,    "Mix snapshot",     Kind::Int,    900.f,   3000.f, 1.f,     1.f,  false,    900.f},
        {kChannelSnapshot, 2,    &P::TGO_ChannelSnapshots,"Channel snapshot", Kind::Int,    900.f,   3000.f, 1.f,     1.f,  false,    900.f},
        {kSystemSnapshot,  2,    &P::TGO_SystemSnapshots, "System snapshot",  Kind::Int,    900.f,   3000.f, 1.f,     1.f,  false,    900.f},
        {kMixLevel,        3,    &P::TGO_MixLevel,        "Mix level",        Kind::Float,  -90.f,   10.f,   0.01f,   2.f,  true,     0.f},
    };
    // clang-format on

    auto root = std::make_unique<juce::AudioProcessorParameterGroup>("group", "", "");
    std::unique_ptr<juce::AudioProcessorParameterGroup> group;
    int groupIndex = -1;
    for (const ParameterRow& row : kRows)
    {
        // A change of group closes the previous one, so rows of one group must stay next to each
        // other; a group that came back later would be added a second time under the same id.
        if (row.group != groupIndex)
        {
            if (group)
                root->addChild(std::move(group));
            groupIndex = row.group;
            group = std::make_unique<juce::AudioProcessorParameterGroup>(kGroups[groupIndex].id,
                                                                         kGroups[groupIndex].name, " | ");
        }
        auto parameter = createParameter(row);
        // The proxy keeps a reference to the parameter. Moving the `unique_ptr` into the group
        // below leaves the object where it is, so the reference stays good.
        auto proxy = std::make_unique<AudioParameterProxy>(*parameter, hostChangeAction(row.proxy));
        // `mProxies` owns the proxy and serves lookups by id; `mProxy` holds a plain pointer to it
        // for access by index.
        mProxy[row.proxy] = proxy.get();
        mProxies.emplace(parameter->getParameterID(), std::move(proxy));
        group->addChild(std::move(parameter));
    }
    // The loop adds a group when the next one starts, so the last is still held here.
    root->addChild(std::move(group));
    processor.addParameterGroup(std::move(root));
}

std::unique_ptr<juce::RangedAudioParameter> AutomatedPluginParameters::createParameter(const ParameterRow& row)
{
    const juce::ParameterID id{(pluginIds().*row.id).toString(), kVersionHint};
    switch (row.kind)
    {
        case Kind::Choice:
            return std::make_unique<juce::AudioParameterChoice>(
                id, row.name, juce::StringArray{"Stop", "Pause", "Play"}, static_cast<int>(row.defaultValue));
        case Kind::Int:
            return std::make_unique<juce::AudioParameterInt>(id, row.name, static_cast<int>(row.start),
                                                             static_cast<int>(row.end),
                                                             static_cast<int>(row.defaultValue));
        case Kind::Float: break;
    }
    // A symmetric skew bends the travel about the middle of the range. Three quarters of the way
    // along, Rate with skew 0.6 gives about 3.1 instead of 5, finer near 0; Mix level with skew 2
    // gives about -4.6 instead of -15, finer towards the ends.
    const juce::NormalisableRange<float> range(row.start, row.end, row.interval, row.skew, row.symmetricSkew);
    auto attributes = juce::AudioParameterFloatAttributes();
    // The parameter holds the slider position, so its text is mapped to the spread itself:
    // position 50 reads as about 9, not 50.
    if (row.proxy == kSpread)
        attributes = attributes.withStringFromValueFunction([](float value, int)
                                                            { return juce::String(mappedSpread(value), 1); });
    return std::make_unique<juce::AudioParameterFloat>(id, row.name, range, row.defaultValue, attributes);
}

AudioParameterProxy::ValueChanged AutomatedPluginParameters::hostChangeAction(Proxy proxy)
{
    switch (proxy)
    {
        case kX:
            return [this](float x)
            {
                // While a trajectory plays, host moves of the position are ignored. Otherwise
                // `setPosition` needs both coordinates, and the other one comes from the last
                // value its proxy saw.
                if (getTrajectoryState() != TrajectoryState::Play)
                    setPosition(x, mProxy[kY]->getValue());
            };
        case kY:
            return [this](float y)
            {
                if (getTrajectoryState() != TrajectoryState::Play)
                    setPosition(mProxy[kX]->getValue(), y);
            };
        case kCrossfade: return [this](float value) { setCrossfade(value / 100.0f); };
        // `mappedSpread` gives percent and `setSpread` takes a fraction: position 50 becomes about
        // 9.05, then 0.0905.
        case kSpread: return [this](float value) { setSpread(static_cast<float>(mappedSpread(value)) / 100.0f); };
        case kRate: return [this](float value) { setRate(value); };
        case kTrajectoryState:
            return [this](float value) { setTrajectoryState(static_cast<TrajectoryState>(roundHalfToEven(value))); };
        case kMixSnapshot:
            return [this](float value)
            {
                // With the feature disabled the host's parameter still moves, but nothing is
                // recalled.
                if (isMixSnapshotsEnabled())
                    recallMixSnapshot(roundHalfToEven(value));
            };
        case kChannelSnapshot:
            // Channel snapshots depend on mix snapshots, as in the editor's set-list pane.
            return [this](float value)
            {
                if (isChannelSnapshotsEnabled() && isMixSnapshotsEnabled())
                    recallChannelSnapshot(roundHalfToEven(value));
            };
        case kSystemSnapshot:
            return [this](float value)
            {
                if (isSystemSnapshotsEnabled())
                    recallSystemSnapshot(roundHalfToEven(value));
            };
        case kMixLevel:
            return [this](float value)
            {
                if (isMixLevelEnabled())
                    setMixLevel(value);
            };
        case kNumProxies: break;
    }
    // An empty function is acceptable to the proxy, which tests it before calling.
    return {};
}

AudioParameterProxy* AutomatedPluginParameters::getProxy(const juce::String& parameterId) const
{
    const auto found = mProxies.find(parameterId);
    return found == mProxies.end() ? nullptr : found->second.get();
}

void AutomatedPluginParameters::reportWaitingValues()
{
    // Runs in the host's process call and walks the plain array without a lookup. No slot is
    // tested for null, so each index needs a row in `kRows`.
    for (AudioParameterProxy* proxy : mProxy)
        proxy->reportWaitingValue();
}

void AutomatedPluginParameters::setSelectedChannelIndex(int index, Listener* excludedListener)
{
    // The base class takes the new index first; the subscription and its gestures follow.
    PluginParametersBase::setSelectedChannelIndex(index, excludedListener);
    followChannel(index);
}

void AutomatedPluginParameters::stateRestored()
{
    followChannel(getSelectedChannelIndex());
}

void AutomatedPluginParameters::followChannel(int index)
{
    // Gestures end when the channel has really changed, so selecting the same one again leaves a
    // touch in progress alone. Without this, a gesture begun on channel 3 could stay open at the
    // host after a move to 5.
    const int before = getChannel();
    subscribeToChannel(index);
    if (getChannel() != before)
        endOpenGestures();
}

void AutomatedPluginParameters::positionChanged(float x, float y)
{
    // Plain values open no gesture of their own, as the one around them comes from
    // `channelTouchBegan`. Each coordinate is accepted or dropped separately by its proxy.
    mProxy[kX]->setValueFromProcessor(x);
    mProxy[kY]->setValueFromProcessor(y);
}

void AutomatedPluginParameters::crossfadeChanged(float value)
{
    // Undoes the division in `hostChangeAction`: 0.25 from the processor is 25 at the host.
    mProxy[kCrossfade]->setValueFromProcessor(value * 100.0f);
}

void AutomatedPluginParameters::spreadChanged(float percent)
{
    // The inverse of `mappedSpread`, taking percent where `setSpread` takes a fraction: 9.05 gives
    // log10(10.05), about 1.002, and so position 50. The added 1 makes a spread of 0 land on
    // position 0.
    const float logarithm = std::log10(percent + 1.0f);
    mProxy[kSpread]->setValueFromProcessor(static_cast<float>(100.0 * logarithm / kLog10Of101));
}

void AutomatedPluginParameters::rateChanged(float value)
{
    mProxy[kRate]->setValueFromProcessor(value);
}

void AutomatedPluginParameters::trajectoryStateChanged(TrajectoryState state)
{
    // No touch subject covers the trajectory state or the snapshots, so these values bring their
    // own gesture.
    mProxy[kTrajectoryState]->setValueFromProcessorWithGesture(static_cast<float>(state));
}

void AutomatedPluginParameters::mixSnapshotRecalled(int id)
{
    // The proxy limits an id to the parameter's range, so one above 3000 appears at the host as
    // 3000.
    mProxy[kMixSnapshot]->setValueFromProcessorWithGesture(static_cast<float>(id));
}

void AutomatedPluginParameters::channelSnapshotRecalled(int id)
{
    mProxy[kChannelSnapshot]->setValueFromProcessorWithGesture(static_cast<float>(id));
}

void AutomatedPluginParameters::systemSnapshotRecalled(int id)
{
    mProxy[kSystemSnapshot]->setValueFromProcessorWithGesture(static_cast<float>(id));
}

void AutomatedPluginParameters::mixLevelChanged(float value)
{
    mProxy[kMixLevel]->setValueFromProcessor(value);
}

std::vector<AudioParameterProxy*> AutomatedPluginParameters::gestureProxies(TouchSubject subject) const
{
    switch (subject)
    {
        // One touch on the position moves two parameters, so both gestures open and close
        // together.
        case TouchSubject::XY: return {mProxy[kX], mProxy[kY]};
        case TouchSubject::CROSSFADE: return {mProxy[kCrossfade]};
        case TouchSubject::SPREAD: return {mProxy[kSpread]};
        case TouchSubject::RATE: return {mProxy[kRate]};
        case TouchSubject::MIXLEVEL: return {mProxy[kMixLevel]};
        case TouchSubject::INVALID: break;
    }
    return {};
}

// The mix-level touch always comes with channel 0, so only an instance that follows channel 0 records it; otherwise
// every track would.
void AutomatedPluginParameters::channelTouchBegan(int channel, TouchSubject subject)
{
    if (!isSubject(subject) || channel != getChannel())
        return;
    int& openOn = mOpenGestureChannels[static_cast<size_t>(subject)];
    // A repeated begin is ignored, so the host sees one begin for the one end that follows.
    if (openOn >= 0)
        return;
    openOn = channel;
    for (AudioParameterProxy* proxy : gestureProxies(subject))
        proxy->beginGesture();
}

void AutomatedPluginParameters::channelTouchEnded(int channel, TouchSubject subject)
{
    if (!isSubject(subject))
        return;
    int& openOn = mOpenGestureChannels[static_cast<size_t>(subject)];
    // Compared with the channel that opened the gesture, not with the one followed now, so that
    // `endOpenGestures` can still close it after the switch. An end from a different channel
    // changes nothing.
    if (openOn != channel)
        return;
    openOn = -1;
    for (AudioParameterProxy* proxy : gestureProxies(subject))
        proxy->endGesture();
}

void AutomatedPluginParameters::endOpenGestures()
{
    for (size_t subject = 0; subject < mOpenGestureChannels.size(); ++subject)
    {
        // Passes the stored channel back, so the comparison in `channelTouchEnded` matches and the
        // entry returns to -1. A real end that arrives later for that touch then finds nothing
        // open.
        if (mOpenGestureChannels[subject] >= 0)
            channelTouchEnded(mOpenGestureChannels[subject], static_cast<TouchSubject>(subject));
    }
}
