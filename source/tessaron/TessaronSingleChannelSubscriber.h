#pragma once

#include "tessaron/ITessaronClientSubscriber.h"
#include "util/ScopedRelease.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/database/CoreDBObject.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class TessaronClient;

/// The play state of a channel's trajectory as the processor reports it; Unknown until it has.
enum class TrajectoryState : int32_t
{
    Unknown = -1,
    Stop = 0,
    Pause = 1,
    Play = 2,
};

/// Follows one mixer channel (a matrix row of the processor) and the system-wide snapshot players and mix level.
/// It subscribes to the channel's control points on the current connection module, turns every incoming value into
/// one handler call, sends the channel's values when asked, keeps the names of the processor's Tessaron maps and
/// trajectories, and holds a touch token from the client while the processor reports a touch.
///
/// The handlers do nothing here; derived classes fill them in. Message thread only; no locks. The client must
/// outlive the subscriber.
class TessaronSingleChannelSubscriber : public zentcommon::IControlPointValueSubscriber,
                                        public zentcommon::IAutomationSubscriber,
                                        public ITessaronClientSubscriber
{
public:
    /// Snapshot recalls made while disconnected are sent on reconnection only when at most this old.
    static constexpr int64_t kPendingRecallLifetimeMillis = 10000;

    /// Cue-list players of the processor.
    static constexpr int16_t kSystemSnapshotPlayer = 1;
    static constexpr int16_t kMixSnapshotPlayer = 2;
    static constexpr int16_t kChannelSnapshotPlayer = 3;

    /// Milliseconds since 1970, the clock of the pending recalls.
    using WallClock = std::function<int64_t()>;

    /// Follows channel 0 and registers with `client`, which replays its current module at once. `name` labels the
    /// log lines.
    TessaronSingleChannelSubscriber(TessaronClient& client, juce::String name);
    ~TessaronSingleChannelSubscriber() override;

    /// Follows `index`: subscribes its points in place of the previous channel's. Any negative index, or one beyond
    /// 0x7FFF, selects no channel (-1) and resets what was known of the channel. A change of channel releases the
    /// channel's touch tokens; selecting the same channel again releases nothing.
    void subscribeToChannel(int index);

    int getChannel() const { return mChannel; }
    /// Whether map B (true) or map A (false) is selected.
    bool hasTessaronIndex(bool mapB) const { return (mapB ? mMapBIndex : mMapAIndex) >= 0; }
    int getTessaronIndex(bool mapB) const { return mapB ? mMapBIndex : mMapAIndex; }
    int getTrajectoryIndex() const { return mTrajectoryIndex; }
    TrajectoryState getTrajectoryState() const { return mTrajectoryState; }
    /// Whether the processor holds a touch on `subject` now.
    bool isTouchedByProcessor(TouchSubject subject) const;

    /// The setters write to the followed channel, or, for the last four, the system. Each sends nothing while its
    /// point is held by a processor touch or lacks what it needs (see the table in the implementation).
    void setPosition(float x, float y);
    void setCrossfade(float value);
    /// `value` is 0 to 1.
    void setSpread(float value);
    void setRate(float value);
    void setTrajectoryState(TrajectoryState state);
    void setMixLevel(float value);

    /// Recalls wait while disconnected; for each address only the last one is kept and sent on reconnection.
    void recallSystemSnapshot(int id);
    void recallMixSnapshot(int id);
    void recallChannelSnapshot(int id);

    /// Sends at once while connected, else keeps the value for reconnection.
    void sendControlPointValue(const zentcommon::ControlPointAddress& address,
                               const zentcommon::ControlPointValue& value,
                               zentcommon::IControlPointValueSubscriber* source);

    /// The clock of the pending recalls; the wall clock unless replaced.
    void setWallClock(WallClock clock) { mWallClock = std::move(clock); }

    /// Handlers, called on the message thread as the processor's values arrive.
    virtual void positionChanged(float /*x*/, float /*y*/) {}
    virtual void tessaronNameChanged(bool /*mapA*/, const juce::String& /*name*/) {}
    virtual void tessaronSelectionChanged(int /*mapAIndex*/, int /*mapBIndex*/) {}
    virtual void crossfadeChanged(float /*value*/) {}
    /// The processor's spread times 100: 0 to 100.
    virtual void spreadChanged(float /*percent*/) {}
    virtual void rateChanged(float /*value*/) {}
    virtual void trajectoryNameChanged(const juce::String& /*name*/) {}
    virtual void trajectoryIndexChanged(int /*index*/) {}
    virtual void trajectoryStateChanged(TrajectoryState /*state*/) {}
    virtual void mixSnapshotRecalled(int /*id*/) {}
    virtual void channelSnapshotRecalled(int /*id*/) {}
    virtual void systemSnapshotRecalled(int /*id*/) {}
    virtual void mixLevelChanged(float /*value*/) {}

    void ControlPointValueUpdated(const zentcommon::ControlPointAddress& address,
                                  const zentcommon::ControlPointValue& value) override;
    void MixerGatewayConnectionStateChanged() override;

    void AutomationEntryUpdated(const ostrum::String& path, const ostrum::MessageRef& entry) override;
    void AutomationGatewayConnectionStateChanged() override;

    void coreConnectionModuleCreated(zentcommon::CoreConnectionModule* module) override;

    /// The id after the last '/' of `path`, read like strtol in base 10 but kept to 32 bits; none when nothing
    /// after the last '/' starts a number.
    static std::pair<bool, int> parseIdAfterLastSlash(std::string_view path);

protected:
    const juce::String& getName() const { return mName; }
    TessaronClient& getClient() const { return mClient; }

private:
    struct PendingUpdate
    {
        int64_t madeMillis = 0;
        zentcommon::ControlPointAddress address;
        zentcommon::ControlPointValue value;
        zentcommon::IControlPointValueSubscriber* source = nullptr;
    };

    /// In the order of the touch subjects, XY first.
    enum TokenIndex
    {
        kXYToken,
        kCrossfadeToken,
        kSpreadToken,
        kRateToken,
        kMixLevelToken,
        kNumTokens
    };

    zentcommon::IControlPointValueUpdateGateway& controlPointGateway() const;
    zentcommon::IAutomationUpdateGateway& automationGateway() const;
    void subscribeChannelPoints();
    void subscribeAutomationPaths();
    void resetChannel();
    void releaseChannelTokens();
    void releaseAllTokens();
    void send(const zentcommon::ControlPointAddress& address, const zentcommon::ControlPointValue& value,
              zentcommon::IControlPointValueSubscriber* source);
    void sendPendingUpdates();
    void touchReported(int touchId, const zentcommon::ControlPointValue& value);
    /// The token of `subject`, or -1 for one that the processor does not touch.
    static int tokenIndexOf(TouchSubject subject);
    [[nodiscard]] ScopedRelease takeClientTouch(TouchSubject subject);
    void mapReported(bool mapB, const zentcommon::ControlPointValue& value);
    void trajectoryReported(const zentcommon::ControlPointValue& value);
    juce::String tessaronName(int id);
    juce::String trajectoryName(int id);
    int64_t nowMillis() const;

    TessaronClient& mClient;
    juce::String mName;
    int16_t mChannel = 0;
    std::map<int, zentcommon::CoreStub> mTessaronMaps;
    std::map<int, zentcommon::CoreStub> mTrajectories;
    int32_t mMapAIndex = -1;
    int32_t mMapBIndex = -1;
    int32_t mTrajectoryIndex = -1;
    ScopedRelease mTouchTokens[kNumTokens];
    TrajectoryState mTrajectoryState = TrajectoryState::Unknown;
    std::vector<PendingUpdate> mPendingUpdates;
    WallClock mWallClock;
};
