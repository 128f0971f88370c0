#pragma once

#include "ostrum/containers/Queue.h"
#include "ostrum/text/String.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

/// Sets made of other sets, called subsets: the concatenation of an ordered queue of them. The merging and compacting
/// utilities build them when sets of different kinds must travel as one; a received "csi4" or "cvi3" archive
/// rebuilds every subset from its own type code, as the class that the factory makes for it.
///
/// The queue is the whole interface for content: users append, prepend, read and count subsets through it, and put
/// only references to existing sets in it. Up to three subsets need no heap. Sets and cursors come from process-wide
/// pools; a cursor holds one subset cursor at a time, never returns to an earlier subset, and needs its set to stay
/// alive and unchanged.
///
/// The form: one record per subset in queue order, nothing before, between or after them: uint32 L (the subset's
/// flattened size), uint32 the subset's type code, then its L bytes. No subsets, no bytes. A received form nests at
/// most ValueReadContext::kMaxNestingDepth levels, counted with every other nested reader of the same read.
namespace zentcommon
{

class MultiAddressSet : public IControlPointAddressSet
{
public:
    MultiAddressSet() = default;
    MultiAddressSet(const MultiAddressSet& other) : IControlPointAddressSet(), subsets(other.subsets) {}

    /// Shares the other's subsets; an empty queue gives its item array back.
    MultiAddressSet& operator=(const MultiAddressSet& other);

    /// The sum of the subsets' sizes, wrapping round at 32 bits.
    uint32_t GetSize() const override;

    /// The sum of the subsets' true sizes, saturating, so that no subset passes the iteration limit unseen.
    uint64_t GetNumAddressesToIterate() const override;

    void PrintToStream() const override;
    const char* GetClassName() const override { return "MultiAddressSet"; }
    uint32_t HashCode() const override;

    /// Of the first or last subset that holds an address; the all-zero address when none does.
    ControlPointAddress GetFirstAddress() const override;
    ControlPointAddress GetLastAddress() const override;
    AddressSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("csi4"); }
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;

    /// Replaces the subsets by those of the form. "Bad Data" for a record cut short, an unknown type code or nesting
    /// too deep, else a subset's own failure; the subsets read until then stay.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
    [[nodiscard]] status_t UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context) override;

    Queue<Ref<IControlPointAddressSet>> subsets;
};

class MultiAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
    AddressSetIterator Clone() const override;
    const ControlPointAddress* GetNextAddress() override;

    /// Null while idle in its pool.
    const MultiAddressSet* mSet = nullptr;
    uint32_t mNextSubset = 0;
    AddressSetIterator mCurrent;
};

/// Each subset contributes as many values as its own GetSize reports, so that a subset whose cursor runs on (a single
/// value, a looping list) still pairs the next subset's values with the right addresses.
class MultiValueSet : public IControlPointValueSet
{
public:
    MultiValueSet() = default;
    MultiValueSet(const MultiValueSet& other) : IControlPointValueSet(), subsets(other.subsets) {}
    MultiValueSet& operator=(const MultiValueSet& other);

    /// The sum of the subsets' sizes, wrapping round at 32 bits; the first failure met, asking from the last subset.
    status_t GetSize(uint32_t& size) const override;
    const char* GetClassName() const override { return "MultiValueSet"; }
    void PrintToStream() const override;
    uint32_t HashCode() const override;

    /// "MultiValueSet: [sub0={...} sub1={...}]".
    String ToString() const override;
    ValueSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("cvi3"); }
    uint32_t FlattenedSize() const override;

    /// A table value set's record carries "cvi1", as the list value set that the receiver builds from its form.
    void Flatten(ByteWriter& out) const override;

    /// As for the multi address set; a "cvi2" record gives "Bad Data", since no table value set is ever received.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
    [[nodiscard]] status_t UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context) override;

    Queue<Ref<IControlPointValueSet>> subsets;
};

class MultiValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
    ValueSetIterator Clone() const override;
    const ControlPointValue* GetNextValue() override;

    /// Null while idle in its pool.
    const MultiValueSet* mSet = nullptr;
    uint32_t mNextSubset = 0;
    /// The current subset's size; -1 when it gave none, which lets its cursor run to its end.
    int64_t mLimit = 0;
    uint32_t mTaken = 0;
    ValueSetIterator mCurrent;
};

} // namespace zentcommon
