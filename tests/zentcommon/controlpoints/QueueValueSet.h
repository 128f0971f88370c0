/*
 * Keeps values in a queue that tests can reach directly and hands them out through the value set
 * interface. A test fills the queue, optionally switches the size or the cursor into failure, and
 * then passes the set to the code under test. Iteration reads the live queue by index through a
 * private cursor, while the flattened form is left to the value list functions, which receive the
 * set itself.
 */
#pragma once

#include "ostrum/containers/Queue.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/ValueList.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

#include <initializer_list>
#include <new>

namespace zentcommon
{

/// A value set over a queue, whose size and cursor can be made to fail, for the code that walks value sets.
class QueueValueSet : public IControlPointValueSet
{
public:
    QueueValueSet() = default;
    QueueValueSet(std::initializer_list<ControlPointValue> values)
    {
        for (const ControlPointValue& value : values)
            (void)mValues.Append(value);
    }

    Queue<ControlPointValue> mValues;
    bool mHasSize = true;
    bool mHasCursor = true;
    uint32_t mReportedSizeExtra = 0;

    status_t GetSize(uint32_t& size) const override
    {
        // The size is written even when the call then returns kError, so a caller has to check the
        // status.
        size = mValues.GetNumItems() + mReportedSizeExtra;
        return mHasSize ? kSuccess : kError;
    }
    const char* GetClassName() const override { return "QueueValueSet"; }
    String ToString() const override { return String("queue"); }
    ValueSetIterator CreateIteratorImplementation() const override
    {
        return mHasCursor ? ValueSetIterator(new (std::nothrow) Cursor(mValues)) : ValueSetIterator();
    }

    uint32_t TypeCode() const override { return FourCC("cvi1"); }
    uint32_t FlattenedSize() const override { return ValueListFlattenedSize(*this); }
    void Flatten(ByteWriter& out) const override { (void)FlattenValueList(*this, out); }
    status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override
    {
        // Clearing first makes this a replacement, not an append. If parsing then fails, the
        // previous values are already gone.
        mValues.Clear();
        return UnflattenValueList(mValues, bytes, numBytes);
    }

private:
    class Cursor : public IControlPointValueSetIteratorImplementation
    {
    public:
        explicit Cursor(const Queue<ControlPointValue>& values) : mValues(values) {}
        Ref<IControlPointValueSetIteratorImplementation> Clone() const override
        {
            // Copying the cursor takes mNext along, so the clone continues from the same position.
            return Ref<IControlPointValueSetIteratorImplementation>(new (std::nothrow) Cursor(*this));
        }
        const ControlPointValue* GetNextValue() override { return mValues.GetItemPointer(mNext++); }

    private:
        // Refers to the set's own queue, so the set must outlive its cursors.
        const Queue<ControlPointValue>& mValues;
        uint32_t mNext = 0;
    };
};

} // namespace zentcommon
