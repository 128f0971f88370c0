#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/IndexRangeSet.h"
#include "zentcommon/controlpoints/sets/TableSets.h"
#include "zentcommon/decks/SubcueCommands.h"

#include <cstdint>

/// Two bases of the deck data: the archivable interface of data that names cues and sub-cues, and the auto-select
/// state, a table that gives control-point addresses sets of index ranges. Plain values on the dispatch thread; no
/// locks.
namespace zentcommon
{

/// Data that refers to cues and sub-cues, archived as a Message whose what code is the class's type code.
class SubcueData : public RefCountable
{
public:
    ~SubcueData() override = default;

    /// The what code of the archive.
    virtual uint32_t TypeCode() const = 0;

    /// A checksum over all fields, the same wherever the data was read or built.
    virtual uint32_t CalculateChecksum() const = 0;

    /// "Type Mismatch" unless the archive's what code is TypeCode. Subclasses call this first and stop on failure.
    /// The flags are passed on unread.
    [[nodiscard]] virtual status_t SetFromArchive(const Message& archive, uint32_t flags);

    /// Sets the archive's what code. Subclasses call this first.
    [[nodiscard]] virtual status_t SaveToArchive(Message& archive, uint32_t flags) const;

    virtual String ToString() const = 0;
    virtual String Describe() const { return ToString(); }

    /// The cue and sub-cue numbers that the data's command texts name.
    virtual SubcueReferences GetSubcueReferences() const = 0;

protected:
    SubcueData() = default;
    SubcueData(const SubcueData&) = default;
    SubcueData& operator=(const SubcueData&) = default;
};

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
