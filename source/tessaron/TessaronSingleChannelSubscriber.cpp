/*
 * Mirrors one mixer channel of the processor, plus the system-wide mix level and snapshot players,
 * between the gateways and the change callbacks. A new connection module or channel choice
 * rebuilds the subscriptions; incoming values are sorted by address keywords, checked for type and
 * passed to the callbacks. Touches reported by the processor are held as client tokens, and
 * several setters stay silent while the matching token is held. Setters send at once, while
 * snapshot recalls made without a link wait in a list and go out on reconnection if still recent
 * enough.
 */
#include "tessaron/TessaronSingleChannelSubscriber.h"

#include "ostrum/base/Clock.h"
#include "tessaron/ChannelAddresses.h"
#include "tessaron/TessaronClient.h"
#include "zentcommon/connection/CoreConnectionModule.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/gateways/NullGateways.h"
#include "zentcommon/synthesis/CompleteGateways.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace Points = ChannelAddresses;
using zentcommon::ControlPointAddress;
using zentcommon::ControlPointValue;

namespace
{

/// What an incoming address is, told apart by its keyword tokens alone.
enum class PointKind
{
    position,
    mapA,
    mapB,
    crossfade,
    spread,
    rate,
    trajectoryId,
    trajectoryState,
    touch,
    cueListPlayer,
    mixLevel,
};

// Pairs an address pattern with its meaning. A new kind of point needs a row in the table and a
// case in ControlPointValueUpdated().
struct PointRow
{
    ControlPointAddress prototype;
    PointKind kind;
};

// The index 0 in these addresses has no meaning, since only keywords are compared. The search
// takes the first row that matches.
constexpr PointRow kPointRows[] = {
    {Points::position(0), PointKind::position},
    {Points::mapA(0), PointKind::mapA},
    {Points::mapB(0), PointKind::mapB},
    {Points::crossfade(0), PointKind::crossfade},
    {Points::spread(0), PointKind::spread},
    {Points::rate(0), PointKind::rate},
    {Points::trajectoryId(0), PointKind::trajectoryId},
    {Points::trajectoryState(0), PointKind::trajectoryState},
    {Points::touch(0), PointKind::touch},
    {Points::cueListPlayer(0), PointKind::cueListPlayer},
    {Points::mixLevel(), PointKind::mixLevel},
};

/// The float of a float value, or nothing for another type or a NaN: a NaN would reach the host and come back
/// as a change without end.
std::optional<float> floatUnlessNaN(const ControlPointValue& value)
{
    // The type is tested before the float is read, so an unset value, such as a disconnection
    // delivers, yields nothing instead of a number.
    if (value.GetType() != zentcommon::CPV_TYPE_FLOAT || std::isnan(value.GetFloat()))
        return std::nullopt;
    return value.GetFloat();
}

} // namespace

TessaronSingleChannelSubscriber::TessaronSingleChannelSubscriber(TessaronClient& client, juce::String name)
    : mClient(client), mName(std::move(name))
{
    // If the client has a module already, it is announced within this call. Virtual calls made
    // then reach this class's versions, not those of a class derived from it.
    mClient.addSubscriber(this);
}

// Leaves the client first, so that neither a new module nor the touch ends caused by the token
// releases below come back to this object. The client must still exist here, because it counts
// those tokens. Recalls that are still waiting are dropped unsent.
TessaronSingleChannelSubscriber::~TessaronSingleChannelSubscriber()
{
    mClient.removeSubscriber(this);
    mPendingUpdates.clear();
    for (int token = kNumTokens - 1; token >= 0; --token)
        mTouchTokens[token].reset();
    mTessaronMaps.clear();
    mTrajectories.clear();
    if (zentcommon::IAutomationUpdateGateway* gateway = GetAutomationGateway())
    {
        SetAutomationGateway(nullptr);
        gateway->UnregisterSubscriber(this);
    }
    if (zentcommon::IControlPointValueUpdateGateway* gateway = GetControlPointGateway())
    {
        SetControlPointGateway(nullptr);
        gateway->UnregisterSubscriber(this);
    }
}

// Gives callers a gateway in every case: without a connection it is the null gateway, so they need
// no pointer test.
zentcommon::IControlPointValueUpdateGateway& TessaronSingleChannelSubscriber::controlPointGateway() const
{
    zentcommon::IControlPointValueUpdateGateway* gateway = GetControlPointGateway();
    return gateway ? *gateway : zentcommon::GetNullControlPointValueUpdateGateway();
}

zentcommon::IAutomationUpdateGateway& TessaronSingleChannelSubscriber::automationGateway() const
{
    zentcommon::IAutomationUpdateGateway* gateway = GetAutomationGateway();
    return gateway ? *gateway : zentcommon::GetNullAutomationUpdateGateway();
}

// Uses the replaceable clock when one is set, else the system's wall clock cut from microseconds
// to milliseconds: 2,500,999 becomes 2500. Only differences between its values matter, for the age
// of waiting recalls.
int64_t TessaronSingleChannelSubscriber::nowMillis() const
{
    if (mWallClock)
        return mWallClock();
    return static_cast<int64_t>(ostrum::GetWallClockMicros(false) / 1000);
}

bool TessaronSingleChannelSubscriber::isTouchedByProcessor(TouchSubject subject) const
{
    const int index = tokenIndexOf(subject);
    // A subject without a token gives index -1, so the range test must come before the array
    // access.
    return index >= 0 && mTouchTokens[index].isHolding();
}

// Moves the registrations from the old gateways to the new ones, then subscribes. A null module
// leaves both gateways null.
void TessaronSingleChannelSubscriber::coreConnectionModuleCreated(zentcommon::CoreConnectionModule* module)
{
    zentcommon::IAutomationUpdateGateway* automation = module ? module->GetAutomationGateway() : nullptr;
    zentcommon::IControlPointValueUpdateGateway* controlPoints = module ? module->GetMixerGateway() : nullptr;
    // Must be worked out before the gateways are set below; afterwards the comparison would find
    // no difference.
    const bool gatewaysChange = automation != GetAutomationGateway() || controlPoints != GetControlPointGateway();
    if (automation != GetAutomationGateway())
    {
        if (zentcommon::IAutomationUpdateGateway* old = GetAutomationGateway())
            old->UnregisterSubscriber(this);
        SetAutomationGateway(automation);
        if (automation)
            automation->RegisterSubscriber(this);
    }
    if (controlPoints != GetControlPointGateway())
    {
        if (zentcommon::IControlPointValueUpdateGateway* old = GetControlPointGateway())
            old->UnregisterSubscriber(this);
        SetControlPointGateway(controlPoints);
        if (controlPoints)
            controlPoints->RegisterSubscriber(this, false);
    }
    // The touches the old system reported are gone with it.
    if (gatewaysChange)
        releaseAllTokens();
    // The system points are subscribed also while no channel is followed.
    subscribeChannelPoints();
    // Comes after the gateway change, as the paths belong to the automation gateway now in use.
    subscribeAutomationPaths();
}

// Any negative index means no channel. Addresses hold 16-bit indexes, so 32767 is the highest
// accepted; 32768 is logged and also leads to no channel rather than wrapping to a negative
// number.
void TessaronSingleChannelSubscriber::subscribeToChannel(int index)
{
    int16_t channel = -1;
    if (index > 0x7FFF)
        SPDLOG_ERROR("Index out-of-bounds ({})", index);
    else if (index >= 0)
        channel = static_cast<int16_t>(index);
    // The touches that the processor reported belong to the channel they were reported for.
    if (channel != mChannel)
        releaseChannelTokens();
    // Set before the calls below, which read it to choose what to subscribe. The old channel's
    // tokens have been released by now.
    mChannel = channel;
    if (mChannel < 0)
        resetChannel();
    subscribeChannelPoints();
}

// Rebuilds the whole set instead of tracking differences, so calling it again is harmless and no
// point of an earlier channel remains subscribed. With no channel it makes four subscriptions;
// with one it makes 17: the same four, eight channel points and five touches.
void TessaronSingleChannelSubscriber::subscribeChannelPoints()
{
    // Only the complete gateway serves subscriptions; the null gateway and any other get none.
    auto* gateway = dynamic_cast<zentcommon::CompleteControlPointValueUpdateGateway*>(GetControlPointGateway());
    if (gateway == nullptr)
        return;
    // Clears the earlier set first, or values of the previous channel would keep arriving and be
    // taken for the current one, since most channel points are not checked for their row.
    if (gateway->HasMixerSubscriptions(this))
        if (const ostrum::status_t status = gateway->RemoveAllMixerSubscriptions(this); status.IsError())
            SPDLOG_ERROR("{} returned error: {}", "mixerGateway->RemoveAllMixerSubscriptions(this)", status.Describe());

    // A refused subscription is logged with the text in `call`, and the remaining ones are still
    // attempted.
    const auto subscribe = [&](const ControlPointAddress& address, const char* call)
    {
        if (const ostrum::status_t status = gateway->AddMixerSubscription(zentcommon::SingleAddressSet(address), this);
            status.IsError())
            SPDLOG_ERROR("{} returned error: {}", call, status.Describe());
    };
    static constexpr const char* kPointCall =
        "mixerGateway->AddMixerSubscription(zentcommon::SingleAddressSet(addr), this)";
    static constexpr const char* kTouchCall =
        "mixerGateway->AddMixerSubscription(zentcommon::SingleAddressSet(addrBegin), this)";

    subscribe(Points::cueListPlayer(kMixSnapshotPlayer), kPointCall);
    subscribe(Points::cueListPlayer(kChannelSnapshotPlayer), kPointCall);
    subscribe(Points::cueListPlayer(kSystemSnapshotPlayer), kPointCall);
    subscribe(Points::mixLevel(), kPointCall);
    // The points above belong to the whole system; everything below needs a channel row.
    if (mChannel < 0)
        return;
    for (const ControlPointAddress& address :
         {Points::position(mChannel), Points::mapA(mChannel), Points::mapB(mChannel), Points::crossfade(mChannel),
          Points::spread(mChannel), Points::rate(mChannel), Points::trajectoryId(mChannel),
          Points::trajectoryState(mChannel)})
        subscribe(address, kPointCall);
    for (const TouchSubject subject :
         {TouchSubject::XY, TouchSubject::CROSSFADE, TouchSubject::SPREAD, TouchSubject::RATE, TouchSubject::MIXLEVEL})
        subscribe(Points::touch(subject, mChannel), kTouchCall);
}

// Puts the channel display back to its empty state. Each index is stored before its callback, so a
// callback that reads the state finds the new value. Position and crossfade are not reported, but
// with both maps at -1 their setters send nothing.
void TessaronSingleChannelSubscriber::resetChannel()
{
    mMapAIndex = mMapBIndex = -1;
    tessaronSelectionChanged(-1, -1);
    // True stands for map A and false for map B, as in mapReported().
    tessaronNameChanged(true, {});
    tessaronNameChanged(false, {});
    mTrajectoryIndex = -1;
    trajectoryIndexChanged(-1);
    trajectoryNameChanged({});
    mTrajectoryState = TrajectoryState::Unknown;
    trajectoryStateChanged(TrajectoryState::Unknown);
    spreadChanged(0.0f);
    rateChanged(0.0f);
    releaseChannelTokens();
}

// Leaves out the mix-level token: that touch is system-wide and survives a change of channel.
void TessaronSingleChannelSubscriber::releaseChannelTokens()
{
    for (const int token : {kXYToken, kCrossfadeToken, kSpreadToken, kRateToken})
        mTouchTokens[token].reset();
}

void TessaronSingleChannelSubscriber::releaseAllTokens()
{
    releaseChannelTokens();
    mTouchTokens[kMixLevelToken].reset();
}

// Finds the kind of point by keywords, then checks the value's type in each case. Unknown
// addresses are ignored. For most kinds a wrong type changes nothing, but for the maps and the
// trajectory it means that none is selected.
void TessaronSingleChannelSubscriber::ControlPointValueUpdated(const ControlPointAddress& address,
                                                               const ControlPointValue& value)
{
    const PointRow* row = nullptr;
    for (const PointRow& candidate : kPointRows)
        if (address.KeywordsMatch(candidate.prototype))
        {
            row = &candidate;
            break;
        }
    if (row == nullptr)
        return;

    switch (row->kind)
    {
        case PointKind::position:
            if (value.GetType() == zentcommon::CPV_TYPE_POINT)
            {
                const ostrum::Point& point = value.GetPoint();
                // One NaN coordinate discards the whole point, so x and y always come from the
                // same report.
                if (!std::isnan(point.x) && !std::isnan(point.y))
                    positionChanged(point.x, point.y);
            }
            break;
        case PointKind::mapA: mapReported(false, value); break;
        case PointKind::mapB: mapReported(true, value); break;
        case PointKind::crossfade:
            if (const auto crossfade = floatUnlessNaN(value))
                crossfadeChanged(*crossfade);
            break;
        // Scaled by 100 for the callback: 0.25 is reported as 25, and -0.1 as 0.
        case PointKind::spread:
            // A negative spread has no meaning (and no logarithm): it shows as none.
            if (const auto spread = floatUnlessNaN(value))
                spreadChanged(std::max(*spread, 0.0f) * 100.0f);
            break;
        case PointKind::rate:
            if (const auto rate = floatUnlessNaN(value))
                rateChanged(*rate);
            break;
        case PointKind::trajectoryId: trajectoryReported(value); break;
        case PointKind::trajectoryState:
            if (value.GetType() == zentcommon::CPV_TYPE_INT32)
            {
                // Stored before the callback, so that the callback sees the state it is told
                // about.
                mTrajectoryState = static_cast<TrajectoryState>(value.GetInt32());
                trajectoryStateChanged(mTrajectoryState);
            }
            break;
        case PointKind::touch: touchReported(address.GetIndex(0), value); break;
        case PointKind::cueListPlayer:
            if (value.GetType() == zentcommon::CPV_TYPE_INT32)
            {
                // All three snapshot players share the same keywords, so the index in the address
                // tells them apart, while the value carries the snapshot id.
                const int16_t player = address.GetIndex(0);
                const int id = value.GetInt32();
                if (player == kMixSnapshotPlayer)
                    mixSnapshotRecalled(id);
                else if (player == kChannelSnapshotPlayer)
                    channelSnapshotRecalled(id);
                else if (player == kSystemSnapshotPlayer)
                    systemSnapshotRecalled(id);
                else
                    SPDLOG_WARN("Unknown cuelistplayer id ({})", player);
            }
            break;
        case PointKind::mixLevel:
            if (const auto level = floatUnlessNaN(value))
                mixLevelChanged(*level);
            break;
    }
}

// Stores the index through a reference to the matching member before any callback runs. A value
// that is no integer counts as -1, no map. With map 4 on A and an unset report for B, the
// selection is told as (4, -1), followed by the name for B.
void TessaronSingleChannelSubscriber::mapReported(bool mapB, const ControlPointValue& value)
{
    int32_t& index = mapB ? mMapBIndex : mMapAIndex;
    index = value.GetType() == zentcommon::CPV_TYPE_INT32 ? value.GetInt32() : -1;
    tessaronSelectionChanged(mMapAIndex, mMapBIndex);
    tessaronNameChanged(!mapB, tessaronName(index));
}

// Works like mapReported(): anything but an integer clears the selection to -1, and the name
// follows the index.
void TessaronSingleChannelSubscriber::trajectoryReported(const ControlPointValue& value)
{
    mTrajectoryIndex = value.GetType() == zentcommon::CPV_TYPE_INT32 ? value.GetInt32() : -1;
    trajectoryIndexChanged(mTrajectoryIndex);
    trajectoryNameChanged(trajectoryName(mTrajectoryIndex));
}

void TessaronSingleChannelSubscriber::touchReported(int touchId, const ControlPointValue& value)
{
    // A disconnection delivers the unset value: the touch has ended with the link.
    const uint8_t type = value.GetType();
    // Other types are ignored, so they neither start nor end a touch.
    if (type != zentcommon::CPV_TYPE_BOOL && type != zentcommon::CPV_TYPE_UNSET)
        return;
    const TouchSubject subject = touchSubjectForId(touchId);
    const int token = tokenIndexOf(subject);
    // Here the id stands for no subject with a token, and going on would index the array with -1.
    if (token < 0)
    {
        SPDLOG_WARN("Invalid touch subject: {}", touchSubjectText(subject));
        return;
    }
    // An unset value fails this test and ends the touch just as false does. When true is reported
    // twice, the holder count goes from 1 to 2 and back to 1, never through 0.
    if (type == zentcommon::CPV_TYPE_BOOL && value.GetBool())
        // The new touch is taken before the old one is released, so a repeated report makes no end and begin pair.
        mTouchTokens[token] = takeClientTouch(subject);
    else
        mTouchTokens[token].reset();
}

// Turns a subject into its token slot, counted from XY. This relies on the subjects having the
// same order as the token constants; anything outside the range gives -1.
int TessaronSingleChannelSubscriber::tokenIndexOf(TouchSubject subject)
{
    const int index = static_cast<int>(subject) - static_cast<int>(TouchSubject::XY);
    return index >= 0 && index < kNumTokens ? index : -1;
}

// Takes the touch for the channel followed at this moment. The token stays with that channel,
// which is why subscribeToChannel() lets go of it before switching. A subject that cannot be
// touched gives an empty holder.
ScopedRelease TessaronSingleChannelSubscriber::takeClientTouch(TouchSubject subject)
{
    switch (subject)
    {
        case TouchSubject::XY: return mClient.touchPosition(mChannel);
        case TouchSubject::CROSSFADE: return mClient.touchCrossfade(mChannel);
        case TouchSubject::SPREAD: return mClient.touchSpread(mChannel);
        case TouchSubject::RATE: return mClient.touchRate(mChannel);
        case TouchSubject::MIXLEVEL: return mClient.touchMixLevel();
        case TouchSubject::INVALID: break;
    }
    return {};
}

// Hands one value to the gateway at once and ignores the result. Nothing is kept for later, so
// without a connection the value is simply lost; sendControlPointValue() is the way that waits.
void TessaronSingleChannelSubscriber::send(const ControlPointAddress& address, const ControlPointValue& value,
                                           zentcommon::IControlPointValueSubscriber* source)
{
    uint32_t flags = 0;
    (void)controlPointGateway().SetControlPointValues(zentcommon::SingleAddressSet(address),
                                                      zentcommon::SingleValueSet(value), source, flags);
}

// Sends nothing without a channel, without any map, or while the processor reports a touch on the
// position, so the plug-in does not work against a hand on the console. One map is enough here.
void TessaronSingleChannelSubscriber::setPosition(float x, float y)
{
    if (mChannel < 0 || (mMapAIndex < 0 && mMapBIndex < 0) || mTouchTokens[kXYToken])
        return;
    ControlPointValue point;
    point.SetPoint(x, y);
    send(Points::position(mChannel), point, this);
}

// A crossfade needs both maps. With A at 2 and B at -1, setPosition() sends but this does not.
void TessaronSingleChannelSubscriber::setCrossfade(float value)
{
    if (mChannel < 0 || mMapAIndex < 0 || mMapBIndex < 0 || mTouchTokens[kCrossfadeToken])
        return;
    send(Points::crossfade(mChannel), ControlPointValue(value), this);
}

// Sends the value as given; the factor of 100 applies only to incoming reports. No map is needed
// for a spread.
void TessaronSingleChannelSubscriber::setSpread(float value)
{
    if (mChannel < 0 || mTouchTokens[kSpreadToken])
        return;
    send(Points::spread(mChannel), ControlPointValue(value), this);
}

void TessaronSingleChannelSubscriber::setRate(float value)
{
    if (mChannel < 0 || mTouchTokens[kRateToken])
        return;
    send(Points::rate(mChannel), ControlPointValue(value), this);
}

// The state is remembered even when no channel is followed, but only sent with one.
void TessaronSingleChannelSubscriber::setTrajectoryState(TrajectoryState state)
{
    mTrajectoryState = state;
    if (mChannel < 0)
        return;
    send(Points::trajectoryState(mChannel), ControlPointValue(static_cast<int32_t>(state)), this);
}

// The level belongs to the system, so no channel is required.
void TessaronSingleChannelSubscriber::setMixLevel(float value)
{
    send(Points::mixLevel(), ControlPointValue(value), this);
}

// Like the other two recalls, this goes through sendControlPointValue(), so a recall made while
// the link is down is not lost at once.
void TessaronSingleChannelSubscriber::recallSystemSnapshot(int id)
{
    sendControlPointValue(Points::cueListPlayer(kSystemSnapshotPlayer), ControlPointValue(int32_t{id}), this);
}

void TessaronSingleChannelSubscriber::recallMixSnapshot(int id)
{
    sendControlPointValue(Points::cueListPlayer(kMixSnapshotPlayer), ControlPointValue(int32_t{id}), this);
}

void TessaronSingleChannelSubscriber::recallChannelSnapshot(int id)
{
    sendControlPointValue(Points::cueListPlayer(kChannelSnapshotPlayer), ControlPointValue(int32_t{id}), this);
}

// Sends directly while connected, else stores the value until MixerGatewayConnectionStateChanged()
// reports a link.
void TessaronSingleChannelSubscriber::sendControlPointValue(const ControlPointAddress& address,
                                                            const ControlPointValue& value,
                                                            zentcommon::IControlPointValueSubscriber* source)
{
    if (controlPointGateway().IsConnected())
    {
        send(address, value, source);
        return;
    }
    // A newer value for the same address and source replaces the waiting one and restarts its
    // lifetime, keeping its place in the list. Recalling 3 and then 7 on one player while offline
    // sends only 7.
    for (PendingUpdate& pending : mPendingUpdates)
        if (pending.address == address && pending.source == source)
        {
            pending.value = value;
            pending.madeMillis = nowMillis();
            return;
        }
    mPendingUpdates.push_back({nowMillis(), address, value, source});
}

// Runs on both changes of the link. A loss ends the reported touches, while waiting recalls stay
// for the next connection.
void TessaronSingleChannelSubscriber::MixerGatewayConnectionStateChanged()
{
    const bool connected = controlPointGateway().IsConnected();
    SPDLOG_INFO("MixerGateway for {} {}", mName.toStdString(), connected ? "connected" : "disconnected");
    if (!connected)
    {
        // No touch outlives the link that reported it.
        releaseAllTokens();
        return;
    }
    sendPendingUpdates();
}

void TessaronSingleChannelSubscriber::sendPendingUpdates()
{
    // Taken out first: a send may call back into this subscriber.
    std::vector<PendingUpdate> pending;
    // Leaves the member list empty, so a recall stored during a send goes into the fresh list and
    // cannot disturb the loop below.
    pending.swap(mPendingUpdates);
    const int64_t now = nowMillis();
    // An entry whose age equals the lifetime is still sent. Older ones are dropped for good, so
    // that a long-forgotten recall does not change the show when the link returns.
    for (const PendingUpdate& update : pending)
        if (update.madeMillis + kPendingRecallLifetimeMillis >= now)
            send(update.address, update.value, update.source);
}
