#pragma once

#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

/// Sets of one value that stands for every address it is paired with: its cursor delivers the same value at every
/// call, without end. The "cvi4" form is the reported size (uint32), then the value's own form. Built on the stack,
/// a set needs no heap; its cursors come from a process-wide pool.
namespace zentcommon
{

/// One value held elsewhere, which must outlive the set, and the number of values that the set reports.
class SingleReferenceValueSet : public IControlPointValueSet
{
public:
    explicit SingleReferenceValueSet(const ControlPointValue& value) : mValue(&value) {}

    status_t GetSize(uint32_t& size) const override
    {
        size = mReportedSize;
        return kSuccess;
    }
    const char* GetClassName() const override { return "SingleReferenceValueSet"; }
    uint32_t HashCode() const override { return TypeCode() + mValue->HashCode(); }
    String ToString() const override;
    ValueSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("cvi4"); }
    uint32_t FlattenedSize() const override { return 4 + mValue->FlattenedSize(); }
    void Flatten(ByteWriter& out) const override;

    /// "Unimplemented": the value belongs to someone else.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

    uint32_t GetReportedSize() const { return mReportedSize; }
    void SetReportedSize(uint32_t size) { mReportedSize = size; }

protected:
    SingleReferenceValueSet(const SingleReferenceValueSet&) = default;
    SingleReferenceValueSet& operator=(const SingleReferenceValueSet&) = default;

    const ControlPointValue* mValue;
    uint32_t mReportedSize = 1;
};

/// One value held by value; unset, reporting 1 value, when new. Assignment copies the value and the reported size,
/// so a set that returns to its pool reports 1 again.
class SingleValueSet : public SingleReferenceValueSet
{
public:
    SingleValueSet() : SingleReferenceValueSet(mOwnValue) {}
    explicit SingleValueSet(const ControlPointValue& value) : SingleReferenceValueSet(mOwnValue), mOwnValue(value) {}
    SingleValueSet(const SingleValueSet& other) : SingleValueSet(other.mOwnValue)
    {
        mReportedSize = other.mReportedSize;
    }
    SingleValueSet& operator=(const SingleValueSet& other)
    {
        mOwnValue = other.mOwnValue;
        mReportedSize = other.mReportedSize;
        return *this;
    }

    const char* GetClassName() const override { return "SingleValueSet"; }

    const ControlPointValue& GetValue() const { return mOwnValue; }
    ControlPointValue& GetValue() { return mOwnValue; }

    /// Fewer than 4 bytes: an unset value, the reported size kept, success. Otherwise the reported size, then the
    /// value, whose reader's status is answered (the size is already taken then).
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
    [[nodiscard]] status_t UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context) override;

private:
    ControlPointValue mOwnValue;
};

/// Delivers the set's value at every call.
class SingleValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
    ValueSetIterator Clone() const override;
    const ControlPointValue* GetNextValue() override { return mValue; }

    /// Null while idle in its pool.
    const ControlPointValue* mValue = nullptr;
};

} // namespace zentcommon
