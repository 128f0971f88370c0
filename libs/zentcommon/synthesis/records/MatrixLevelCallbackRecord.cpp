/*
 * Computes the level of one crosspoint from a fade, a level in a trajectory time base, or the
 * row's place on two maps. Inputs arrive in ControlPointValueUpdated, which stores them, switches
 * the subscription to the row's motion on or off to suit the time base, and asks for a reschedule.
 * CalculateValue then reads the stored state. Map levels are linear while they are blended and
 * become decibels at the end, whereas a segment blends in decibels.
 */
#include "zentcommon/synthesis/records/MatrixLevelCallbackRecord.h"

#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/normalizers/NormalizerLookup.h"
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"

#include <cmath>

namespace zentcommon
{

namespace
{

constexpr int16_t kMatrixRow = KeywordToken("MatrixRow");

/// Component 3 of MatrixRow Output Level r o.
int16_t RowOf(const ControlPointAddress& address)
{
    return address[3];
}

ControlPointAddress MapIndexAddress(bool mapB, int16_t row)
{
    return MatrixRowAddress(
        {KeywordToken("Tessaron"), KeywordToken("ID"), mapB ? KeywordToken("B") : KeywordToken("A")}, row);
}

ControlPointAddress PositionAddress(int16_t row)
{
    return MatrixRowAddress({KeywordToken("Position")}, row);
}

/// MatrixRow Trajectory Active and the parameter's keyword, for row `row`.
ControlPointAddress ActiveAddress(int16_t parameter, int16_t row)
{
    return TrajectoryAddress({KeywordToken("Active"), parameter}, row);
}

constexpr int16_t kLevel = KeywordToken("Level");
constexpr int16_t kCrossfade = KeywordToken("Crossfade");
constexpr int16_t kSpread = KeywordToken("Spread");

// Adding and removing both build their set here, so what is left is exactly what was joined.
ListAddressSet RowMotionAddresses(int16_t row)
{
    return ListAddressSet{PositionAddress(row), ActiveAddress(kSpread, row), ActiveAddress(kLevel, row),
                          ActiveAddress(kCrossfade, row)};
}

// The pointer is borrowed from the value and must not outlive it. It is null for a plain level or
// a fade.
const TrajectoryPlaybackTimeBase* TimeBaseOf(const ControlPointValue& value)
{
    return value.GetType() == CPV_TYPE_TIMEBASE ? value.GetTimeBase().GetItemPointer() : nullptr;
}

/// Whether the time base gives no level, so that the crosspoint follows the maps.
bool SaysFollowTheMaps(const TrajectoryPlaybackTimeBase* timeBase)
{
    return timeBase && timeBase->odB <= TrajectoryPlaybackTimeBase::kNoLevelDecibels;
}

/// A glide from a start level into the map level: an end, a start not after it (as unsigned numbers) and a level at
/// or below -1100 dB, which encodes the start level.
bool HasLevelSegment(const TrajectoryPlaybackTimeBase& timeBase)
{
    // As an unsigned number a negative start is huge, so it lies after any non-negative end and
    // the segment does not count.
    return timeBase.segmentEndTime != TrajectoryPlaybackTimeBase::kNoTime &&
           static_cast<uint64_t>(timeBase.segmentStartTime) <= static_cast<uint64_t>(timeBase.segmentEndTime) &&
           timeBase.odB <= TrajectoryPlaybackTimeBase::kNoGlideDecibels;
}

/// The start level that a time base below -1100 dB encodes.
constexpr float kStartLevelOffset = 1120.0f;

float Decibels(float linear)
{
    // Written as a negated comparison so that NaN takes this way out along with zero and negative
    // levels, for which there is no logarithm.
    if (!(linear > 0.0f))
        return MatrixLevelCallbackRecord::kMinimumDecibels;
    const float decibels = 20.0f * std::log10(linear);
    // A linear 0.5 gives about -6 dB, while 100 would give 40 dB and is cut to 20.
    if (decibels > MatrixLevelCallbackRecord::kMaximumDecibels)
        return MatrixLevelCallbackRecord::kMaximumDecibels;
    return decibels >= MatrixLevelCallbackRecord::kMinimumDecibels ? decibels
                                                                   : MatrixLevelCallbackRecord::kMinimumDecibels;
}

} // namespace

MatrixLevelCallbackRecord::MatrixLevelCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                                     SharedWatcherTable* mapWatchers)
    : mMapA(automationGateway, mapWatchers, this), mMapB(automationGateway, mapWatchers, this)
{
}

const IControlPointValueNormalizer* MatrixLevelCallbackRecord::GetInterpolationNormalizer() const
{
    return (GetAddress()[0] == kMatrixRow ? GetExtendedLevelNormalizer(false) : GetLevelNormalizer(false))
        .GetItemPointer();
}

void MatrixLevelCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                              const ControlPointAddress& address)
{
    // The base goes first: it takes over the address and the gateway, and the time base may
    // already arrive during this call.
    FadingDecibelValueCallbackRecord::SetupCallback(gateway, address);
    const int16_t row = RowOf(address);
    (void)GetGateway().AddMixerSubscription(ListAddressSet{MapIndexAddress(false, row), MapIndexAddress(true, row)},
                                            this);
}

void MatrixLevelCallbackRecord::TeardownCallback()
{
    FadingDecibelValueCallbackRecord::TeardownCallback();
    mMapA.SetTessaronIndex(-1);
    mMapB.SetTessaronIndex(-1);
    // These values and those below match the member initialisers, so another setup starts from the
    // state of a new record.
    mTrisetA = mTrisetB = -1;
    mFollowsMaps = false;
    ResetRowInputs();
    mLevelGain = 1.0f;
    mCrossfade = 0.0f;
}

void MatrixLevelCallbackRecord::ResetRowInputs()
{
    mPosition = Point{kUnsetCoordinate, kUnsetCoordinate};
    mSpread = 0.0f;
}

// Both map holders report here, and the level is worked out afresh whichever map has changed.
void MatrixLevelCallbackRecord::TessaronChanged()
{
    RecalculateHoldingReference();
}

void MatrixLevelCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                         const ControlPointValue& value)
{
    // The clock and the time base.
    FadingDecibelValueCallbackRecord::ControlPointValueUpdated(address, value);

    const int16_t row = RowOf(GetAddress());
    for (const bool mapB : {false, true})
    {
        if (address != MapIndexAddress(mapB, row))
            continue;
        ProxyTessaronWatcherHolder& map = mapB ? mMapB : mMapA;
        const int32_t index = value.GetInt32(-1);
        // A repeated index changes nothing and keeps the triset. A new index sets the triset back
        // to -1, because GetOutputLevel takes it by reference and the number left there belongs to
        // the previous map.
        if (index != map.GetTessaronIndex())
        {
            map.SetTessaronIndex(index);
            (mapB ? mTrisetB : mTrisetA) = -1;
            // Another map that has loaded already tells nothing of itself.
            RequestReschedule();
        }
    }
    // Runs on every update and after the base has stored the input, so it judges the newest time
    // base. Row inputs are stored only after it, and only while the record follows the maps.
    UpdateFollowing();
    if (mFollowsMaps && address[0] == kMatrixRow && StoreRowInput(address, value))
        RequestReschedule();
}

void MatrixLevelCallbackRecord::UpdateFollowing()
{
    const bool follow = SaysFollowTheMaps(TimeBaseOf(GetInputValue()));
    // Held values re-enter ControlPointValueUpdated, and so this method, while the subscription is
    // still being made. With the flag already set, the nested call ends here instead of
    // subscribing again, and its value is accepted.
    if (follow == mFollowsMaps)
        return;
    // First: the gateway hands held values over inside the subscription.
    mFollowsMaps = follow;
    const ListAddressSet motion = RowMotionAddresses(RowOf(GetAddress()));
    if (follow)
    {
        if (GetGateway().AddMixerSubscription(motion, this).IsError())
            mFollowsMaps = false; // tried again at the next input
        return;
    }
    (void)GetGateway().RemoveMixerSubscription(motion, this);
    // Without this, a later return to the maps could play at the old position until a new one
    // arrives.
    ResetRowInputs();
}

bool MatrixLevelCallbackRecord::StoreRowInput(const ControlPointAddress& address, const ControlPointValue& value)
{
    const int16_t row = RowOf(GetAddress());
    if (address == ActiveAddress(kLevel, row))
    {
        const float decibels = value.GetFloat(1.0f);
        // The row's level is kept as a linear factor: -6 dB gives about 0.5, and -90 dB or less
        // gives exactly 0, which silences the maps.
        mLevelGain = decibels <= kMinimumDecibels ? 0.0f : std::pow(10.0f, decibels / 20.0f);
    }
    else if (address == ActiveAddress(kCrossfade, row))
    {
        mCrossfade = value.GetFloat(0.0f);
    }
    else if (address == ActiveAddress(kSpread, row))
    {
        mSpread = value.GetFloat(0.0f);
    }
    else if (address == PositionAddress(row))
    {
        // Anything but a point counts as no position, and MapLevelDecibels then answers -90 dB.
        mPosition = value.GetType() == CPV_TYPE_POINT ? value.GetPoint() : Point{kUnsetCoordinate, kUnsetCoordinate};
    }
    else
    {
        // The map indices also begin with MatrixRow and end up here. They have already asked for
        // their own reschedule.
        return false;
    }
    return true;
}

float MatrixLevelCallbackRecord::MapLevel(ProxyTessaronWatcherHolder& map, int32_t& triset)
{
    // An attached map that is still loading contributes silence rather than holding up the other
    // map.
    if (!map.IsLoaded())
        return 0.0f;
    const ControlPointAddress& address = GetAddress();
    return map.GetOutputLevel(mPosition, mSpread, address[1], address[3], address[4], triset);
}

float MatrixLevelCallbackRecord::MapLevelDecibels()
{
    // Without a position no map is asked at all.
    if (!HasPosition())
        return kMinimumDecibels;
    const bool hasA = mMapA.GetWatcher() != nullptr;
    const bool hasB = mMapB.GetWatcher() != nullptr;
    float level = 0.0f;
    // The crossfade counts only when both maps are attached. A single map plays at its full level,
    // whatever the crossfade says.
    if (hasA && hasB)
    {
        // At either end of the crossfade one weight is zero, so that map is not asked.
        const float levelA = mCrossfade < 1.0f ? MapLevel(mMapA, mTrisetA) : 0.0f;
        const float levelB = mCrossfade > -1.0f ? MapLevel(mMapB, mTrisetB) : 0.0f;
        // With a crossfade of 0.5, map B weighs 0.75 and map A 0.25: levels of 0.8 and 0.4 blend
        // to 0.7. A row gain of 0.5 makes that 0.35, or about -9.1 dB.
        level = (0.5f + 0.5f * mCrossfade) * levelB + (0.5f - 0.5f * mCrossfade) * levelA;
    }
    else if (hasA)
    {
        level = MapLevel(mMapA, mTrisetA);
    }
    else if (hasB)
    {
        level = MapLevel(mMapB, mTrisetB);
    }
    if (!(level > 0.0f))
        return kMinimumDecibels;
    return Decibels(level * mLevelGain);
}

void MatrixLevelCallbackRecord::CalculateValue(ControlPointValue& value)
{
    const TrajectoryPlaybackTimeBase* timeBase = TimeBaseOf(GetInputValue());
    // A plain level or a fade is left to the base class.
    if (!timeBase)
    {
        FadingDecibelValueCallbackRecord::CalculateValue(value);
        return;
    }
    if (timeBase->odB > TrajectoryPlaybackTimeBase::kNoLevelDecibels)
    {
        value.SetFloat(timeBase->odB);
        return;
    }

    float level = MapLevelDecibels();
    if (HasLevelSegment(*timeBase))
    {
        // A stored -1130 means a start level of -10 dB. An infinite or NaN result is replaced by
        // the minimum, so that it cannot spread into the blend.
        float start = timeBase->odB + kStartLevelOffset;
        if (!std::isfinite(start))
            start = kMinimumDecibels;
        const int64_t now = GetNow();
        const int64_t from = timeBase->segmentStartTime;
        const int64_t to = timeBase->segmentEndTime;
        if (now <= from)
        {
            level = start;
        }
        else if (now < to)
        {
            // The division cannot be by zero, since from < now < to holds here. A quarter of the
            // way from -10 dB to a map level of -4 dB gives -8.5 dB.
            const double fraction = (static_cast<double>(now) - static_cast<double>(from)) /
                                    (static_cast<double>(to) - static_cast<double>(from));
            level = static_cast<float>((1.0 - fraction) * start + fraction * level);
        }
    }
    value.SetFloat(level);
}

bool MatrixLevelCallbackRecord::IsTimeDependent(int64_t now) const
{
    const TrajectoryPlaybackTimeBase* timeBase = TimeBaseOf(GetInputValue());
    // A time base that carries its own level also goes to the base, which finds no list and
    // answers false.
    if (!SaysFollowTheMaps(timeBase))
        return FadingDecibelValueCallbackRecord::IsTimeDependent(now);
    // After the segment the level changes only through inputs or the maps, and these ask for a
    // recalculation themselves, so the clock is not needed.
    return HasLevelSegment(*timeBase) && now < timeBase->segmentEndTime;
}

} // namespace zentcommon
