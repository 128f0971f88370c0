/*
 * Saves the table of addresses and range sets as two parallel fields, restores it from them and
 * checksums it. The n-th text belongs to the n-th address, so saving and reading both depend on
 * the two fields keeping step.
 */
#include "zentcommon/decks/AutoSelectState.h"

#include "ostrum/base/Assert.h"
#include "zentcommon/controlpoints/AddressList.h"

#include <new>

namespace zentcommon
{

namespace
{

constexpr const char* kRangeTextsField = "v";

/// Component by component, as signed numbers: keyword tokens before numbers.
bool IsBefore(const ControlPointAddress& a, const ControlPointAddress& b)
{
    return a.components < b.components;
}

} // namespace

status_t AutoSelectState::SaveToArchive(Message& archive) const
{
    if (mRanges.IsEmpty())
        return kSuccess;
    // Sorting works on a copy, leaving the member's order alone; a differing count is how an
    // incomplete copy is noticed.
    RangeTable sorted(mRanges);
    if (sorted.GetCount() != mRanges.GetCount())
        return kLogicError;
    sorted.SortByKey(&IsBefore);

    OSTRUM_RETURN_ON_ERROR(SaveAddressSetToMessage(TableAddressSet<Ref<IndexRangeSet>>(sorted), archive));
    for (auto it = sorted.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
    {
        // Every address gets a text, even an empty one, because leaving one out would pair all
        // later addresses with the wrong set.
        const String text = it.GetValue()->ToString(true, true);
        OSTRUM_RETURN_ON_ERROR(archive.AddString(kRangeTextsField, text == "*" ? String() : text));
    }
    return kSuccess;
}

status_t AutoSelectState::SetFromArchive(const Message& archive)
{
    mRanges.Clear();
    Queue<ControlPointAddress> addresses;
    if (GetAddressesFromMessage(addresses, archive).IsError())
        return kSuccess;
    for (uint32_t i = 0; i < addresses.GetNumItems(); ++i)
    {
        const String* text = nullptr;
        // Only this address is skipped; the index still advances, so later pairs stay matched.
        if (archive.FindString(kRangeTextsField, i, text).IsError() || !text)
            continue;
        Ref<IndexRangeSet> ranges(new (std::nothrow) IndexRangeSet);
        if (!ranges)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            continue;
        }
        (void)ranges->SetFromString(*text, true);
        (void)PutRanges(addresses[i], ranges);
    }
    return kSuccess;
}

status_t AutoSelectState::PutRanges(const ControlPointAddress& address, const Ref<IndexRangeSet>& ranges)
{
    // Saving and checksumming dereference the stored sets without a check, so null must be refused
    // here.
    if (!ranges)
        return kBadArgument;
    return mRanges.Put(address, ranges) ? kSuccess : kOutOfMemory;
}

uint32_t AutoSelectState::CalculateChecksum() const
{
    // A sum does not depend on iteration order, so no sorted copy is needed.
    uint32_t sum = 0;
    for (auto it = mRanges.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
        sum += it.GetKey().HashCode() + it.GetValue()->SumOfPackedRanges();
    return sum;
}

} // namespace zentcommon
