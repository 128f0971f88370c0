#pragma once

#include "ostrum/containers/BitChord.h"
#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// What a channel really gets after masters, trims, groups and bypasses: its effective level, solo state and delay.
/// Each record subscribes to a fixed number of input points through its gateway and publishes once every input it
/// needs has reported since its address was last set; until then its value stays unset. A client's write of an
/// effective point is consumed without effect.
///
/// Records come from pools of their own and live on the dispatch thread.
namespace zentcommon
{

/// A synthetic record with N inputs. An input whose address is all zeros is not used. Input addresses change only
/// through SetInputAddress, which makes the input needed and not yet had, so that the record waits for it again.
template <uint32_t N, typename Tag>
// NOLINTNEXTLINE(bugprone-reserved-identifier): "__i0" is the compiler's own index in the copy of an array member
class DerivedFromInputsCallbackRecord : public SyntheticCallbackRecord
{
public:
    using InputBits = BitChord<N, Tag>;

    /// The inputs are forgotten; the gateway's unregistration has dropped their subscriptions.
    void TeardownCallback() override;

    /// Consumed without effect.
    bool HandleSetValueRequest(const ControlPointValue& /*value*/) override { return false; }

    /// Every needed input has had a value.
    bool IsValueCalculable() const override;

    /// Stores the value in every input with this address.
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    const ControlPointAddress& GetInputAddress(uint32_t index) const { return mInputAddresses[index]; }
    const ControlPointValue& GetInputValue(uint32_t index) const { return mInputValues[index]; }
    bool IsInputNeeded(uint32_t index) const { return mNeeded.IsBitSet(index); }

protected:
    static bool IsUsed(const ControlPointAddress& address) { return address[0] != 0; }

    /// Leaves the old address and subscribes to the new one, in one request batch; the same address changes nothing.
    /// A failed subscription leaves the input needed, so the record publishes nothing more.
    void SetInputAddress(uint32_t index, const ControlPointAddress& address);

    /// Called after input `index` took `value`; it may set other inputs' addresses.
    virtual void InputValueChanged(uint32_t /*index*/, const ControlPointValue& /*value*/) {}

private:
    ControlPointAddress mInputAddresses[N];
    ControlPointValue mInputValues[N];
    InputBits mHave;
    InputBits mNeeded;
};

struct ESoloCPs;
struct EDelayCPs;
struct ELevelCPs;

/// X Effective Solo n: audible under solo, that is false exactly when Master X Solo is on and the channel is not
/// soloed itself.
class EffectiveSoloCallbackRecord : public DerivedFromInputsCallbackRecord<2, ESoloCPs>
{
public:
    static constexpr uint32_t kIdleRecordsKept = 500;
    static ObjectPool<EffectiveSoloCallbackRecord>& GetPool();

    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void CalculateValue(ControlPointValue& value) override;
};

/// X Effective Delay n, int64 nanoseconds: 0 while the delay is bypassed; else the delay plus its trim, kept within 0
/// and the longest delay of the channel, unless the trim is bypassed, when the delay passes as it is.
class EffectiveDelayCallbackRecord : public DerivedFromInputsCallbackRecord<4, EDelayCPs>
{
public:
    static constexpr uint32_t kIdleRecordsKept = 500;
    static ObjectPool<EffectiveDelayCallbackRecord>& GetPool();

    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    void CalculateValue(ControlPointValue& value) override;

    int64_t GetMaximumDelay() const { return mMaximumDelay; }

private:
    int64_t mMaximumDelay = 0;
};

/// The effective level in dB of the whole system (System Effective Level), of a group (VGroup Effective Level g), of
/// a channel (Input, Output, Aux or Listen Effective Level n) or the group trim of a crosspoint (MatrixRow Output
/// Effective Trim r o). A channel's level adds its trim, the levels of the one or two groups it is assigned to, and
/// for outputs the system's level while the output is enabled for it; it follows the group assignments as they change.
/// A muted system or group, and a channel or group that is silent under solo, gives -90. The channel's own mute is
/// not counted. Levels stay within -90 and +10 dB (+20 dB for a crosspoint's trim).
class EffectiveLevelCallbackRecord : public DerivedFromInputsCallbackRecord<10, ELevelCPs>
{
public:
    static constexpr uint32_t kIdleRecordsKept = 1000;
    static ObjectPool<EffectiveLevelCallbackRecord>& GetPool();

    enum class Mode : int32_t
    {
        System = 0,
        Group = 1,
        Channel = 2,
        CrosspointTrim = 3,
        NotSetUp = 4,
    };

    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    void CalculateValue(ControlPointValue& value) override;

    Mode GetMode() const { return mMode; }

private:
    void InputValueChanged(uint32_t index, const ControlPointValue& value) override;

    float SystemOrGroupLevel() const;
    float ChannelLevel() const;
    float CrosspointTrim() const;

    /// A float input in dB, -90 when it holds none.
    float Term(uint32_t index) const;
    /// The group number that input 1 or 2 assigns, -1 for none.
    int32_t GroupOf(uint32_t index) const { return GetInputValue(index).GetInt32(-1); }

    Mode mMode = Mode::NotSetUp;
};

} // namespace zentcommon
