/*
 * Publishes two readings of Tessaron maps: the status word of a map named by the address, and the
 * name of the triset under a row's position in a map named by a subscribed value. Choosing an
 * index in the watcher holder selects the map, and the holder reports back through
 * TessaronChanged, which recalculates. The name record gets its position and map index from mixer
 * subscriptions and has nothing to say until both the map and the position are known.
 */
#include "zentcommon/synthesis/records/TessaronMapRecords.h"

#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"

namespace zentcommon
{

namespace
{

/// The component that a one-based text shows as "0".
constexpr int16_t kComponentShownAsZero = 32765;

} // namespace

// --- TessaronStatusCallbackRecord ---

TessaronStatusCallbackRecord::TessaronStatusCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                                           SharedWatcherTable* mapWatchers)
    : mMap(automationGateway, mapWatchers, this)
{
}

int32_t TessaronStatusCallbackRecord::MapIndexOf(const ControlPointAddress& address)
{
    if (address[0] == 0)
        return -1;
    // Component 0 names map 1 and component 4 names map 5; only 32765 reaches map 0.
    return address[2] == kComponentShownAsZero ? 0 : int32_t{address[2]} + 1;
}

void TessaronStatusCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                 const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    mMap.SetTessaronIndex(MapIndexOf(address));
    // A map shared with another record may already be loaded, so the first value cannot wait for a
    // change report alone.
    RecalculateWhenKnown();
}

void TessaronStatusCallbackRecord::TeardownCallback()
{
    mMap.SetTessaronIndex(-1);
    SyntheticCallbackRecord::TeardownCallback();
}

void TessaronStatusCallbackRecord::CalculateValue(ControlPointValue& value)
{
    value.SetInt32(static_cast<int32_t>(mMap.GetMapStatus()));
}

void TessaronStatusCallbackRecord::MixerGatewayConnectionStateChanged()
{
    if (GetGateway().IsConnected())
        RecalculateWhenKnown();
}

void TessaronStatusCallbackRecord::TessaronChanged()
{
    RecalculateHoldingReference();
}

void TessaronStatusCallbackRecord::RecalculateWhenKnown()
{
    // Without a watcher there is no map to wait for, so the answer is already final; with one, the
    // status is held back until the map has loaded.
    if (!mMap.GetWatcher() || mMap.IsLoaded())
        RecalculateHoldingReference();
}

// --- TrisetNameCallbackRecord ---

TrisetNameCallbackRecord::TrisetNameCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                                   SharedWatcherTable* mapWatchers)
    : mMap(automationGateway, mapWatchers, this)
{
}

void TrisetNameCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                             const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    // Row() reads the record's own address, so it is used only after the base class has been set
    // up. Component 4, the A or B of the name, is carried over, so side B listens to MatrixRow
    // Tessaron ID B of the same row.
    const int16_t row = Row();
    const ListAddressSet inputs{MatrixRowAddress({KeywordToken("Position")}, row),
                                MatrixRowAddress({KeywordToken("Tessaron"), KeywordToken("ID"), address[4]}, row)};
    (void)GetGateway().AddMixerSubscription(inputs, this);
}

void TrisetNameCallbackRecord::TeardownCallback()
{
    SyntheticCallbackRecord::TeardownCallback();
    mMap.SetTessaronIndex(-1);
    mTriset = -1;
    mPosition.Clear();
    mMapChanged = false;
}

void TrisetNameCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value)
{
    if (address[1] == KeywordToken("Tessaron"))
    {
        // A value that holds no integer gives -1, the index for no map.
        mMap.SetTessaronIndex(value.GetInt32(-1));
        // Only marks the remembered triset as stale; the next CalculateValue drops it before
        // searching.
        mMapChanged = true;
    }
    else if (address[1] == KeywordToken("Position"))
    {
        mPosition = value;
    }
    RequestReschedule();
}

bool TrisetNameCallbackRecord::IsValueCalculable() const
{
    // A cleared position is not a point either, so the name stays unpublished until a position
    // arrives.
    return mMap.IsLoaded() && mPosition.GetType() == CPV_TYPE_POINT;
}

void TrisetNameCallbackRecord::CalculateValue(ControlPointValue& value)
{
    // The triset found last belongs to the map before.
    if (mMapChanged)
    {
        mMapChanged = false;
        mTriset = -1;
    }
    (void)value.SetString(mMap.GetTrisetName(mPosition.GetPoint(), Row(), mTriset));
}

void TrisetNameCallbackRecord::TessaronChanged()
{
    RecalculateHoldingReference();
}

} // namespace zentcommon
