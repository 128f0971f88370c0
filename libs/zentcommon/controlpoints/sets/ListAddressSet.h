#pragma once

#include "ostrum/containers/Queue.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"

#include <initializer_list>

/// An explicit, ordered list of addresses, duplicates allowed: the general-purpose address set, which senders fill one
/// address at a time and which every received "csi1" archive becomes. Its form is the address list. Up to three
/// addresses need no heap. A cursor reads the set at every step, so the set must stay alive and unchanged meanwhile.
namespace zentcommon
{

class ListAddressSet : public IControlPointAddressSet
{
public:
    ListAddressSet() = default;

    /// The addresses in order; those that cannot be stored for lack of memory are left out.
    ListAddressSet(std::initializer_list<ControlPointAddress> addresses);
    ListAddressSet(const ControlPointAddress* addresses, uint32_t count);
    ListAddressSet(const ListAddressSet& other) : IControlPointAddressSet() { *this = other; }

    /// Copies the other's addresses; they stay as they were when the copy cannot be made.
    ListAddressSet& operator=(const ListAddressSet& other)
    {
        mAddresses = other.mAddresses;
        return *this;
    }

    /// The addresses, for the owner to read and append to.
    Queue<ControlPointAddress>& GetAddresses() { return mAddresses; }
    const Queue<ControlPointAddress>& GetAddresses() const { return mAddresses; }

    uint32_t GetSize() const override { return mAddresses.GetNumItems(); }
    const char* GetClassName() const override { return "ListAddressSet"; }
    uint32_t HashCode() const override;
    ControlPointAddress GetFirstAddress() const override { return mAddresses.FirstOrDefault(); }
    ControlPointAddress GetLastAddress() const override { return mAddresses.LastOrDefault(); }
    AddressSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("csi1"); }
    uint32_t FlattenedSize() const override { return AddressListFlattenedSize(*this); }
    void Flatten(ByteWriter& out) const override { FlattenAddressList(*this, out); }

    /// Replaces the addresses by those of an address list; "Bad Data" leaves the list empty.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

private:
    Queue<ControlPointAddress> mAddresses;
};

/// Walks a list from its first address; null once past the end, and while idle in its pool.
class ListAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
    AddressSetIterator Clone() const override;
    const ControlPointAddress* GetNextAddress() override;

    const ListAddressSet* mSet = nullptr;
    uint32_t mNext = 0;
};

} // namespace zentcommon
