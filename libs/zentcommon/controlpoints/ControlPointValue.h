#pragma once

#include "ostrum/base/ByteReader.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/Geometry.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/CoreGeometry.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

#include <cstdint>

/// The one value type in which every control point's state travels: a tagged union of thirteen types with three
/// extras that ride along (`ts`, a time stamp; `clp`, 12 bits; `subcue`), 32 bytes in all. A plain value: copies share
/// referenced objects (Messages, byte buffers, lists) and never clone them; texts of up to 7 characters, numbers,
/// points and addresses need no heap. Not synchronised: one thread at a time; referenced objects cross threads by
/// their atomic counts. No getter converts between types: a mismatch answers the caller's default or a shared default
/// that never changes.
namespace zentcommon
{

class IControlPointValueNormalizer;
struct ValueReadContext;

enum ControlPointValueType : uint8_t
{
    CPV_TYPE_UNSET = 0,
    CPV_TYPE_BOOL = 1,
    CPV_TYPE_FLOAT = 2,
    CPV_TYPE_INT32 = 3,
    CPV_TYPE_STRING = 4,
    CPV_TYPE_POINT = 5,
    CPV_TYPE_MESSAGE = 6,
    CPV_TYPE_GEOMETRY = 7,
    CPV_TYPE_ADDRESS = 8,
    CPV_TYPE_INT64 = 9,
    CPV_TYPE_LIST = 10,
    CPV_TYPE_BYTEBUFFER = 11,
    CPV_TYPE_TIMEBASE = 12,
    kNumControlPointValueTypes = 13, ///< 13 to 15 fit the type bits but are no type
};

class ControlPointValue
{
public:
    static constexpr int16_t kNoClp = -1;
    static constexpr int16_t kMaxClp = 4094;
    static constexpr int16_t kNoSubcue = -1;

    /// Unset, with no extras.
    ControlPointValue() noexcept {}
    ControlPointValue(const ControlPointValue& other) { *this = other; }
    /// Takes a text over without copying it, so that moves never allocate; `other` keeps its extras and type.
    ControlPointValue(ControlPointValue&& other) noexcept { *this = static_cast<ControlPointValue&&>(other); }

    // Typed values without extras.
    explicit ControlPointValue(bool value) { SetBool(value); }
    explicit ControlPointValue(int32_t value) { SetInt32(value); }
    explicit ControlPointValue(int64_t value) { SetInt64(value); }
    explicit ControlPointValue(float value) { SetFloat(value); }
    /// Null gives the empty text, and so does a text that cannot be copied.
    explicit ControlPointValue(const char* text);
    explicit ControlPointValue(const ConstRef<Message>& message) { SetMessage(message); }
    ~ControlPointValue() { Clear(); }

    /// Copies the extras, then the payload (a text is copied, a reference shared). A text that cannot be copied
    /// leaves an empty text; `CopyFrom` reports that.
    ControlPointValue& operator=(const ControlPointValue& other);
    ControlPointValue& operator=(ControlPointValue&& other) noexcept;
    [[nodiscard]] status_t CopyFrom(const ControlPointValue& other);

    /// 0 to 15.
    uint8_t GetType() const { return static_cast<uint8_t>(mTypeAndClp >> 12); }

    /// Releases the old payload and resets it for `type` (0 to 15); the extras stay. Nothing when the type is the same.
    void SetType(uint8_t type);

    /// Unset, keeping the extras.
    void Clear() { SetType(CPV_TYPE_UNSET); }

    /// -1 to 4094; other numbers are clamped.
    int16_t GetClp() const { return static_cast<int16_t>((mTypeAndClp & 0x0FFF) - 1); }
    void SetClp(int32_t clp);

    /// `ts` not 0, `clp` not -1, or `subcue` 0 or more.
    bool HasExtras() const { return ts != 0 || GetClp() != kNoClp || subcue >= 0; }

    /// Copies `ts`, `clp` and `subcue`.
    void SetExtrasFrom(const ControlPointValue& other);

    /// Same extras and equal. A negative subcue with no other extras is none, as the byte form carries it.
    bool IsIdenticalTo(const ControlPointValue& other) const;

    // Setters change the type when needed and keep the extras.

    void SetBool(bool value);
    void SetFloat(float value);
    void SetInt32(int32_t value);
    void SetInt64(int64_t value);
    [[nodiscard]] status_t SetString(const String& value);
    void SetPoint(float x, float y);
    void SetAddress(const ControlPointAddress& address);
    void SetMessage(const ConstRef<Message>& message);
    void SetGeometry(const ConstRef<CoreGeometry>& geometry);
    void SetByteBuffer(const ConstRef<ByteBuffer>& buffer);
    void SetListValueSet(const ConstRef<IControlPointValueSet>& list);
    void SetTimeBase(const ConstRef<TrajectoryPlaybackTimeBase>& timeBase);

    bool GetBool(bool defaultValue = false) const;
    float GetFloat(float defaultValue = 0.0f) const;
    int32_t GetInt32(int32_t defaultValue = 0) const;
    int64_t GetInt64(int64_t defaultValue = 0) const;
    const String& GetString() const;
    const Point& GetPoint() const;
    const ControlPointAddress& GetAddress() const;
    const ConstRef<Message>& GetMessage() const;
    const ConstRef<CoreGeometry>& GetGeometry() const;
    const ConstRef<ByteBuffer>& GetByteBuffer() const;
    const ConstRef<IControlPointValueSet>& GetListValueSet() const;
    const ConstRef<TrajectoryPlaybackTimeBase>& GetTimeBase() const;

    /// Same type and equal payload; the extras are ignored. Floats compare as floats (0.0 equals -0.0, NaN equals
    /// nothing) and references by identity.
    bool operator==(const ControlPointValue& other) const;

    /// Different types order by type number. Points order by distance from the origin, strings in natural order,
    /// references by location.
    bool operator<(const ControlPointValue& other) const;
    bool operator>(const ControlPointValue& other) const { return other < *this; }

    // In-place arithmetic, only between values of the same type; the extras stay. Integers wrap in two's complement,
    // and an integer divisor of 0 gives 0.

    ControlPointValue& operator*=(const ControlPointValue& other);
    ControlPointValue& operator+=(const ControlPointValue& other);
    ControlPointValue& operator-=(const ControlPointValue& other);
    ControlPointValue& operator/=(const ControlPointValue& other);

    /// The negated number or point, without extras; a copy of any other value.
    ControlPointValue operator-() const;

    /// Counts the extras as `IsIdenticalTo` compares them, so that a value hashes as its own flattened form does.
    uint32_t HashCode() const;

    /// For the normalisers' checksums; the extras do not take part.
    uint32_t CalculateChecksum() const;

    /// The value of a list whose entries carry ascending time stamps, at time `t`. `interpolated` tells whether `t`
    /// lies before the last entry, where a fade is still to run. A value that is no list gives a copy of itself.
    ControlPointValue InterpolateListAtTime(int64_t t, const IControlPointValueNormalizer* normalizer,
                                            bool& interpolated) const;

    String ToString(bool verbose = false) const;
    void PrintToStream() const;

    // The byte form: a header byte (0x20 + type, 0x40 when the extras follow, 0x10 for a null reference), the extras
    // (`ts`, `clp`, `subcue`: 12 bytes), the payload. Little-endian, unaligned.

    uint32_t FlattenedSize() const;

    /// Writes exactly FlattenedSize bytes.
    void Flatten(ByteWriter& out) const;

    /// Replaces this value with the one that the bytes begin with. "Bad Data" for extras that the bytes do not hold,
    /// "Error" for empty input, a short payload, types 13 to 15 or a payload object that cannot be read; the extras
    /// are then already replaced, the type and payload not. `consumed` receives the bytes used (never more than
    /// given), also after "Error".
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes, uint32_t* consumed = nullptr);

    /// As above, reading from `in` within the limits of one outermost read.
    [[nodiscard]] status_t Unflatten(ByteReader& in, ValueReadContext& context);

private:
    union Payload
    {
        Payload() {}
        ~Payload() {}

        bool boolean;
        float real;
        int32_t int32;
        int64_t int64;
        String text;
        Point point;
        ControlPointAddress address;
        ConstRef<Message> message;
        ConstRef<CoreGeometry> geometry;
        ConstRef<ByteBuffer> buffer;
        ConstRef<IControlPointValueSet> list;
        ConstRef<TrajectoryPlaybackTimeBase> timeBase;
    };

    /// `subcue` as the byte form carries it: a negative one travels only beside other extras and alone reads back
    /// as none.
    int16_t CarriedSubcue() const { return HasExtras() ? subcue : kNoSubcue; }
    bool IsNullReference() const;
    uint32_t PayloadSize() const;
    void FlattenPayload(ByteWriter& out) const;
    status_t ReadExtras(uint8_t header, ByteReader& in);
    status_t ReadPayload(uint8_t header, ByteReader& in, ValueReadContext& context);
    status_t ReadGeometry(bool isNull, ByteReader& in);
    status_t ReadList(std::span<const uint8_t> bytes, ValueReadContext& context);
    status_t ReadTimeBase(std::span<const uint8_t> bytes);
    void AppendTypeText(String& out, bool verbose) const;

    Payload mPayload;

public:
    /// The time stamp; 0 means none.
    int64_t ts = 0;

private:
    /// The type in the top 4 bits, `clp` + 1 in the low 12.
    uint16_t mTypeAndClp = 0;

public:
    /// -1 means none.
    int16_t subcue = kNoSubcue;
};

/// A copy of `left`, extras included, multiplied by `right`.
ControlPointValue operator*(const ControlPointValue& left, const ControlPointValue& right);

static_assert(sizeof(ControlPointValue) == 32, "value sets and hash tables hold values by value");

/// The one unset value without extras; never changed.
const ControlPointValue& GetUnsetControlPointValue();

/// For the containers: a copy whose text ran out of memory comes out with a shorter (empty) text.
inline bool CopyFailed(const ControlPointValue& copy, const ControlPointValue& original)
{
    return original.GetType() == CPV_TYPE_STRING &&
           (copy.GetType() != CPV_TYPE_STRING || copy.GetString().Length() != original.GetString().Length());
}

} // namespace zentcommon
