#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/Message.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/IndexRangeSet.h"
#include "zentcommon/controlpoints/sets/TableSets.h"

#include <cstdint>

/// The auto-select state of the deck data: a table that gives control-point addresses sets of index ranges. Plain
/// values on the dispatch thread; no locks.
namespace zentcommon
{

/// For each address, a set of index ranges. Copies share the sets, which are never changed once stored. Its fields
/// sit beside those of the archive it is saved into: "a_n", the addresses in ascending order, and "v", the text of
/// each address's set in the same order ("" for an empty set).
class AutoSelectState
{
public:
    using RangeTable = AddressTable<Ref<IndexRangeSet>>;

    AutoSelectState() = default;
    AutoSelectState(const AutoSelectState&) = default;
    AutoSelectState& operator=(const AutoSelectState&) = default;
    virtual ~AutoSelectState() = default;

    /// Writes nothing for an empty table. "Logic Error" when the table cannot be copied for sorting; otherwise the
    /// first failure to add a field.
    [[nodiscard]] status_t SaveToArchive(Message& archive) const;

    /// Replaces the table with what the archive holds; missing or malformed fields leave it empty or partly filled.
    /// Addresses without a text are skipped. Always succeeds.
    [[nodiscard]] status_t SetFromArchive(const Message& archive);

    /// The wrapping sum of each address's hash code and of each of its ranges packed as (maximum << 16 | minimum).
    uint32_t CalculateChecksum() const;

    /// Every stored reference is non-null.
    const RangeTable& GetRanges() const { return mRanges; }

    /// "Out of Memory" leaves the table as it was.
    [[nodiscard]] status_t PutRanges(const ControlPointAddress& address, const Ref<IndexRangeSet>& ranges);

private:
    RangeTable mRanges;
};

} // namespace zentcommon
