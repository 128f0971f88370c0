/*
 * Holds one value whose type is chosen at run time, together with the extras `ts`, `subcue` and
 * clp. The type sits in the top four bits of `mTypeAndClp` and the clp in the lower twelve;
 * `SetType` ends the life of the old payload member and starts the new one, so the setters call it
 * before they assign. Copying, comparison, arithmetic, hashing and text output then switch on that
 * type and touch just the matching member. List interpolation sits on top: it walks the entries of
 * a list value by `ts` and blends the two around the wanted time with the same arithmetic
 * operators.
 */
#include "zentcommon/controlpoints/ControlPointValue.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Hashing.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/containers/DefaultValue.h"
#include "ostrum/text/FormatText.h"
#include "ostrum/text/HexBytes.h"
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <new>

namespace zentcommon
{

namespace
{

// Hashes the bytes of the object as they lie in memory, so it suits types without padding: padding
// bytes may differ between equal values and would change the result.
template <typename T>
uint32_t HashOf(const T& value)
{
    return HashBytes(&value, sizeof value);
}

// The text of a printf format with one argument.
template <typename... Args>
String Formatted(const char* format, Args... args)
{
    // The buffer has to hold the widest text built here, which is a point. `%f` prints the largest
    // float with 39 digits, a sign and 7 characters of fraction, 47 in all; two of them, the comma
    // and `value(p)=` make 104 characters.
    std::array<char, 128> text{};
    FormatText(text, format, args...);
    return String(text.data());
}

String ExtrasText(const ControlPointValue& value)
{
    // The casts make each argument exactly the type its conversion reads, whichever type the
    // platform uses for int64_t. `subcue` is printed as stored, whereas comparison and hashing go
    // through `CarriedSubcue()`.
    return Formatted("ts=%lli clp=%i subcue=%i", static_cast<long long>(value.ts), int{value.GetClp()},
                     int{value.subcue});
}

const ControlPointAddress& GetZeroAddress()
{
    // `GetAddress` hands out a reference even when the value holds no address, so there must be an
    // object that outlives the call. A function-local static is built once, on first use, even if
    // several threads arrive together.
    static const Immortal<ControlPointAddress> address;
    return *address;
}

template <typename T>
bool LessThan(const T& a, const T& b)
{
    return a < b;
}

// The integer quotient that never traps: 0 for a divisor of 0, and the smallest number divided by -1 wraps to itself.
template <typename T>
T WrappingDivide(T a, T b)
{
    // Checked before the division because dividing an integer by zero is undefined and stops the
    // program on many processors.
    if (b == 0)
        return 0;
    // The smallest int32, -2147483648, divided by -1 would be 2147483648, one more than the type
    // can hold. Negating with wrap-around gives the same answer as division for every other
    // dividend and avoids that overflow.
    if (b == -1)
        return WrappingNegate(a);
    return a / b;
}

// Applies an operation to each pair of components in 32 bits and keeps the low 16 bits of the
// result. Even -32768 * -32768 fits the wide type, so only the narrowing wraps: 300 * 300 is
// 90000, stored as 24464. Keyword tokens are treated as plain numbers: 0x800A (Input) plus 1 gives
// 0x800B (Output).
template <typename Operation>
ControlPointAddress PerComponent(const ControlPointAddress& a, const ControlPointAddress& b, Operation operation)
{
    ControlPointAddress result;
    for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
        result[i] = static_cast<int16_t>(operation(int32_t{a[i]}, int32_t{b[i]}));
    return result;
}

} // namespace

const ControlPointValue& GetUnsetControlPointValue()
{
    static const Immortal<ControlPointValue> value;
    return *value;
}

// ---------------------------------------------------------------------------------------------------------------------
// Construction, copy, release

ControlPointValue::ControlPointValue(const char* text)
{
    // The type is set before the pointer is tested, so a null `text` gives an empty string value,
    // not an unset one.
    SetType(CPV_TYPE_STRING);
    if (text)
        (void)mPayload.text.SetFromCString(text);
}

ControlPointValue& ControlPointValue::operator=(const ControlPointValue& other)
{
    (void)CopyFrom(other);
    // Assignment has no way to report the status of `CopyFrom`. A caller that must know whether a
    // string was copied should call `CopyFrom` itself.
    return *this;
}

ControlPointValue& ControlPointValue::operator=(ControlPointValue&& other) noexcept
{
    // Only strings gain from a move; other types, and self-assignment, go through the copy.
    // `other` has a name and is therefore an lvalue here, so this picks the copy assignment and
    // does not call itself again.
    if (&other == this || other.GetType() != CPV_TYPE_STRING)
        return *this = other;
    SetExtrasFrom(other);
    SetType(CPV_TYPE_STRING);
    // Both sides hold a live String at this point, which the swap needs. The source stays a string
    // value and receives the target's former text, or an empty one if the target had another type
    // before.
    mPayload.text.SwapContents(other.mPayload.text);
    return *this;
}

// Takes over extras and payload. Setting the extras first is harmless because the setters below
// change only the type bits and the payload. Only the string case can report a failure, and by
// then the extras and the type have already changed.
status_t ControlPointValue::CopyFrom(const ControlPointValue& other)
{
    if (&other == this)
        return kSuccess;
    SetExtrasFrom(other);
    switch (other.GetType())
    {
        case CPV_TYPE_BOOL: SetBool(other.mPayload.boolean); break;
        case CPV_TYPE_FLOAT: SetFloat(other.mPayload.real); break;
        case CPV_TYPE_INT32: SetInt32(other.mPayload.int32); break;
        case CPV_TYPE_INT64: SetInt64(other.mPayload.int64); break;
        case CPV_TYPE_STRING: return SetString(other.mPayload.text);
        case CPV_TYPE_POINT: SetPoint(other.mPayload.point.x, other.mPayload.point.y); break;
        case CPV_TYPE_ADDRESS: SetAddress(other.mPayload.address); break;
        case CPV_TYPE_MESSAGE: SetMessage(other.mPayload.message); break;
        case CPV_TYPE_BYTEBUFFER: SetByteBuffer(other.mPayload.buffer); break;
        case CPV_TYPE_LIST: SetListValueSet(other.mPayload.list); break;
        case CPV_TYPE_GEOMETRY: SetGeometry(other.mPayload.geometry); break;
        case CPV_TYPE_TIMEBASE: SetTimeBase(other.mPayload.timeBase); break;
        default: Clear(); break;
    }
    return kSuccess;
}

// Changes which payload member is alive, in a fixed order: destroy the old member, write the type
// bits, construct the new one. The extras survive. The old type decides which destructor runs, so
// `mTypeAndClp` must already be valid when this is called, in constructors too.
void ControlPointValue::SetType(uint8_t type)
{
    // Only four bits are stored, so a larger number is cut here; otherwise the comparison below
    // would test a value that can never be stored.
    type &= 0x0F;
    // With an unchanged type the payload is left as it is, not reset. Setting a string value to
    // string again keeps its text, and the setters then assign over a live member.
    if (type == GetType())
        return;
    switch (GetType())
    {
        case CPV_TYPE_STRING: mPayload.text.~String(); break;
        case CPV_TYPE_MESSAGE: mPayload.message.~ConstRef(); break;
        case CPV_TYPE_GEOMETRY: mPayload.geometry.~ConstRef(); break;
        case CPV_TYPE_BYTEBUFFER: mPayload.buffer.~ConstRef(); break;
        case CPV_TYPE_LIST: mPayload.list.~ConstRef(); break;
        case CPV_TYPE_TIMEBASE: mPayload.timeBase.~ConstRef(); break;
        default: break;
    }
    // The mask keeps the twelve clp bits. For example, 0x3006 with a new type of 5 becomes 0x5006.
    mTypeAndClp = static_cast<uint16_t>((mTypeAndClp & 0x0FFF) | (type << 12));
    // The storage holds leftover bytes of the previous member, so types with a constructor must be
    // built in place before anything is assigned to them; assigning to a String that was never
    // constructed would treat those bytes as its state.
    switch (type)
    {
        case CPV_TYPE_STRING: ::new (&mPayload.text) String(); break;
        case CPV_TYPE_POINT: ::new (&mPayload.point) Point(); break;
        case CPV_TYPE_ADDRESS: ::new (&mPayload.address) ControlPointAddress(); break;
        case CPV_TYPE_MESSAGE: ::new (&mPayload.message) ConstRef<Message>(); break;
        case CPV_TYPE_GEOMETRY: ::new (&mPayload.geometry) ConstRef<CoreGeometry>(); break;
        case CPV_TYPE_BYTEBUFFER: ::new (&mPayload.buffer) ConstRef<ByteBuffer>(); break;
        case CPV_TYPE_LIST: ::new (&mPayload.list) ConstRef<IControlPointValueSet>(); break;
        case CPV_TYPE_TIMEBASE: ::new (&mPayload.timeBase) ConstRef<TrajectoryPlaybackTimeBase>(); break;
        // Bool, numbers and unset need no constructor. Clearing all eight bytes makes them start
        // as false or zero instead of showing remains of the previous payload.
        default: mPayload.int64 = 0; break;
    }
}

void ControlPointValue::SetClp(int32_t clp)
{
    // Numbers outside the range are clamped, not rejected. The field stores the clp plus one, so a
    // clp of 5 is kept as 6, and the type bits above it stay untouched.
    const int32_t clamped = std::clamp<int32_t>(clp, kNoClp, kMaxClp);
    mTypeAndClp = static_cast<uint16_t>((mTypeAndClp & 0xF000) | (clamped + 1));
}

void ControlPointValue::SetExtrasFrom(const ControlPointValue& other)
{
    ts = other.ts;
    subcue = other.subcue;
    // Copies the clp bits in their stored form and keeps this value's own type bits: the payload
    // still has the old type, and `SetType` must see that to destroy the right member.
    mTypeAndClp = static_cast<uint16_t>((mTypeAndClp & 0xF000) | (other.mTypeAndClp & 0x0FFF));
}

bool ControlPointValue::IsIdenticalTo(const ControlPointValue& other) const
{
    // `==` looks at type and payload alone; this adds the extras. The cheap comparisons come
    // first, so a differing `ts` avoids comparing long strings or lists.
    return ts == other.ts && GetClp() == other.GetClp() && CarriedSubcue() == other.CarriedSubcue() && *this == other;
}

// ---------------------------------------------------------------------------------------------------------------------
// Typed access

void ControlPointValue::SetBool(bool value)
{
    // Here and in the setters below the type comes first, since the payload member may be assigned
    // only once it is the live one. `ts`, clp and subcue are not changed by a setter.
    SetType(CPV_TYPE_BOOL);
    mPayload.boolean = value;
}

void ControlPointValue::SetFloat(float value)
{
    SetType(CPV_TYPE_FLOAT);
    mPayload.real = value;
}

void ControlPointValue::SetInt32(int32_t value)
{
    SetType(CPV_TYPE_INT32);
    mPayload.int32 = value;
}

void ControlPointValue::SetInt64(int64_t value)
{
    SetType(CPV_TYPE_INT64);
    mPayload.int64 = value;
}

status_t ControlPointValue::SetString(const String& value)
{
    SetType(CPV_TYPE_STRING);
    // The value is already of type string when the status comes back, so on failure the previous
    // payload of another type is gone.
    return mPayload.text.SetFromString(value);
}

void ControlPointValue::SetPoint(float x, float y)
{
    SetType(CPV_TYPE_POINT);
    mPayload.point = Point{x, y};
}

void ControlPointValue::SetAddress(const ControlPointAddress& address)
{
    SetType(CPV_TYPE_ADDRESS);
    mPayload.address = address;
}

void ControlPointValue::SetMessage(const ConstRef<Message>& message)
{
    SetType(CPV_TYPE_MESSAGE);
    mPayload.message = message;
}

void ControlPointValue::SetGeometry(const ConstRef<CoreGeometry>& geometry)
{
    SetType(CPV_TYPE_GEOMETRY);
    mPayload.geometry = geometry;
}

void ControlPointValue::SetByteBuffer(const ConstRef<ByteBuffer>& buffer)
{
    SetType(CPV_TYPE_BYTEBUFFER);
    mPayload.buffer = buffer;
}

void ControlPointValue::SetListValueSet(const ConstRef<IControlPointValueSet>& list)
{
    SetType(CPV_TYPE_LIST);
    mPayload.list = list;
}

void ControlPointValue::SetTimeBase(const ConstRef<TrajectoryPlaybackTimeBase>& timeBase)
{
    SetType(CPV_TYPE_TIMEBASE);
    mPayload.timeBase = timeBase;
}

bool ControlPointValue::GetBool(bool defaultValue) const
{
    // The scalar getters do not convert: an int32 of 7 read with `GetFloat(1.5f)` gives 1.5, not
    // 7.
    return GetType() == CPV_TYPE_BOOL ? mPayload.boolean : defaultValue;
}

float ControlPointValue::GetFloat(float defaultValue) const
{
    return GetType() == CPV_TYPE_FLOAT ? mPayload.real : defaultValue;
}

int32_t ControlPointValue::GetInt32(int32_t defaultValue) const
{
    return GetType() == CPV_TYPE_INT32 ? mPayload.int32 : defaultValue;
}

int64_t ControlPointValue::GetInt64(int64_t defaultValue) const
{
    return GetType() == CPV_TYPE_INT64 ? mPayload.int64 : defaultValue;
}

const String& ControlPointValue::GetString() const
{
    // The reference points into the payload when the type matches, so it must not be used after
    // this value changes its type or is destroyed. The same holds for the other getters that
    // return references.
    return GetType() == CPV_TYPE_STRING ? mPayload.text : GetDefaultValue<String>();
}

const Point& ControlPointValue::GetPoint() const
{
    return GetType() == CPV_TYPE_POINT ? mPayload.point : GetDefaultValue<Point>();
}

const ControlPointAddress& ControlPointValue::GetAddress() const
{
    return GetType() == CPV_TYPE_ADDRESS ? mPayload.address : GetZeroAddress();
}

const ConstRef<Message>& ControlPointValue::GetMessage() const
{
    // A message value can itself hold an empty reference, because `SetType` starts it that way. An
    // empty result therefore does not tell whether the type was wrong; check `GetType()` for that.
    return GetType() == CPV_TYPE_MESSAGE ? mPayload.message : GetDefaultValue<ConstRef<Message>>();
}

const ConstRef<CoreGeometry>& ControlPointValue::GetGeometry() const
{
    return GetType() == CPV_TYPE_GEOMETRY ? mPayload.geometry : GetDefaultValue<ConstRef<CoreGeometry>>();
}

const ConstRef<ByteBuffer>& ControlPointValue::GetByteBuffer() const
{
    return GetType() == CPV_TYPE_BYTEBUFFER ? mPayload.buffer : GetDefaultValue<ConstRef<ByteBuffer>>();
}

const ConstRef<IControlPointValueSet>& ControlPointValue::GetListValueSet() const
{
    return GetType() == CPV_TYPE_LIST ? mPayload.list : GetDefaultValue<ConstRef<IControlPointValueSet>>();
}

const ConstRef<TrajectoryPlaybackTimeBase>& ControlPointValue::GetTimeBase() const
{
    return GetType() == CPV_TYPE_TIMEBASE ? mPayload.timeBase : GetDefaultValue<ConstRef<TrajectoryPlaybackTimeBase>>();
}

// ---------------------------------------------------------------------------------------------------------------------
// Comparison

bool ControlPointValue::operator==(const ControlPointValue& other) const
{
    // Besides saving work, this makes a value equal to itself even if it holds a NaN, which the
    // float comparison below would call unequal.
    if (&other == this)
        return true;
    const uint8_t type = GetType();
    // No conversion takes place: an int32 of 1 and a float of 1.0 are unequal.
    if (type != other.GetType())
        return false;
    const Payload& a = mPayload;
    const Payload& b = other.mPayload;
    switch (type)
    {
        case CPV_TYPE_UNSET: return true;
        case CPV_TYPE_TIMEBASE: return a.timeBase == b.timeBase;
        case CPV_TYPE_GEOMETRY: return a.geometry == b.geometry;
        case CPV_TYPE_BOOL: return a.boolean == b.boolean;
        case CPV_TYPE_FLOAT: return a.real == b.real;
        case CPV_TYPE_INT32: return a.int32 == b.int32;
        case CPV_TYPE_INT64: return a.int64 == b.int64;
        case CPV_TYPE_STRING: return a.text == b.text;
        case CPV_TYPE_POINT: return a.point == b.point;
        case CPV_TYPE_ADDRESS: return a.address == b.address;
        case CPV_TYPE_MESSAGE: return a.message == b.message;
        case CPV_TYPE_BYTEBUFFER: return a.buffer == b.buffer;
        case CPV_TYPE_LIST: return a.list == b.list;
        default: return false;
    }
}

bool ControlPointValue::operator<(const ControlPointValue& other) const
{
    if (&other == this)
        return false;
    const uint8_t type = GetType();
    // Values of different types are ordered by type number alone, so a mixed collection groups by
    // type first.
    if (type != other.GetType())
        return type < other.GetType();
    const Payload& a = mPayload;
    const Payload& b = other.mPayload;
    // The built-in `<` on pointers to unrelated objects has no specified result; `std::less`
    // guarantees a consistent order. That order follows memory locations, so it can differ from
    // one run to the next and should not be stored or shown.
    const auto locationLess = [](const void* x, const void* y) { return std::less<const void*>()(x, y); };
    switch (type)
    {
        case CPV_TYPE_BOOL: return LessThan<uint8_t>(a.boolean, b.boolean);
        case CPV_TYPE_FLOAT: return a.real < b.real;
        case CPV_TYPE_INT32: return a.int32 < b.int32;
        case CPV_TYPE_INT64: return a.int64 < b.int64;
        case CPV_TYPE_STRING: return CompareNumericAware(a.text.GetCharacters(), b.text.GetCharacters()) < 0;
        case CPV_TYPE_POINT:
            // Points are ordered by squared distance from the origin; the square root would not
            // change the order. (3,4) and (0,5) both give 25, so neither is less than the other
            // although `==` tells them apart.
            return a.point.x * a.point.x + a.point.y * a.point.y < b.point.x * b.point.x + b.point.y * b.point.y;
        case CPV_TYPE_ADDRESS:
            // The first differing component decides. Components compare as signed numbers, so
            // keyword tokens, which are negative, come before the numbers from zero up.
            for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
            {
                if (a.address[i] != b.address[i])
                    return a.address[i] < b.address[i];
            }
            return false;
        case CPV_TYPE_MESSAGE: return locationLess(a.message.GetItemPointer(), b.message.GetItemPointer());
        case CPV_TYPE_GEOMETRY: return locationLess(a.geometry.GetItemPointer(), b.geometry.GetItemPointer());
        case CPV_TYPE_BYTEBUFFER: return locationLess(a.buffer.GetItemPointer(), b.buffer.GetItemPointer());
        case CPV_TYPE_LIST: return locationLess(a.list.GetItemPointer(), b.list.GetItemPointer());
        case CPV_TYPE_TIMEBASE: return locationLess(a.timeBase.GetItemPointer(), b.timeBase.GetItemPointer());
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Arithmetic

ControlPointValue& ControlPointValue::operator*=(const ControlPointValue& other)
{
    // In `*=`, `+=`, `-=` and `/=`, operands of different types leave the left side as it was,
    // with no error. The caller has to bring both to one type first.
    if (GetType() != other.GetType())
        return *this;
    Payload& a = mPayload;
    const Payload& b = other.mPayload;
    switch (GetType())
    {
        // Bools follow set logic: `*=` is "and", `+=` is "or", and `-=` clears the left side when
        // the right is true, so true minus true is false. `/=` has no bool case and changes
        // nothing.
        case CPV_TYPE_BOOL: a.boolean = a.boolean && b.boolean; break;
        case CPV_TYPE_FLOAT: a.real *= b.real; break;
        case CPV_TYPE_INT32: a.int32 = WrappingMultiply(a.int32, b.int32); break;
        case CPV_TYPE_INT64: a.int64 = WrappingMultiply(a.int64, b.int64); break;
        case CPV_TYPE_POINT: a.point = Point{a.point.x * b.point.x, a.point.y * b.point.y}; break;
        case CPV_TYPE_ADDRESS:
            a.address = PerComponent(a.address, b.address, [](int32_t x, int32_t y) { return x * y; });
            break;
        default: break;
    }
    return *this;
}

ControlPointValue& ControlPointValue::operator+=(const ControlPointValue& other)
{
    if (GetType() != other.GetType())
        return *this;
    Payload& a = mPayload;
    const Payload& b = other.mPayload;
    switch (GetType())
    {
        case CPV_TYPE_BOOL: a.boolean = a.boolean || b.boolean; break;
        case CPV_TYPE_FLOAT: a.real += b.real; break;
        case CPV_TYPE_INT32: a.int32 = WrappingAdd(a.int32, b.int32); break;
        case CPV_TYPE_INT64: a.int64 = WrappingAdd(a.int64, b.int64); break;
        case CPV_TYPE_STRING: a.text += b.text; break;
        case CPV_TYPE_POINT: a.point = Point{a.point.x + b.point.x, a.point.y + b.point.y}; break;
        case CPV_TYPE_ADDRESS:
            a.address = PerComponent(a.address, b.address, [](int32_t x, int32_t y) { return x + y; });
            break;
        default: break;
    }
    return *this;
}

ControlPointValue& ControlPointValue::operator-=(const ControlPointValue& other)
{
    if (GetType() != other.GetType())
        return *this;
    Payload& a = mPayload;
    const Payload& b = other.mPayload;
    switch (GetType())
    {
        case CPV_TYPE_BOOL: a.boolean = a.boolean && !b.boolean; break;
        case CPV_TYPE_FLOAT: a.real -= b.real; break;
        case CPV_TYPE_INT32: a.int32 = WrappingSubtract(a.int32, b.int32); break;
        case CPV_TYPE_INT64: a.int64 = WrappingSubtract(a.int64, b.int64); break;
        case CPV_TYPE_STRING: a.text -= b.text; break;
        case CPV_TYPE_POINT: a.point = Point{a.point.x - b.point.x, a.point.y - b.point.y}; break;
        case CPV_TYPE_ADDRESS:
            a.address = PerComponent(a.address, b.address, [](int32_t x, int32_t y) { return x - y; });
            break;
        default: break;
    }
    return *this;
}

ControlPointValue& ControlPointValue::operator/=(const ControlPointValue& other)
{
    if (GetType() != other.GetType())
        return *this;
    Payload& a = mPayload;
    const Payload& b = other.mPayload;
    switch (GetType())
    {
        // Floats and points divide by IEEE rules, so a zero divisor gives infinity or NaN, while
        // the integer and address cases give 0.
        case CPV_TYPE_FLOAT: a.real /= b.real; break;
        case CPV_TYPE_INT32: a.int32 = WrappingDivide(a.int32, b.int32); break;
        case CPV_TYPE_INT64: a.int64 = WrappingDivide(a.int64, b.int64); break;
        case CPV_TYPE_POINT: a.point = Point{a.point.x / b.point.x, a.point.y / b.point.y}; break;
        case CPV_TYPE_ADDRESS:
            a.address = PerComponent(a.address, b.address, [](int32_t x, int32_t y) { return WrappingDivide(x, y); });
            break;
        default: break;
    }
    return *this;
}

ControlPointValue operator*(const ControlPointValue& left, const ControlPointValue& right)
{
    // Works on a copy of the left operand, so with differing types the product is simply the left
    // value.
    ControlPointValue product(left);
    product *= right;
    return product;
}

ControlPointValue ControlPointValue::operator-() const
{
    // The four numeric cases fill a fresh value and so carry none of this value's extras. Other
    // types, bools and addresses among them, are not negated and come back as a full copy with
    // extras.
    ControlPointValue negated;
    switch (GetType())
    {
        case CPV_TYPE_FLOAT: negated.SetFloat(-mPayload.real); break;
        case CPV_TYPE_INT32: negated.SetInt32(WrappingNegate(mPayload.int32)); break;
        case CPV_TYPE_INT64: negated.SetInt64(WrappingNegate(mPayload.int64)); break;
        case CPV_TYPE_POINT: negated.SetPoint(-mPayload.point.x, -mPayload.point.y); break;
        default: negated = *this; break;
    }
    return negated;
}

// ---------------------------------------------------------------------------------------------------------------------
// Hashing

uint32_t ControlPointValue::HashCode() const
{
    // Unlike `==`, the hash covers the extras as well, so it goes with `IsIdenticalTo`: two values
    // with equal payloads but different `ts` normally hash differently. Empty references
    // contribute 0.
    uint32_t payload = 0;
    switch (GetType())
    {
        case CPV_TYPE_BOOL: payload = mPayload.boolean ? 1 : 0; break;
        case CPV_TYPE_FLOAT: payload = HashFloat(mPayload.real); break;
        case CPV_TYPE_INT32: payload = static_cast<uint32_t>(mPayload.int32); break;
        case CPV_TYPE_INT64: payload = HashOf(mPayload.int64); break;
        case CPV_TYPE_STRING: payload = mPayload.text.HashCode(); break;
        case CPV_TYPE_POINT: payload = mPayload.point.HashCode(); break;
        case CPV_TYPE_ADDRESS: payload = mPayload.address.HashCode(); break;
        case CPV_TYPE_MESSAGE: payload = mPayload.message ? mPayload.message->CalculateChecksum() : 0; break;
        case CPV_TYPE_GEOMETRY: payload = mPayload.geometry ? mPayload.geometry->HashCode() : 0; break;
        case CPV_TYPE_BYTEBUFFER:
            payload = mPayload.buffer ? HashBytes(mPayload.buffer->GetBuffer(), mPayload.buffer->GetNumBytes()) : 0;
            break;
        case CPV_TYPE_LIST: payload = mPayload.list ? mPayload.list->HashCode() : 0; break;
        case CPV_TYPE_TIMEBASE: payload = mPayload.timeBase ? mPayload.timeBase->HashCode() : 0; break;
        default: break;
    }
    // Uses `CarriedSubcue()` just as `IsIdenticalTo` does, so that a subcue difference which that
    // comparison ignores cannot change the hash. The unsigned sum wraps on overflow.
    return GetType() + payload + static_cast<uint32_t>(GetClp()) + static_cast<uint32_t>(CarriedSubcue()) + HashOf(ts);
}

uint32_t ControlPointValue::CalculateChecksum() const
{
    // Covers only type and payload, so values that differ just in `ts`, clp or subcue get the same
    // checksum. Some payloads are also hashed differently than in `HashCode`, so the two results
    // must not be mixed.
    uint32_t payload = 0;
    switch (GetType())
    {
        case CPV_TYPE_BOOL: payload = mPayload.boolean ? 1 : 0; break;
        case CPV_TYPE_FLOAT: payload = HashOf(mPayload.real); break;
        case CPV_TYPE_INT32: payload = HashOf(mPayload.int32); break;
        case CPV_TYPE_INT64: payload = HashOf(mPayload.int64); break;
        case CPV_TYPE_STRING: payload = mPayload.text.HashCode(); break;
        case CPV_TYPE_POINT: payload = HashOf(mPayload.point.x) + HashOf(mPayload.point.y); break;
        case CPV_TYPE_ADDRESS: payload = HashOf(mPayload.address); break;
        case CPV_TYPE_MESSAGE: payload = mPayload.message ? mPayload.message->CalculateChecksum() : 0; break;
        case CPV_TYPE_GEOMETRY: payload = mPayload.geometry ? mPayload.geometry->HashCode() : 0; break;
        case CPV_TYPE_BYTEBUFFER:
            payload = mPayload.buffer ? HashBytes(mPayload.buffer->GetBuffer(), mPayload.buffer->GetNumBytes()) : 0;
            break;
        case CPV_TYPE_LIST: payload = mPayload.list ? mPayload.list->HashCode() : 0; break;
        case CPV_TYPE_TIMEBASE: payload = mPayload.timeBase ? mPayload.timeBase->HashCode() : 0; break;
        default: break;
    }
    // The type counts as a single bit, so type 3 adds 8. Type numbers stay below 16, which keeps
    // the shift within 32 bits.
    return (uint32_t{1} << GetType()) + payload;
}

// ---------------------------------------------------------------------------------------------------------------------
// Interpolation

namespace
{

/// The entries of a list value: as many as its set reports, and of a stored list no more than it stores, since the
/// reported size of a received list may be anything.
uint32_t CountListEntries(const IControlPointValueSet& list)
{
    uint32_t size = 0;
    if (list.GetSize(size).IsError())
        return 0;
    // Only a ListValueSet is capped, as its stored entries can be counted: a reported size of 1000
    // with 3 stored values gives 3. For any other kind of set the reported size stands.
    if (const auto* stored = dynamic_cast<const ListValueSet*>(&list))
        size = std::min(size, stored->GetValues().GetNumItems());
    return size;
}

} // namespace

ControlPointValue ControlPointValue::InterpolateListAtTime(int64_t t, const IControlPointValueNormalizer* normalizer,
                                                           bool& interpolated) const
{
    // Stays false if this is no list, the list yields no entry, or `t` lies after the last entry.
    // It becomes true when `t` falls between two entries, even if the earlier one is merely held
    // and nothing is blended.
    interpolated = false;
    const ConstRef<IControlPointValueSet>& list = GetListValueSet();
    if (!list)
        return *this;

    ValueSetIterator cursor;
    if (list->GetIterator(cursor).IsError())
        return *this;
    // A cursor may go on without end: a received list repeats its last value after the stored ones.
    uint32_t remaining = CountListEntries(*list);
    // Gives null once the counted entries are used up, or earlier if the cursor itself returns
    // null, so both ends look alike to the loop below.
    const auto nextEntry = [&]() -> const ControlPointValue*
    {
        if (remaining == 0)
            return nullptr;
        --remaining;
        return cursor->GetNextValue();
    };
    const ControlPointValue* previous = nullptr;
    const ControlPointValue* entry = nextEntry();
    if (!entry)
        return ControlPointValue();
    // Walks to the first entry at or after `t`, so entries must be in ascending order of `ts`.
    // `previous` is kept as a pointer while the cursor moves on, which requires the cursor to
    // leave the entry it returned before intact.
    for (; entry && entry->ts < t; entry = nextEntry())
        previous = entry;

    // `previous` cannot be null here: the first entry existed, so the loop can only have run out
    // after storing at least one entry. Times past the end answer the last value.
    if (!entry)
        return *previous;
    if (!previous)
    {
        // `t` is at or before the first entry, which is the answer. It counts as interpolated
        // unless its `ts` is the largest int64.
        interpolated = entry->ts != std::numeric_limits<int64_t>::max();
        return *entry;
    }

    // previous->ts < t <= entry->ts, so both differences are positive and fit the unsigned type.
    interpolated = true;
    // Subtracting as unsigned avoids signed overflow when the two times lie far apart on either
    // side of zero. With entries at 100 and 300 and `t` at 150, `h` is 50 / 200 = 0.25. The span
    // is at least 1, so the division is always defined.
    const auto sinceEarlier = static_cast<uint64_t>(t) - static_cast<uint64_t>(previous->ts);
    const auto span = static_cast<uint64_t>(entry->ts) - static_cast<uint64_t>(previous->ts);
    const auto h = static_cast<float>(static_cast<double>(sinceEarlier) / static_cast<double>(span));

    // With a normalizer, entries of any type can blend: both are turned into floats, mixed, and
    // turned back. Normalized values 0.2 and 0.6 with `h` = 0.25 give 0.75 * 0.2 + 0.25 * 0.6 =
    // 0.3. A result that is not a float enters the blend as -1.
    if (normalizer)
    {
        const ControlPointValue a = normalizer->NormalizeValue(*previous, 0);
        const ControlPointValue b = normalizer->NormalizeValue(*entry, 0);
        const float fa = a.GetType() == CPV_TYPE_FLOAT ? a.GetFloat() : -1.0f;
        const float fb = b.GetType() == CPV_TYPE_FLOAT ? b.GetFloat() : -1.0f;
        ControlPointValue blended;
        blended.SetFloat((1.0f - h) * fa + h * fb);
        return normalizer->DenormalizeValue(blended, 0);
    }

    // Only floats blend; any other pair answers the earlier entry, which a fade holds until the later one is due.
    if (previous->GetType() != CPV_TYPE_FLOAT || entry->GetType() != CPV_TYPE_FLOAT)
        return previous->GetType() == CPV_TYPE_UNSET ? *entry : *previous;

    // The weights are float values because the operators act only on operands of equal type.
    ControlPointValue laterWeight;
    laterWeight.SetFloat(h);
    ControlPointValue earlierWeight;
    earlierWeight.SetFloat(1.0f - h);
    // Earlier 10, later 20 and `h` = 0.25 give 5 + 7.5 = 12.5. `*=` and `+=` change the payload
    // alone, so whatever the copy took over from the later entry, such as its `ts`, stays in the
    // result.
    ControlPointValue result = *entry * laterWeight;
    result += *previous * earlierWeight;
    return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// Text

void ControlPointValue::AppendTypeText(String& out, bool verbose) const
{
    switch (GetType())
    {
        case CPV_TYPE_UNSET: out += "unset"; break;
        case CPV_TYPE_BOOL: out += Formatted("value(b)=%i", mPayload.boolean ? 1 : 0); break;
        case CPV_TYPE_FLOAT: out += Formatted("value(f)=%f", double{mPayload.real}); break;
        case CPV_TYPE_INT32: out += Formatted("value(i)=%i", int{mPayload.int32}); break;
        case CPV_TYPE_INT64: out += Formatted("value(L)=%lli", static_cast<long long>(mPayload.int64)); break;
        case CPV_TYPE_POINT:
            out += Formatted("value(p)=%f,%f", double{mPayload.point.x}, double{mPayload.point.y});
            break;
        case CPV_TYPE_STRING:
            out += "value(s)=";
            // Appended directly because a string may be longer than the 128-byte buffer of
            // `Formatted`.
            out += mPayload.text;
            break;
        case CPV_TYPE_ADDRESS:
            out += "value(a)=";
            out += mPayload.address.ToString(false);
            break;
        case CPV_TYPE_MESSAGE:
            // The short form prints only the location of the message; the verbose form spells out
            // its contents.
            if (!verbose)
                out += Formatted("value(m)=%p", static_cast<const void*>(mPayload.message.GetItemPointer()));
            else
            {
                out += "value(m)=";
                out += mPayload.message ? mPayload.message->ToString().Trim() : String("NULL");
                out += ")";
            }
            break;
        case CPV_TYPE_GEOMETRY:
            out += "value(C)=";
            if (mPayload.geometry)
            {
                String text;
                out += mPayload.geometry->ToString(text, !verbose);
            }
            else
                out += "NULL";
            break;
        case CPV_TYPE_LIST:
            out += "value(v)=";
            out += mPayload.list ? mPayload.list->ToString() : String("NULL");
            break;
        case CPV_TYPE_BYTEBUFFER:
        {
            const ConstRef<ByteBuffer>& buffer = mPayload.buffer;
            if (verbose)
            {
                out += "value(B)=(";
                out += buffer ? FormatHexBytes(buffer->GetBytes()) : String("NULL");
                out += ")";
            }
            else
            {
                // The short form shows a hash and the size instead of the bytes, so a large buffer
                // does not flood the line. A null buffer prints as hash 0 and size 0.
                const uint32_t hash = buffer ? HashBytes(buffer->GetBuffer(), buffer->GetNumBytes()) : 0;
                out += Formatted("value(B)=(hash=%u,size=%u)", hash, buffer ? buffer->GetNumBytes() : 0u);
            }
            break;
        }
        case CPV_TYPE_TIMEBASE:
            out += "value(T)=";
            if (mPayload.timeBase)
            {
                String text;
                out += mPayload.timeBase->ToString(text);
            }
            else
                out += "NULL";
            break;
        // Reached only by type numbers that have no case above, since the four type bits can hold
        // more numbers than there are types.
        default: out += Formatted("type=%u???", unsigned{GetType()}); break;
    }
}

String ControlPointValue::ToString(bool verbose) const
{
    String text;
    AppendTypeText(text, verbose);
    // The extras follow the value in parentheses, and only if there are any; `PrintToStream` puts
    // them before the value instead.
    if (HasExtras())
        text += String(" (%1)").Arg(ExtrasText(*this));
    return text;
}

void ControlPointValue::PrintToStream() const
{
    if (HasExtras())
        std::printf("CPV (@%s) ", ExtrasText(*this).GetCharacters());
    else
        std::printf("CPV ");
    // Payloads that may be large or can print themselves are written straight to the output in
    // full; the rest share the one-line short text of `AppendTypeText`.
    switch (GetType())
    {
        case CPV_TYPE_MESSAGE:
            std::printf("value(m)=%s\n", mPayload.message ? "" : "<null>");
            if (mPayload.message)
                mPayload.message->PrintToStream();
            break;
        case CPV_TYPE_GEOMETRY:
            std::printf("value(C)=%s\n", mPayload.geometry ? "" : "<null>");
            if (mPayload.geometry)
            {
                String text;
                std::printf("%s\n", mPayload.geometry->ToString(text, false).GetCharacters());
            }
            break;
        case CPV_TYPE_TIMEBASE:
            std::printf("value(T)=");
            if (mPayload.timeBase)
            {
                // Flushed so that the label appears before the payload's own output even if that
                // does not pass through the same stdio buffer.
                std::fflush(stdout);
                mPayload.timeBase->PrintToStream();
            }
            else
                std::printf("<null>\n");
            break;
        case CPV_TYPE_LIST:
            std::printf("value(v)=");
            if (mPayload.list)
            {
                std::fflush(stdout);
                mPayload.list->PrintToStream();
            }
            else
                std::printf("<null>\n");
            break;
        case CPV_TYPE_BYTEBUFFER:
            std::printf("value(B)=");
            if (mPayload.buffer)
            {
                std::fflush(stdout);
                LogHexBytes(mPayload.buffer->GetBuffer(), mPayload.buffer->GetNumBytes());
            }
            else
                std::printf("<null>\n");
            break;
        default:
        {
            String line;
            AppendTypeText(line, false);
            // The text is passed as an argument and not as the format, so a percent sign inside a
            // string value is printed as it is.
            std::printf("%s\n", line.GetCharacters());
            break;
        }
    }
    std::fflush(stdout);
}

} // namespace zentcommon
