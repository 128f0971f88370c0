/*
 * Calculates effective solo, delay and level points from several other control points. The
 * template keeps a fixed set of input slots with their addresses and values, plus one bit per slot
 * for needed and one for received. SetupCallback of each record fills the slots through
 * SetInputAddress, arriving values are stored by ControlPointValueUpdated, and CalculateValue is
 * requested once no needed input is missing. A value may itself change the set of inputs, as when
 * a level record learns which group it belongs to. The slot numbers are the contract between a
 * record's setup and its calculation and must be changed together.
 */
#include "zentcommon/synthesis/records/DerivedFromInputsCallbackRecords.h"

#include "ostrum/base/Immortal.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/normalizers/NormalizerLookup.h"

#include <algorithm>

namespace zentcommon
{

// --- the template ------------------------------------------------------------------------------------------------

template <uint32_t N, typename Tag>
void DerivedFromInputsCallbackRecord<N, Tag>::TeardownCallback()
{
    SyntheticCallbackRecord::TeardownCallback();
    for (uint32_t i = 0; i < N; ++i)
    {
        // SetInputAddress does nothing for an unchanged address, so an address left over here
        // would keep a reused record from subscribing to it again.
        mInputAddresses[i] = ControlPointAddress();
        mInputValues[i].Clear();
    }
    mHave = InputBits();
    mNeeded = InputBits();
}

template <uint32_t N, typename Tag>
bool DerivedFromInputsCallbackRecord<N, Tag>::IsValueCalculable() const
{
    for (uint32_t word = 0; word < InputBits::kNumWords; ++word)
    {
        // With needed bits 1011 and received bits 0011 the remainder is 1000, so input 3 is still
        // missing. Slots that are not needed do not matter.
        if ((mNeeded.GetWord(word) & ~mHave.GetWord(word)) != 0)
            return false;
    }
    return true;
}

template <uint32_t N, typename Tag>
void DerivedFromInputsCallbackRecord<N, Tag>::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                       const ControlPointValue& value)
{
    for (uint32_t i = 0; i < N; ++i)
    {
        // The loop goes on after a match because two slots can hold the same address, for example
        // when both group slots name the same group.
        if (mInputAddresses[i] != address)
            continue;
        mInputValues[i] = value;
        mHave.SetBit(i);
        // Runs before the check below because it may make another input needed. The result then
        // waits for that input instead of being calculated without it.
        InputValueChanged(i, value);
        if (IsValueCalculable())
            RequestReschedule();
    }
}

// Points a slot at another address and moves the subscription along. An unused address empties the
// slot, after which it no longer holds up the calculation.
template <uint32_t N, typename Tag>
void DerivedFromInputsCallbackRecord<N, Tag>::SetInputAddress(uint32_t index, const ControlPointAddress& address)
{
    // Keeps the value already received; going on would clear it and subscribe anew for nothing.
    if (mInputAddresses[index] == address)
        return;
    IControlPointValueUpdateGateway& gateway = GetGateway();
    // Removal and new subscription go into one batch, which has to be closed on the way out.
    gateway.BeginRequestBatch(nullptr);
    if (IsUsed(mInputAddresses[index]))
    {
        (void)gateway.RemoveMixerSubscription(SingleAddressSet(mInputAddresses[index]), this);
        mNeeded.ClearBit(index);
    }
    // Stored before subscribing, since ControlPointValueUpdated finds the slot by its address.
    mInputAddresses[index] = address;
    mInputValues[index].Clear();
    // Cleared before the subscription and not after it, or a value delivered inside the call would
    // count as missing.
    mHave.ClearBit(index);
    if (IsUsed(address))
    {
        // A held value is handed over inside the call, and may set the have bit already.
        (void)gateway.AddMixerSubscription(SingleAddressSet(address), this);
        mNeeded.SetBit(index);
    }
    gateway.EndRequestBatch(nullptr);
}

// The template's member functions are defined in this file only, so each combination of size and
// tag that is used elsewhere needs a line here, or it fails to link.
template class DerivedFromInputsCallbackRecord<2, ESoloCPs>;
template class DerivedFromInputsCallbackRecord<4, EDelayCPs>;
template class DerivedFromInputsCallbackRecord<10, ELevelCPs>;

namespace
{

// Levels at or below this count as silence.
constexpr float kFloorDecibels = -90.0f;
constexpr float kChannelCeilingDecibels = 10.0f;
constexpr float kCrosspointTrimCeilingDecibels = 20.0f;

/// A sum of levels in dB in which a silent term silences the whole.
float AddLevels(float a, float b)
{
    // Tested before adding: -90 and +10 stay at -90 and do not become an audible -80.
    return a <= kFloorDecibels || b <= kFloorDecibels ? kFloorDecibels : a + b;
}

float Limit(float level, float ceiling)
{
    // Keeps a level between silence and the ceiling: -100 becomes -90, and 14 under a ceiling of
    // 10 becomes 10.
    return level < kFloorDecibels ? kFloorDecibels : std::min(level, ceiling);
}

/// Opens a request batch of a gateway for its lifetime.
class RequestBatch
{
public:
    explicit RequestBatch(IControlPointValueUpdateGateway& gateway) : mGateway(gateway)
    {
        mGateway.BeginRequestBatch(nullptr);
    }
    ~RequestBatch() { mGateway.EndRequestBatch(nullptr); }
    // A copy would end the same batch a second time.
    RequestBatch(const RequestBatch&) = delete;
    RequestBatch& operator=(const RequestBatch&) = delete;

private:
    IControlPointValueUpdateGateway& mGateway;
};

} // namespace

// --- effective solo ----------------------------------------------------------------------------------------------

ObjectPool<EffectiveSoloCallbackRecord>& EffectiveSoloCallbackRecord::GetPool()
{
    static Immortal<ObjectPool<EffectiveSoloCallbackRecord>> pool(kIdleRecordsKept);
    return *pool;
}

void EffectiveSoloCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    // Holds both subscriptions together until the function returns; SetInputAddress opens its own
    // batch inside this one. The base setup comes first because it supplies the gateway.
    const RequestBatch batch(GetGateway());
    // For Output Effective Solo 3 the inputs are Master Output Solo and Output Solo 3.
    SetInputAddress(0, ControlPointAddress{KeywordToken("Master"), address[0], KeywordToken("Solo")});
    SetInputAddress(1, address.WithComponentRemoved(KeywordToken("Effective")));
}

void EffectiveSoloCallbackRecord::CalculateValue(ControlPointValue& value)
{
    const bool soloActive = GetInputValue(0).GetBool(false);
    const bool soloed = GetInputValue(1).GetBool(false);
    // False only when a solo is active and this point is not part of it; the other three
    // combinations give true.
    value.SetBool(!(soloActive && !soloed));
}

// --- effective delay ---------------------------------------------------------------------------------------------

ObjectPool<EffectiveDelayCallbackRecord>& EffectiveDelayCallbackRecord::GetPool()
{
    static Immortal<ObjectPool<EffectiveDelayCallbackRecord>> pool(kIdleRecordsKept);
    return *pool;
}

void EffectiveDelayCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                 const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    const ControlPointAddress delay = address.WithComponentRemoved(KeywordToken("Effective"));
    // The number of keywords is also the position behind the last one, so Trim and Bypass are
    // inserted there, ahead of the channel numbers.
    const auto delayKeywords = static_cast<unsigned>(delay.GetNumKeywords());
    const ControlPointAddress trim = delay.WithComponentInserted(delayKeywords, KeywordToken("Trim"));
    const auto trimKeywords = static_cast<unsigned>(trim.GetNumKeywords());

    // The longest delay is what the delay's fader law gives at the top of its travel.
    mMaximumDelay = 0;
    // Without address information or a normalizer the maximum stays 0, and CalculateValue then
    // limits every trimmed delay to 0.
    if (const ControlPointAddressInfo& info = GetControlPointAddressInfo(delay); info.NumTokens != 0)
    {
        if (const NormalizerRef normalizer = GetNormalizerForDataType(static_cast<uint32_t>(info.ValueCat)))
            mMaximumDelay = normalizer->DenormalizeValue(ControlPointValue(1.0f), 0).GetInt64(0);
    }

    const RequestBatch batch(GetGateway());
    SetInputAddress(0, delay);
    SetInputAddress(1, delay.WithComponentInserted(delayKeywords, KeywordToken("Bypass")));
    SetInputAddress(2, trim);
    SetInputAddress(3, trim.WithComponentInserted(trimKeywords, KeywordToken("Bypass")));
}

void EffectiveDelayCallbackRecord::TeardownCallback()
{
    DerivedFromInputsCallbackRecord::TeardownCallback();
    mMaximumDelay = 0;
}

void EffectiveDelayCallbackRecord::CalculateValue(ControlPointValue& value)
{
    // The delay's own bypass wins over everything, so the trim is not applied on its own.
    if (GetInputValue(1).GetBool(false))
    {
        value.SetInt64(0);
        return;
    }
    // With the trim bypassed this value is published as it is; the limits below belong to the
    // trimmed sum.
    int64_t delay = GetInputValue(0).GetInt64(0);
    if (!GetInputValue(3).GetBool(false))
    {
        // Both terms are processor values: saturate rather than wrap before the limits.
        const int64_t trim = GetInputValue(2).GetInt64(0);
        // The comparison moves the trim to the other side, where the subtraction cannot overflow,
        // and so detects the overflow before it happens.
        if (trim > 0 && delay > INT64_MAX - trim)
            delay = INT64_MAX;
        else if (trim < 0 && delay < INT64_MIN - trim)
            delay = INT64_MIN;
        else
            delay += trim;
        // A delay of 5 with a trim of -8 gives 0; 90 with 20 under a maximum of 100 gives 100.
        delay = delay < 0 ? 0 : std::min(delay, mMaximumDelay);
    }
    value.SetInt64(delay);
}

// --- effective level ---------------------------------------------------------------------------------------------

ObjectPool<EffectiveLevelCallbackRecord>& EffectiveLevelCallbackRecord::GetPool()
{
    static Immortal<ObjectPool<EffectiveLevelCallbackRecord>> pool(kIdleRecordsKept);
    return *pool;
}

void EffectiveLevelCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                 const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    const int16_t kind = address[0];
    // The mode chosen here decides both which slots are filled and which formula CalculateValue
    // uses.
    if (kind == KeywordToken("System"))
        mMode = Mode::System;
    else if (kind == KeywordToken("VGroup"))
        mMode = Mode::Group;
    else
        mMode = address[1] == KeywordToken("Effective") ? Mode::Channel : Mode::CrosspointTrim;

    // The point itself without Effective: System Level, VGroup Level g, X Level n, MatrixRow Output Trim r o.
    const ControlPointAddress own = address.WithComponentRemoved(KeywordToken("Effective"));
    const RequestBatch batch(GetGateway());
    // Slots mean the same in all modes: 0 the system level, 1 and 2 the group numbers, 3 and 4 the
    // levels of those groups, 5 the point's own level, 6 its trim, 7 mute, 8 the system enable and
    // 9 the effective solo. Slots that a mode leaves out are not waited for.
    switch (mMode)
    {
        case Mode::System:
        case Mode::Group:
        {
            const int16_t group = own[2];
            SetInputAddress(5, own);
            SetInputAddress(6, ControlPointAddress{kind, KeywordToken("Trim"), group});
            SetInputAddress(7, ControlPointAddress{kind, KeywordToken("Mute"), group});
            // SystemOrGroupLevel looks at the solo only in group mode, so the system does not ask
            // for one.
            if (mMode == Mode::Group)
                SetInputAddress(9, ControlPointAddress{kind, KeywordToken("Effective"), KeywordToken("Solo"), group});
            break;
        }
        case Mode::Channel:
        {
            const int16_t channel = own[2];
            // Only these kinds can be lowered or raised by the system level.
            const bool followsSystem =
                kind == KeywordToken("Output") || kind == KeywordToken("Aux") || kind == KeywordToken("Listen");
            if (followsSystem)
                SetInputAddress(
                    0, ControlPointAddress{KeywordToken("System"), KeywordToken("Effective"), KeywordToken("Level")});
            // Slots 3 and 4 are not set here; InputValueChanged fills them when the group numbers
            // arrive.
            SetInputAddress(1, ControlPointAddress{kind, KeywordToken("VGroup"), channel, 0});
            SetInputAddress(2, ControlPointAddress{kind, KeywordToken("VGroup"), channel, 1});
            SetInputAddress(5, own);
            SetInputAddress(6, ControlPointAddress{kind, KeywordToken("Trim"), channel});
            // Asked for under the same condition as slot 0, which lets ChannelLevel test slot 0
            // alone.
            if (followsSystem)
                SetInputAddress(8, ControlPointAddress{kind, KeywordToken("System"), KeywordToken("Enable"), channel});
            SetInputAddress(9, ControlPointAddress{kind, KeywordToken("Effective"), KeywordToken("Solo"), channel});
            break;
        }
        case Mode::CrosspointTrim:
        {
            // MatrixRow Output Trim r o gives MatrixRow Output VGroup r o 0 and … 1.
            for (int16_t slot = 0; slot < 2; ++slot)
                SetInputAddress(static_cast<uint32_t>(1 + slot),
                                ControlPointAddress{own[0], own[1], KeywordToken("VGroup"), own[3], own[4], slot});
            break;
        }
        case Mode::NotSetUp: break;
    }
}

void EffectiveLevelCallbackRecord::TeardownCallback()
{
    DerivedFromInputsCallbackRecord::TeardownCallback();
    mMode = Mode::NotSetUp;
}

// Follows a group number to that group's effective level: slot 1 feeds slot 3, and slot 2 feeds
// slot 4. It runs inside ControlPointValueUpdated, so the new level is already needed when that
// function checks for completeness.
void EffectiveLevelCallbackRecord::InputValueChanged(uint32_t index, const ControlPointValue& value)
{
    if (index != 1 && index != 2)
        return;
    // An unset or negative number means no group. The address then stays empty, and
    // SetInputAddress drops the level of the former group.
    const int32_t group = value.GetInt32(-1);
    ControlPointAddress groupLevel;
    if (group >= 0)
        groupLevel = ControlPointAddress{KeywordToken("VGroup"), KeywordToken("Effective"), KeywordToken("Level"),
                                         static_cast<int16_t>(group)};
    SetInputAddress(index + 2, groupLevel);
}

float EffectiveLevelCallbackRecord::Term(uint32_t index) const
{
    // A term without a float value counts as silence, which AddLevels carries through to the whole
    // sum.
    return GetInputValue(index).GetFloat(kFloorDecibels);
}

float EffectiveLevelCallbackRecord::SystemOrGroupLevel() const
{
    // The solo is tested first and the mute next; either one silences the level whatever the fader
    // and trim say.
    if (mMode == Mode::Group && !GetInputValue(9).GetBool(false))
        return kFloorDecibels;
    if (GetInputValue(7).GetBool(false))
        return kFloorDecibels;
    return Limit(AddLevels(Term(5), Term(6)), kChannelCeilingDecibels);
}

float EffectiveLevelCallbackRecord::ChannelLevel() const
{
    if (!GetInputValue(9).GetBool(false))
        return kFloorDecibels;
    float level = AddLevels(Term(5), Term(6));
    // The system level counts only when the channel has that input and its enable is on.
    if (IsInputNeeded(0) && GetInputValue(8).GetBool(false))
        level = AddLevels(level, Term(0));
    // A group that is not assigned must be skipped, since its unset level would read as silence.
    if (GroupOf(1) >= 0)
        level = AddLevels(level, Term(3));
    if (GroupOf(2) >= 0)
        level = AddLevels(level, Term(4));
    // Limited once at the end. Terms of 8, 6 and -10 give 4; limiting the first sum to 10 would
    // give 0.
    return Limit(level, kChannelCeilingDecibels);
}

float EffectiveLevelCallbackRecord::CrosspointTrim() const
{
    // Starts at 0 dB, so a crosspoint without groups is left unchanged. Groups at -5 and 12 give
    // 7.
    float level = 0.0f;
    if (GroupOf(1) >= 0)
        level = Term(3) <= kFloorDecibels ? kFloorDecibels : Term(3);
    if (GroupOf(2) >= 0)
        level = AddLevels(level, Term(4));
    return Limit(level, kCrosspointTrimCeilingDecibels);
}

void EffectiveLevelCallbackRecord::CalculateValue(ControlPointValue& value)
{
    switch (mMode)
    {
        case Mode::System:
        case Mode::Group: value.SetFloat(SystemOrGroupLevel()); return;
        case Mode::Channel: value.SetFloat(ChannelLevel()); return;
        case Mode::CrosspointTrim: value.SetFloat(CrosspointTrim()); return;
        // Leaves the value as it was passed in.
        case Mode::NotSetUp: return;
    }
}

} // namespace zentcommon
