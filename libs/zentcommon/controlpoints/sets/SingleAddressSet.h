#pragma once

#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"

/// Sets of exactly one address, for the commonest request: one control point with one value. Built on the stack,
/// they need no heap; their cursors come from process-wide pools. The "csi6" form is the address-list form with the
/// count 1.
namespace zentcommon
{

/// One address held elsewhere, which must outlive the set and stay unchanged. It can be sent but not restored.
class SingleReferenceAddressSet : public IControlPointAddressSet
{
public:
    explicit SingleReferenceAddressSet(const ControlPointAddress& address) : mAddress(&address) {}

    uint32_t GetSize() const override { return 1; }
    const char* GetClassName() const override { return "SingleReferenceAddressSet"; }
    uint32_t HashCode() const override { return TypeCode() + mAddress->HashCode(); }
    ControlPointAddress GetFirstAddress() const override { return *mAddress; }
    ControlPointAddress GetLastAddress() const override { return *mAddress; }
    AddressSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("csi6"); }
    uint32_t FlattenedSize() const override { return AddressListFlattenedSize(*this); }
    void Flatten(ByteWriter& out) const override { FlattenAddressList(*this, out); }

    /// "Unimplemented": the address belongs to someone else.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

protected:
    SingleReferenceAddressSet(const SingleReferenceAddressSet&) = default;
    SingleReferenceAddressSet& operator=(const SingleReferenceAddressSet&) = default;

    const ControlPointAddress* mAddress;
};

/// One address held by value; the all-zero address when new.
class SingleAddressSet : public SingleReferenceAddressSet
{
public:
    SingleAddressSet() : SingleReferenceAddressSet(mOwnAddress) {}
    explicit SingleAddressSet(const ControlPointAddress& address)
        : SingleReferenceAddressSet(mOwnAddress), mOwnAddress(address)
    {
    }
    SingleAddressSet(const SingleAddressSet& other) : SingleAddressSet(other.mOwnAddress) {}
    SingleAddressSet& operator=(const SingleAddressSet& other)
    {
        mOwnAddress = other.mOwnAddress;
        return *this;
    }

    const char* GetClassName() const override { return "SingleAddressSet"; }

    const ControlPointAddress& GetAddress() const { return mOwnAddress; }
    void SetAddress(const ControlPointAddress& address) { mOwnAddress = address; }

    /// The first address of an address list; the all-zero address for bytes that hold none. Always succeeds.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

private:
    ControlPointAddress mOwnAddress;
};

/// Delivers its one address once.
class SingleAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
    AddressSetIterator Clone() const override;
    const ControlPointAddress* GetNextAddress() override { return std::exchange(mNext, nullptr); }

    /// Null once delivered, and while idle in its pool.
    const ControlPointAddress* mNext = nullptr;
};

} // namespace zentcommon
