#pragma once

#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

/// Sets that deliver what another set holds, filtered or changed on the way: the filter address set ("csi7"), the
/// filter value set ("cvi5") and the negate value set ("cvi6"). The filter sets travel as the plain list of what
/// they deliver and come back as that list without filters; received archives are where all three arise, since no
/// filter travels. Sets and cursors come from process-wide pools; a cursor needs its set and the set's sources to
/// stay alive and unchanged.
namespace zentcommon
{

/// Decides which addresses pass a filter set.
class IControlPointAddressFilter : public RefCountable
{
public:
    virtual bool MatchesAddress(const ControlPointAddress& address) const = 0;
};

/// May replace each value that a filter value set delivers.
class IControlPointValueFilter : public RefCountable
{
public:
    /// The value to deliver for the pair, `value` changed or not; null ends the iteration. `value` is the cursor's
    /// copy of the source value (unset when there is none).
    virtual const ControlPointValue* FilterValue(const ControlPointAddress& address,
                                                 ControlPointValue& value) const = 0;
};

/// The addresses of a source set that a filter accepts, in the source's order; all of them without a filter. The
/// count of accepted addresses is taken once and kept until the content changes, so even reading the set writes to
/// it until its size is known.
class FilterAddressSet : public IControlPointAddressSet
{
public:
    FilterAddressSet() = default;
    FilterAddressSet(const FilterAddressSet& other) : IControlPointAddressSet() { *this = other; }
    FilterAddressSet& operator=(const FilterAddressSet& other);

    /// Filters `source` (may be null) by `filter` (null lets everything pass).
    void SetSource(const ConstRef<IControlPointAddressSet>& source, const ConstRef<IControlPointAddressFilter>& filter);
    const ConstRef<IControlPointAddressSet>& GetSource() const { return mSource; }

    /// The number of accepted addresses, counted on first use.
    uint32_t GetSize() const override;

    /// Without a filter the source's true size, so that the iteration limit judges the source.
    uint64_t GetNumAddressesToIterate() const override;

    const char* GetClassName() const override { return "FilterAddressSet"; }
    uint32_t HashCode() const override;
    ControlPointAddress GetFirstAddress() const override;
    ControlPointAddress GetLastAddress() const override;
    AddressSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("csi7"); }
    uint32_t FlattenedSize() const override { return AddressListFlattenedSize(*this); }
    void Flatten(ByteWriter& out) const override { FlattenAddressList(*this, out); }

    /// An address list becomes the source, without a filter. Its reader's failure leaves the set unchanged.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

private:
    ConstRef<IControlPointAddressSet> mSource;
    ConstRef<IControlPointAddressFilter> mFilter;
    static constexpr int64_t kUncounted = -1;
    mutable int64_t mCount = 0;
};

class FilterAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
    AddressSetIterator Clone() const override;
    const ControlPointAddress* GetNextAddress() override;

    AddressSetIterator mInner;
    ConstRef<IControlPointAddressFilter> mFilter;
};

/// The values of a source set, each replaced by its negation: numbers and points change sign, other values pass.
class NegateValueSet : public IControlPointValueSet
{
public:
    NegateValueSet() = default;
    NegateValueSet(const NegateValueSet& other) : IControlPointValueSet(), mSource(other.mSource) {}
    NegateValueSet& operator=(const NegateValueSet& other)
    {
        mSource = other.mSource;
        return *this;
    }

    void SetSource(const ConstRef<IControlPointValueSet>& source) { mSource = source; }
    const ConstRef<IControlPointValueSet>& GetSource() const { return mSource; }

    /// The source's answer; 0 without a source.
    status_t GetSize(uint32_t& size) const override;
    const char* GetClassName() const override { return "NegateValueSet"; }
    uint32_t HashCode() const override;

    /// "NegateValueSet: -{...}".
    String ToString() const override;
    ValueSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("cvi6"); }

    /// Nothing without a source, else the source's wire type code and its form.
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;

    /// No bytes drop the source. "Bad Data" for 1 to 3 bytes and "Type Mismatch" for a source that cannot be read,
    /// nesting too deep included; either way the set is unchanged.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
    [[nodiscard]] status_t UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context) override;

private:
    ConstRef<IControlPointValueSet> mSource;
};

/// Returns a pointer to its own copy of the last negated value, valid until its next call.
class NegateValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
    ValueSetIterator Clone() const override;
    const ControlPointValue* GetNextValue() override;

    ValueSetIterator mInner;
    ControlPointValue mCurrent;
};

/// The values of a value set paired with the addresses of an address set, keeping the pairs whose address the
/// address filter accepts and handing each kept value to the value filter, which may replace it. Without an address
/// set the values pass unchanged. Its size is counted anew at every call.
class FilterValueSet : public IControlPointValueSet
{
public:
    FilterValueSet() = default;
    FilterValueSet(const FilterValueSet& other) : IControlPointValueSet() { *this = other; }
    FilterValueSet& operator=(const FilterValueSet& other) = default;

    /// Any of them may be null.
    void SetSources(const ConstRef<IControlPointAddressSet>& addressSet,
                    const ConstRef<IControlPointValueSet>& valueSet,
                    const ConstRef<IControlPointAddressFilter>& addressFilter,
                    const ConstRef<IControlPointValueFilter>& valueFilter);
    const ConstRef<IControlPointValueSet>& GetValueSet() const { return mValueSet; }

    /// "Bad Object" with neither address set nor value set; "Out of Memory" when counting finds no cursor.
    status_t GetSize(uint32_t& size) const override;
    const char* GetClassName() const override { return "FilterValueSet"; }
    uint32_t HashCode() const override;

    /// "FilterValueSet: {...}" with the value set's text.
    String ToString() const override;
    ValueSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("cvi5"); }

    /// The list value set form of what it delivers: both parameters -1, then as many values as GetSize reports.
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;

    /// A list value set's form becomes the value set, without address set or filters. Its reader's failure leaves
    /// the set unchanged.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
    [[nodiscard]] status_t UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context) override;

private:
    ConstRef<IControlPointAddressSet> mAddressSet;
    ConstRef<IControlPointValueSet> mValueSet;
    ConstRef<IControlPointAddressFilter> mAddressFilter;
    ConstRef<IControlPointValueFilter> mValueFilter;
};

class FilterValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
    ValueSetIterator Clone() const override;
    const ControlPointValue* GetNextValue() override;

    AddressSetIterator mAddresses;
    ValueSetIterator mValues;
    ConstRef<IControlPointAddressFilter> mAddressFilter;
    ConstRef<IControlPointValueFilter> mValueFilter;
    ControlPointValue mCurrent;
};

} // namespace zentcommon
