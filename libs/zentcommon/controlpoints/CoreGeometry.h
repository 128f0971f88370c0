#pragma once

#include "ostrum/base/Hashing.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/AddressTable.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/IndexRangeSet.h"

#include <cstdint>

/// The processor's description of how control-point addresses relate to sets of index ranges and to Messages: four
/// tables keyed by address, a serial number and a flag that marks the geometry as problematic. It travels as the
/// payload of a geometry value, archived into a Message. Nothing in this system interprets the mappings beyond
/// storing, printing, hashing and archiving them.
///
/// A geometry is created empty, filled once by SetFromArchive while its creator holds the only reference, and then
/// shared read-only through values; it is deleted with its last reference, never pooled.
namespace zentcommon
{

/// Pairs of range sets, from-set to to-set, in the order added.
class DoubleMapping : public RefCountable
{
public:
    Hashtable<IndexRangeSet, IndexRangeSet> pairs;

    /// The sum of the packed ranges of every from-set and to-set.
    uint32_t HashCode() const;

    /// "(from)->(to)" per pair, separated by blanks; `emptyAsStar` goes to the set texts.
    String& ToString(String& out, bool emptyAsStar) const;
};

/// Range sets to Messages, in the order added.
class DoubleValueRangeMapping : public RefCountable
{
public:
    Hashtable<IndexRangeSet, ConstRef<Message>> entries;

    /// The sum of the packed ranges of every key set and the checksums of the Messages.
    uint32_t HashCode() const;

    String& ToString(String& out) const;
};

/// The lookups that holders of a geometry make.
class IWildcardLookup
{
public:
    virtual ~IWildcardLookup() = default;

    /// The address's range set, by an uncounted reference that is valid while the geometry lives; null when none.
    virtual ConstRef<IndexRangeSet> GetSingleMapping(const ControlPointAddress& address) const = 0;

    /// The address's double mapping, counted; null when none.
    virtual ConstRef<DoubleMapping> GetDoubleMapping(const ControlPointAddress& address) const = 0;

protected:
    IWildcardLookup() = default;
    IWildcardLookup(const IWildcardLookup&) = default;
    IWildcardLookup& operator=(const IWildcardLookup&) = default;
};

class CoreGeometry : public RefCountable, public IWildcardLookup
{
public:
    AddressTable<IndexRangeSet> singleMappings;
    AddressTable<ConstRef<DoubleMapping>> doubleMappings;
    AddressTable<ConstRef<Message>> singleValueRangeMappings;
    AddressTable<ConstRef<DoubleValueRangeMapping>> doubleValueRangeMappings;
    uint64_t serialNumber = 0; ///< 0 means none
    bool isProblematic = false;

    /// Adds the fields "single", "double", "singlevr" and "doublevr" (always), then "c_p" and "c_sn" when set. The
    /// first failing add ends it, leaving the archive partial.
    [[nodiscard]] status_t SaveToArchive(Message& archive) const;

    /// Replaces the whole content with what the archive holds. Always succeeds: fields whose names are no address,
    /// unreadable sets and missing Messages are skipped, and a mapping that cannot be allocated leaves its address out.
    [[nodiscard]] status_t SetFromArchive(const Message& archive);

    /// The text form; the compact one leaves out the section headers, the value-range mappings and the double
    /// mappings of Parametric, Delay and Dynamics points.
    String& ToString(String& out, bool compact) const;

    uint32_t HashCode() const;

    ConstRef<IndexRangeSet> GetSingleMapping(const ControlPointAddress& address) const override;
    ConstRef<DoubleMapping> GetDoubleMapping(const ControlPointAddress& address) const override;

private:
    void RestoreSingleMappings(const Message& archive);
    void RestoreDoubleMappings(const Message& archive);
    void RestoreSingleValueRangeMappings(const Message& archive);
    void RestoreDoubleValueRangeMappings(const Message& archive);
};

} // namespace zentcommon
