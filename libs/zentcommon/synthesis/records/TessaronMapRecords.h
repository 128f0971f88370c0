#pragma once

#include "zentcommon/synthesis/CallbackRecord.h"
#include "zentcommon/watchers/TessaronWatcher.h"

#include <cstdint>

/// The points that read a Tessaron map's watcher directly: the map's status word and the name of the triset under a
/// matrix row's position. Both publish only what a loaded map says. Dispatch thread only.
namespace zentcommon
{

/// Tessaron Status n: the status bits of map n + 1 (the component 32765 names map 0), as an int32; 0 for an address
/// that names no map. Published once the map has loaded, again after each change of the map, and again when the
/// gateway becomes connected, since a disconnection unsets it and the map may not change meanwhile.
class TessaronStatusCallbackRecord : public SyntheticCallbackRecord, private ITessaronChangeWatcher
{
public:
    /// The holder subscribes through `automationGateway` and shares `mapWatchers`.
    TessaronStatusCallbackRecord(IAutomationUpdateGateway* automationGateway, SharedWatcherTable* mapWatchers);

    /// The map index of Tessaron Status n, -1 for none.
    static int32_t MapIndexOf(const ControlPointAddress& address);

    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    void CalculateValue(ControlPointValue& value) override;
    void MixerGatewayConnectionStateChanged() override;

private:
    void TessaronChanged() override;

    /// Publishes when there is something to say: the map has loaded, or there is no map.
    void RecalculateWhenKnown();

    ProxyTessaronWatcherHolder mMap;
};

/// MatrixRow Active Triset Name A r and … B r: the name of the triset of map A or B of row r that holds the row's
/// position; "none" where no triset does and "default" for a triset without a name. Not published until the map
/// has loaded and the position is known.
class TrisetNameCallbackRecord : public SyntheticCallbackRecord, private ITessaronChangeWatcher
{
public:
    TrisetNameCallbackRecord(IAutomationUpdateGateway* automationGateway, SharedWatcherTable* mapWatchers);

    /// Subscribes to the row's position and its map index.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    bool IsValueCalculable() const override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
    void TessaronChanged() override;

    int16_t Row() const { return GetAddress()[5]; }

    ProxyTessaronWatcherHolder mMap;
    /// The triset found last, tried first next time.
    int32_t mTriset = -1;
    ControlPointValue mPosition;
    bool mMapChanged = false;
};

} // namespace zentcommon
