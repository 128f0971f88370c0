#pragma once

#include "FakeControlPointProcessor.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/CallbackRecord.h"
#include "zentcommon/synthesis/CallbackRecordFactory.h"

#include <new>

/// Synthetic records of the tests' own, made by a gateway that is given TestRecordMaker.
namespace zentcommon::testing
{

/// The sum of two mutes' values.
inline ControlPointAddress SumAddress()
{
    return ControlPointAddress{KeywordToken("Input"), KeywordToken("Name"), 1};
}

/// A value that glides linearly to the written target over one second of processor time.
inline ControlPointAddress GlideAddress()
{
    return ControlPointAddress{KeywordToken("Input"), KeywordToken("Name"), 2};
}

inline constexpr int64_t kGlideNanos = 1000000000;

/// Adds the int32 values of MuteOf(10) and MuteOf(11) once both are known.
class SumRecord : public SyntheticCallbackRecord
{
public:
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override
    {
        SyntheticCallbackRecord::SetupCallback(gateway, address);
        if (gateway)
            (void)gateway->AddMixerSubscription(ListAddressSet{MuteOf(10), MuteOf(11)}, this);
    }

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
    {
        (address == MuteOf(10) ? mFirst : mSecond) = value;
        RequestReschedule();
    }

    void CalculateValue(ControlPointValue& value) override
    {
        ++numCalculations;
        if (mFirst.GetType() == CPV_TYPE_INT32 && mSecond.GetType() == CPV_TYPE_INT32)
            value.SetInt32(mFirst.GetInt32() + mSecond.GetInt32());
    }

    /// Writes are consumed: the sum cannot be set.
    bool HandleSetValueRequest(const ControlPointValue&) override { return false; }

    inline static int numCalculations = 0;

private:
    ControlPointValue mFirst;
    ControlPointValue mSecond;
};

/// Glides from its last value to a written target, starting at the processor time of the write.
class GlideRecord : public TimeBasedSyntheticCallbackRecord
{
public:
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override
    {
        TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
        RecalculateValue();
    }

    bool HandleSetValueRequest(const ControlPointValue& value) override
    {
        mFrom = mTarget;
        mTarget = value.GetFloat();
        mStart = GetGateway().GetCurrentSystemTime();
        RecalculateValue();
        return false;
    }

    bool IsTimeDependent(int64_t now) const override { return mStart != 0 && (now == 0 || now < mStart + kGlideNanos); }

    void CalculateValue(ControlPointValue& value) override
    {
        lastNow = GetNow();
        const int64_t elapsed = GetNow() - mStart;
        if (mStart == 0 || elapsed >= kGlideNanos || GetNow() == 0)
            value.SetFloat(mTarget);
        else
            value.SetFloat(mFrom + (mTarget - mFrom) * static_cast<float>(elapsed) / static_cast<float>(kGlideNanos));
    }

    int64_t lastNow = 0;

private:
    float mFrom = 0;
    float mTarget = 0;
    int64_t mStart = 0;
};

inline CallbackRecordRef TestRecordMaker(const ControlPointAddress& address,
                                         BasicControlPointValueUpdateGateway* gateway,
                                         IAutomationUpdateGateway* automationGateway, bool allowSynthetic)
{
    // System TimeBase comes straight from the test processor, so that a test sets the clock by hand.
    if (address == GetSystemTimeBaseAddress())
        return GetCallbackRecordFromPool(address, gateway, automationGateway, false);
    SyntheticCallbackRecord* record = nullptr;
    if (allowSynthetic && address == SumAddress())
        record = new (std::nothrow) SumRecord;
    else if (allowSynthetic && address == GlideAddress())
        record = new (std::nothrow) GlideRecord;
    if (!record)
        return GetCallbackRecordFromPool(address, gateway, automationGateway, allowSynthetic);
    CallbackRecordRef ref(record);
    record->SetupCallback(gateway, address);
    return ref;
}

} // namespace zentcommon::testing
