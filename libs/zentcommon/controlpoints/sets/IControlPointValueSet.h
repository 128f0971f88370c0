#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/FlatCountable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ValueReadContext.h"

#include <cstdint>
#include <span>

/// A set of control-point values that travels beside an address set: the n-th value that its cursor yields belongs
/// to the n-th address of the other set. Sets are counted and flattenable; a set shared by reference is read-only.
/// A cursor points into its set without counting it, so the set must outlive every cursor taken from it. A cursor
/// may yield more values than GetSize reports, even without end; the address side decides how many pairs there are.
namespace zentcommon
{

class ControlPointValue;

/// A cursor over the values of one set, used by one thread at a time.
class IControlPointValueSetIteratorImplementation : public RefCountable
{
public:
    /// A second cursor at the same position; null when none could be had.
    virtual Ref<IControlPointValueSetIteratorImplementation> Clone() const = 0;

    /// The next value, or null when the set has no further value. Valid while the set is unchanged.
    virtual const ControlPointValue* GetNextValue() = 0;
};

using ValueSetIterator = Ref<IControlPointValueSetIteratorImplementation>;

/// A value set travels inside a Message as its archive: what code = the set's type code, one raw-data item "cpvs"
/// holding the flattened set.
class IControlPointValueSet : public FlatCountable
{
public:
    /// Sets the what code and adds the flattened set as the raw-data item "cpvs".
    [[nodiscard]] virtual status_t SaveToArchive(Message& archive) const;

    /// Replaces the content from an archive of this class: "Type Mismatch" for another what code, "Bad Data" for an
    /// item that is no byte buffer; no item reads as no bytes.
    [[nodiscard]] virtual status_t SetFromArchive(const Message& archive);

    /// Writes the set and up to GetSize of its values to standard output.
    virtual void PrintToStream() const;

    /// The number of values; a failure means that the number is not available.
    [[nodiscard]] virtual status_t GetSize(uint32_t& size) const = 0;

    virtual const char* GetClassName() const = 0;

    virtual uint32_t HashCode() const { return TypeCode(); }

    /// The set's text form, for logs.
    virtual String ToString() const = 0;

    /// A new cursor at the first value; null when none could be had.
    virtual ValueSetIterator CreateIteratorImplementation() const = 0;

    /// A cursor at the first value, or "Out of Memory" (with a warning) when none could be had; `iterator` is then
    /// unchanged.
    [[nodiscard]] status_t GetIterator(ValueSetIterator& iterator) const;

    /// Unflatten as one part of an outer read (a subset, a negated source or a list value), within that read's
    /// limits; the caller has taken the level. A plain Unflatten starts a read of its own.
    [[nodiscard]] virtual status_t UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context)
    {
        (void)context;
        return Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    bool IsFixedSize() const override { return false; }
};

/// The code under which a value set travels, alone or nested: a table value set goes as the list value set that the
/// receiver builds.
inline uint32_t WireTypeCodeOf(const IControlPointValueSet& set)
{
    const uint32_t code = set.TypeCode();
    return code == FourCC("cvi2") ? FourCC("cvi1") : code;
}

} // namespace zentcommon
