#pragma once

#include "ostrum/base/ByteReader.h"
#include "ostrum/containers/Queue.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/ValueReadContext.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

#include <cstdint>

/// The general-purpose value set: an ordered list of values and two parameters that let a short list stand for a
/// longer or endless sequence. It is the payload of a list value, holds the defaults and limits of address
/// information, and is what every received "cvi1" archive becomes.
///
/// The loop index says where delivery goes on after the last value: 0 to n-1 is an index, n or more the last value, a
/// negative number counts from the end (-1 is the last value), and below -n delivery restarts at the first value. The
/// reported size is the number of values the set stands for; a negative one means the list's length. A cursor may
/// deliver more values than that only when the reported size is negative.
///
/// The "cvi1" form: loop index (int32), reported size (int32), then the value list of all stored values, whatever the
/// parameters say. Up to three values need no heap. No lock: one thread at a time, or shared read-only; a set must
/// outlive its cursors, which come from a process-wide pool and read the list's length at every step.
namespace zentcommon
{

class ListValueSet : public IControlPointValueSet
{
public:
    static constexpr int32_t kDefaultLoopIndex = -1;
    static constexpr int32_t kListLength = -1;

    ListValueSet() = default;
    explicit ListValueSet(const ControlPointValue& value) { (void)mValues.Append(value); }
    ListValueSet(const ListValueSet& other) : IControlPointValueSet() { *this = other; }

    /// Copies the values and both parameters. Values that cannot be copied for lack of memory stay as they were.
    ListValueSet& operator=(const ListValueSet& other);

    /// The stored values, for the owner to fill and read.
    Queue<ControlPointValue>& GetValues() { return mValues; }
    const Queue<ControlPointValue>& GetValues() const { return mValues; }

    int32_t GetLoopIndex() const { return mLoopIndex; }
    void SetLoopIndex(int32_t loopIndex) { mLoopIndex = loopIndex; }
    int32_t GetReportedSize() const { return mReportedSize; }
    void SetReportedSize(int32_t reportedSize) { mReportedSize = reportedSize; }

    /// The reported size, or the list's length when that is negative.
    status_t GetSize(uint32_t& size) const override;
    const char* GetClassName() const override { return "ListValueSet"; }
    uint32_t HashCode() const override;

    /// "ListValueSet(loop,size): [sub0={...} sub1={...}]".
    String ToString() const override;

    ValueSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("cvi1"); }
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;

    /// Fewer than 8 bytes: an empty list with both parameters -1, and success. Otherwise the parameters, then the
    /// value list, whose reader's status is answered (the parameters are taken even then).
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

    /// As above, within the limits of an outer read that has already taken its level.
    [[nodiscard]] status_t Unflatten(std::span<const uint8_t> bytes, ValueReadContext& context);
    [[nodiscard]] status_t UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context) override
    {
        return Unflatten(bytes, context);
    }

private:
    Queue<ControlPointValue> mValues;
    int32_t mLoopIndex = kDefaultLoopIndex;
    int32_t mReportedSize = kListLength;
};

/// Delivers the list, then goes on as the loop index says until `remaining` runs out.
class ListValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
    ValueSetIterator Clone() const override;
    const ControlPointValue* GetNextValue() override;

    /// Null while idle in its pool.
    const ListValueSet* mSet = nullptr;
    int32_t mPosition = -1;
    int32_t mLoopIndex = ListValueSet::kDefaultLoopIndex;
    /// Values still to deliver; negative means without end.
    int32_t mRemaining = 0;
};

} // namespace zentcommon
