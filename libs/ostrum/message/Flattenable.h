#pragma once

#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Status.h"

#include <cstdint>

/// The interfaces of everything that a Message can carry or be: objects that turn themselves into bytes and back,
/// objects that copy themselves through a base pointer, and value types that only look flattenable.
///
/// None of them holds state or takes a lock; an object is flattened, read or copied on its caller's thread.
namespace ostrum
{

/// The type code of raw bytes, which every flattenable object accepts.
inline constexpr uint32_t kRawTypeCode = FourCC("RAWT");

/// An object with a byte form: it reports the form's type code and size, writes it, and rebuilds itself from it.
class Flattenable
{
public:
    virtual ~Flattenable() = default;

    /// Whether every object of the class has a form of the same size.
    virtual bool IsFixedSize() const = 0;

    virtual uint32_t TypeCode() const = 0;

    /// The exact number of bytes that Flatten writes.
    virtual uint32_t FlattenedSize() const = 0;

    /// Writes exactly FlattenedSize bytes. It allocates nothing; a writer with too little room records the failure.
    virtual void Flatten(ByteWriter& out) const = 0;

    /// Whether bytes of that type may be read into this object: raw bytes and its own type, unless overridden.
    virtual bool AllowsTypeCode(uint32_t typeCode) const { return typeCode == kRawTypeCode || typeCode == TypeCode(); }

    /// Replaces the content with what the bytes hold. The bytes come from outside: a form that cannot be read gives a
    /// status and never a read past `numBytes`.
    [[nodiscard]] virtual status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) = 0;

    /// Makes this object a copy of `source` whatever their classes, by flattening `source` and reading the bytes
    /// back. Forms of up to 256 bytes go through the stack; larger ones need a heap block ("Out of Memory").
    /// Classes that copy faster override it for sources of their own class.
    [[nodiscard]] virtual status_t CopyFromImplementation(const Flattenable& source);

    /// CopyFromImplementation after checking that this object accepts the source's type ("Type Mismatch").
    /// Copying an object into itself succeeds and changes nothing.
    [[nodiscard]] status_t CopyFrom(const Flattenable& source)
    {
        if (&source == this)
            return kSuccess;
        return AllowsTypeCode(source.TypeCode()) ? CopyFromImplementation(source) : kTypeMismatch;
    }

protected:
    Flattenable() = default;
    Flattenable(const Flattenable&) = default;
    Flattenable& operator=(const Flattenable&) = default;
};

/// An object that makes a heap copy of itself through a base pointer.
class Cloneable
{
public:
    virtual ~Cloneable() = default;

    /// A new object equal to this one, made with non-throwing `new` (not from a pool) and owned by the caller; null
    /// after an out-of-memory warning.
    virtual Cloneable* Clone() const = 0;

protected:
    Cloneable() = default;
    Cloneable(const Cloneable&) = default;
    Cloneable& operator=(const Cloneable&) = default;
};

/// Marks value types that offer a type code, a flattened size, Flatten and Unflatten as plain members without being
/// Flattenable, so that they cost no virtual table.
class PseudoFlattenable
{
};

} // namespace ostrum
