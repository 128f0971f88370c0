/*
 * Adds what a trajectory contributes at the row's current position to the row's own parameter
 * value. Input points are cached as they report, and the row's ID also picks the trajectory that
 * the holder watches. A changed input asks for a reschedule, while changed trajectory data
 * recalculates through TrajectoryChanged; both work from the same cached values.
 */
#include "zentcommon/synthesis/records/EffectiveTrajectoryParameterCallbackRecord.h"

#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"

#include <algorithm>

namespace zentcommon
{

namespace
{

struct ParameterRange
{
    int16_t keyword;
    float minimum;
    float maximum;
};

// A sum outside its range is cut to the nearer limit: a Level of 15 with a contribution of 10
// gives 20, not 25.
constexpr ParameterRange kParameterRanges[] = {
    {KeywordToken("Level"), -90.0f, 20.0f},
    {KeywordToken("Crossfade"), -1.0f, 1.0f},
    {KeywordToken("Spread"), 0.0f, 1.0f},
};

/// `value` within the parameter's range; unchanged for a parameter without one.
float Limit(int16_t parameter, float value)
{
    for (const ParameterRange& range : kParameterRanges)
    {
        if (range.keyword == parameter)
            return std::clamp(value, range.minimum, range.maximum);
    }
    return value;
}

} // namespace

EffectiveTrajectoryParameterCallbackRecord::EffectiveTrajectoryParameterCallbackRecord(
    IAutomationUpdateGateway* automationGateway, SharedWatcherTable* trajectoryWatchers)
    : mTrajectory(automationGateway, trajectoryWatchers, this)
{
}

void EffectiveTrajectoryParameterCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                               const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    // The record's own address has Active as its third token, so the parameter stands at index 3
    // and the row at index 4. In the input addresses the parameter stands at index 2, which is
    // where ControlPointValueUpdated looks.
    mParameter = address[3];
    mRow = address[4];
    const ListAddressSet inputs{TrajectoryAddress({KeywordToken("TimeCode"), KeywordToken("Enable")}, mRow),
                                TrajectoryAddress({KeywordToken("ID")}, mRow),
                                TrajectoryAddress({KeywordToken("Position")}, mRow),
                                TrajectoryAddress({mParameter}, mRow)};
    (void)GetGateway().AddMixerSubscription(inputs, this);
}

void EffectiveTrajectoryParameterCallbackRecord::TeardownCallback()
{
    // The holder is a member and outlasts a set-up, so its index has to be dropped here; otherwise
    // it would keep the old row's trajectory after the row itself is forgotten.
    mTrajectory.SetTrajectoryIndex(-1);
    mParameter = 0;
    mRow = -1;
    mTimeCodeEnabled = false;
    mBaseValue.Clear();
    mTrajectoryPosition.Clear();
    SyntheticCallbackRecord::TeardownCallback();
}

void EffectiveTrajectoryParameterCallbackRecord::TrajectoryChanged()
{
    RecalculateHoldingReference();
}

void EffectiveTrajectoryParameterCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                          const ControlPointValue& value)
{
    const int16_t kind = address[2];
    if (kind == mParameter)
        mBaseValue = value;
    else if (kind == KeywordToken("TimeCode"))
        mTimeCodeEnabled = value.GetBool();
    else if (kind == KeywordToken("Position"))
        mTrajectoryPosition = value;
    else if (kind == KeywordToken("ID"))
        mTrajectory.SetTrajectoryIndex(value.GetInt32(0));
    RequestReschedule();
}

void EffectiveTrajectoryParameterCallbackRecord::CalculateValue(ControlPointValue& value)
{
    // A position of another type, such as the cleared one after teardown, skips the lookup, and
    // the row's own value passes through below.
    if (mTrajectoryPosition.GetType() == CPV_TYPE_INT64)
    {
        const TrajectoryClock clock = TrajectoryClockFor(mTimeCodeEnabled);
        float contribution = 0.0f;
        // The end time is taken on the same clock as the position, since the two are used together
        // in one lookup. A failed lookup falls through to the row's own value.
        if (mTrajectory
                .GetParameterAtTime(clock, mParameter, static_cast<uint64_t>(mTrajectoryPosition.GetInt64()),
                                    mTrajectory.GetEndTime(clock), contribution)
                .IsSuccess())
        {
            // When the row holds no float there is nothing to add to, so the contribution is
            // published alone and without the limit.
            if (mBaseValue.GetType() == CPV_TYPE_FLOAT)
                value.SetFloat(Limit(mParameter, mBaseValue.GetFloat() + contribution));
            else
                value.SetFloat(contribution);
            return;
        }
    }
    value = mBaseValue;
}

} // namespace zentcommon
