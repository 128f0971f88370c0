#pragma once

#include "ostrum/message/Geometry.h"
#include "zentcommon/synthesis/records/FadingValueCallbackRecords.h"
#include "zentcommon/watchers/TessaronWatcher.h"

#include <cstdint>
#include <limits>

/// MatrixRow Output Level r o: the level at which input row r plays on output o, in decibels (-90 to +20). Its
/// input, TimeBase MatrixRow Output Level r o, is a plain level or a fade, as for every fading level, or a trajectory
/// time base. A time base with a level says that level; one without a level (-1000 dB or below) makes the crosspoint
/// follow the row's position on its two Tessaron maps: the record then also follows the row's position, spread,
/// level and crossfade, asks each map's watcher for the output's linear level, blends the two by the crossfade and
/// applies the row's level. A time base at -1100 dB or below with a segment blends from the start level that it
/// encodes into the map level over the segment.
///
/// A map that has not loaded, or is not attached, plays nothing; the level stays finite and within its range
/// whatever arrives. Writes go upstream as writes of the time base. Dispatch thread only.
namespace zentcommon
{

class MatrixLevelCallbackRecord : public FadingDecibelValueCallbackRecord, private ITessaronChangeWatcher
{
public:
    static constexpr float kMinimumDecibels = -90.0f;
    static constexpr float kMaximumDecibels = 20.0f;

    /// Both map holders subscribe through `automationGateway` and share `mapWatchers`.
    MatrixLevelCallbackRecord(IAutomationUpdateGateway* automationGateway, SharedWatcherTable* mapWatchers);

    /// Subscribes to the time base, then to the row's two map indices.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    bool IsTimeDependent(int64_t now) const override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    /// The -90 to +20 dB law for a matrix crosspoint.
    const IControlPointValueNormalizer* GetInterpolationNormalizer() const override;

private:
    static constexpr float kUnsetCoordinate = std::numeric_limits<float>::max();

    void TessaronChanged() override;

    /// Subscribes to the row's motion while the input says follow the maps, and leaves it otherwise.
    void UpdateFollowing();
    bool StoreRowInput(const ControlPointAddress& address, const ControlPointValue& value);
    bool HasPosition() const { return !(mPosition.x == kUnsetCoordinate && mPosition.y == kUnsetCoordinate); }
    void ResetRowInputs();

    /// The maps' level, blended and with the row's level applied, in decibels.
    float MapLevelDecibels();
    float MapLevel(ProxyTessaronWatcherHolder& map, int32_t& triset);

    ProxyTessaronWatcherHolder mMapA;
    ProxyTessaronWatcherHolder mMapB;
    int32_t mTrisetA = -1;
    int32_t mTrisetB = -1;
    bool mFollowsMaps = false;
    Point mPosition{kUnsetCoordinate, kUnsetCoordinate};
    float mSpread = 0.0f;
    float mLevelGain = 1.0f;
    /// -1 plays map A only, +1 map B only.
    float mCrossfade = 0.0f;
};

} // namespace zentcommon
