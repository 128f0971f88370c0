#pragma once

#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// The fadable points. For each such point X the processor publishes TimeBase X, which says how X moves: a plain value
/// (X is that value) or a list of time-stamped values (a fade). These records turn TimeBase X into X at the processor's
/// current time, so that a client sees a fade as a stream of values without the processor sending each step. They
/// follow the clock only while a fade runs, and a client's write of X goes upstream as a write of TimeBase X.
///
/// Records come from pools of their own and live on the dispatch thread.
namespace zentcommon
{

/// Fades in the value's own units: half-way through a fade from 0 to 1 the value is 0.5.
class FadingValueCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
    static constexpr uint32_t kIdleRecordsKept = 250;
    static ObjectPool<FadingValueCallbackRecord>& GetPool();

    /// TimeBase followed by the first seven tokens of `address`.
    static ControlPointAddress InputAddressOf(const ControlPointAddress& address);

    /// Subscribes to TimeBase X.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;

    /// The written value becomes TimeBase X at once and is sent upstream as that; X itself is not sent.
    bool HandleSetValueRequest(const ControlPointValue& value) override;

    /// Only while `now` lies before the last entry of a fade.
    bool IsTimeDependent(int64_t now) const override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    /// The converter through which a fade moves, so that it is linear in that converter's positions; null for the
    /// value's own units. Shared, never counted.
    virtual const IControlPointValueNormalizer* GetInterpolationNormalizer() const { return nullptr; }

    const ControlPointAddress& GetInputAddress() const { return mInputAddress; }
    const ControlPointValue& GetInputValue() const { return mInputValue; }

private:
    ControlPointAddress mInputAddress;
    ControlPointValue mInputValue;
};

/// Fades a level in decibels through the -90 to +10 dB fader law, so that the fader moves evenly: half-way from
/// -90 dB to 0 dB is the level at the fader's mid-point, not -45 dB.
class FadingDecibelValueCallbackRecord : public FadingValueCallbackRecord
{
public:
    static ObjectPool<FadingDecibelValueCallbackRecord>& GetPool();

    const IControlPointValueNormalizer* GetInterpolationNormalizer() const override;
};

} // namespace zentcommon
