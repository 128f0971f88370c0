#pragma once

#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// Another point seen through a normaliser of its value category: ASCII A is the display text of point A, Normalized
/// A its fader position from 0 to 1. Writes travel the other way: the text or position is turned back into a value
/// of A and written to A. A category without a normaliser passes values unchanged in both directions.
///
/// Records come from pools of their own and live on the dispatch thread.
namespace zentcommon
{

class WrapperCallbackRecord : public SyntheticCallbackRecord
{
public:
    /// Follows the address without its first token.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;

    /// A value of the accepted type is written to the wrapped point; every write is consumed.
    bool HandleSetValueRequest(const ControlPointValue& value) override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    const ControlPointAddress& GetInputAddress() const { return mInputAddress; }
    const NormalizerRef& GetNormalizer() const { return mNormalizer; }

protected:
    virtual NormalizerRef FindNormalizer(int32_t valueCategory) const = 0;
    virtual uint8_t GetAcceptedWriteType() const = 0;

private:
    ControlPointAddress mInputAddress;
    ControlPointValue mInputValue;
    NormalizerRef mNormalizer;
};

/// ASCII A: the display text of A; a string written is parsed into a value of A.
class StringWrapperCallbackRecord : public WrapperCallbackRecord
{
public:
    static constexpr uint32_t kIdleRecordsKept = 100;
    static ObjectPool<StringWrapperCallbackRecord>& GetPool();

protected:
    NormalizerRef FindNormalizer(int32_t valueCategory) const override;
    uint8_t GetAcceptedWriteType() const override { return CPV_TYPE_STRING; }
};

/// Normalized A: the fader position of A; a float written is turned into a value of A.
class NormalizedWrapperCallbackRecord : public WrapperCallbackRecord
{
public:
    static constexpr uint32_t kIdleRecordsKept = 100;
    static ObjectPool<NormalizedWrapperCallbackRecord>& GetPool();

protected:
    NormalizerRef FindNormalizer(int32_t valueCategory) const override;
    uint8_t GetAcceptedWriteType() const override { return CPV_TYPE_FLOAT; }
};

} // namespace zentcommon
