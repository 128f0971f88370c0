/*
 * Checks the byte form of control point values and of lists of them in both directions: values are
 * flattened and compared with bytes written out by hand, then those bytes are read back and
 * compared with the source value. Small builders make the values, and one table of golden values
 * feeds both the plain test and the one that adds extras. The later tests cover run-length repeat
 * bytes in lists, the limits a reader puts on announced counts, and a failing allocator. Seeded
 * random lists, cut lists and mutated bytes finish the set. Comparison after reading goes by
 * content, because referenced objects may be rebuilt by the reader.
 */
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/CoreGeometry.h"
#include "zentcommon/controlpoints/ValueList.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"

#include "QueueValueSet.h"
#include "support/AllocationCounter.h"
#include "support/Bytes.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Flattened;
using support::Hex;
using support::Join;

// Turns bytes into spaced upper-case hex, so that a failed comparison prints two readable strings
// rather than raw vectors. The bytes 0A FF give "0A FF", and no bytes give an empty string.
std::string HexOf(const Bytes& bytes)
{
    static const char* const kDigits = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : bytes)
    {
        // Testing the text rather than an index puts a space before all pairs but the first.
        if (!text.empty())
            text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Sizes the buffer from ValueListFlattenedSize and then demands that FlattenValueList reports the
// same number of bytes. The size calculation and the writer therefore have to agree for each set
// passed in, even where a test looks only at the bytes.
Bytes FlattenedList(const IControlPointValueSet& set)
{
    Bytes bytes(ValueListFlattenedSize(set));
    ByteWriter out(bytes.data(), bytes.size());
    EXPECT_EQ(FlattenValueList(set, out), bytes.size());
    EXPECT_OK(out.GetStatus());
    return bytes;
}

// Equal payload and extras; objects held by reference compare by content, since a reader makes new ones.
bool SameContent(const ControlPointValue& a, const ControlPointValue& b)
{
    // The extras are compared as they stand, so a subcue of -3 differs from one of -1. That is
    // stricter than IsIdenticalTo, which takes a lone negative subcue as none; the leniency test
    // relies on the strict form.
    if (a.GetType() != b.GetType() || a.ts != b.ts || a.GetClp() != b.GetClp() || a.subcue != b.subcue)
        return false;
    switch (a.GetType())
    {
        case CPV_TYPE_MESSAGE:
            // A null message matches only another null one. When a holds a message, b is tested
            // for null before it is dereferenced.
            return a.GetMessage().IsNull() ? b.GetMessage().IsNull()
                                           : b.GetMessage() && *a.GetMessage() == *b.GetMessage();
        case CPV_TYPE_BYTEBUFFER:
            if (a.GetByteBuffer().IsNull() || b.GetByteBuffer().IsNull())
                return a.GetByteBuffer().IsNull() == b.GetByteBuffer().IsNull();
            return std::ranges::equal(a.GetByteBuffer()->GetBytes(), b.GetByteBuffer()->GetBytes());
        case CPV_TYPE_GEOMETRY:
            if (a.GetGeometry().IsNull() || b.GetGeometry().IsNull())
                return a.GetGeometry().IsNull() == b.GetGeometry().IsNull();
            // Geometries are compared through their hash codes, as the list sets below are, so two
            // separately built objects with the same content pass.
            return a.GetGeometry()->HashCode() == b.GetGeometry()->HashCode();
        case CPV_TYPE_LIST:
            if (a.GetListValueSet().IsNull() || b.GetListValueSet().IsNull())
                return a.GetListValueSet().IsNull() == b.GetListValueSet().IsNull();
            return a.GetListValueSet()->HashCode() == b.GetListValueSet()->HashCode();
        case CPV_TYPE_TIMEBASE:
            if (a.GetTimeBase().IsNull() || b.GetTimeBase().IsNull())
                return a.GetTimeBase().IsNull() == b.GetTimeBase().IsNull();
            return *a.GetTimeBase() == *b.GetTimeBase();
        // NaN is unequal to itself, so two NaN floats are accepted here explicitly. Their bit
        // patterns are not compared.
        case CPV_TYPE_FLOAT: return a == b || (a.GetFloat() != a.GetFloat() && b.GetFloat() != b.GetFloat());
        default: return a == b;
    }
}

ControlPointValue Float(float f)
{
    ControlPointValue v;
    v.SetFloat(f);
    return v;
}

ControlPointValue Int32(int32_t i)
{
    ControlPointValue v;
    v.SetInt32(i);
    return v;
}

ControlPointValue Text(const std::string& s)
{
    ControlPointValue v;
    EXPECT_OK(v.SetString(String(s.c_str())));
    return v;
}

// Takes the value by copy, so the caller's original keeps its own extras. A time stamp of 0 with
// clp and subcue at -1 amounts to no extras.
ControlPointValue WithExtras(ControlPointValue v, int64_t ts, int16_t clp, int16_t subcue)
{
    v.ts = ts;
    v.SetClp(clp);
    v.subcue = subcue;
    return v;
}

// Sets the type without giving a payload. For the reference types this yields the null form, such
// as header 36 for a message, where 26 would announce one that follows.
ControlPointValue OfType(uint8_t type)
{
    ControlPointValue v;
    v.SetType(type);
    return v;
}

// The 80 bytes of a default-constructed TrajectoryPlaybackTimeBase. They follow the header 2C and
// the size 50 00 00 00, and 0x50 is 80. The failure table reuses them behind a size that is one
// too small.
const Bytes kResetTimeBaseBytes = Hex("FF FF FF FF FF FF FF 7F  FF FF FF FF FF FF FF 7F  FF FF FF FF FF FF FF 7F"
                                      "00 00 80 3F  00 00 00 00  00 00 00 00  FF FF FF FF  00 00 00 00  00 00 7A C4"
                                      "FF FF FF FF FF FF FF 7F  FF FF FF FF FF FF FF 7F  FF FF 7F 7F  FF FF 7F 7F"
                                      "00 00 00 00 00 00 00 00");

struct GoldenValue
{
    const char* name;
    ControlPointValue value;
    Bytes bytes;
};

// Builds the table shared by the first two tests. A new row must hold in both: its bytes have to
// read back to the same value, and, unless it already has extras, it must still hold when twelve
// extra bytes are put in after its first byte.
std::vector<GoldenValue> GoldenValues()
{
    ControlPointValue boolean;
    boolean.SetBool(true);
    ControlPointValue point;
    point.SetPoint(1.0f, -2.0f);
    ControlPointValue address;
    // The first element is 0x8005 as a 16-bit pattern and is written as 05 80, which shows both
    // the sign and the low-byte-first order. The last, -1, becomes FF FF.
    address.SetAddress({-32768 + 5, 2, 0, 0, 0, 0, 0, -1});
    ControlPointValue int64;
    int64.SetInt64(-2);
    ControlPointValue message;
    // The code is a number, so its low byte comes first and "abcd" appears in the bytes as 64 63
    // 62 61.
    message.SetMessage(ObtainMessage(FourCC("abcd")));
    ControlPointValue buffer;
    buffer.SetByteBuffer(ObtainByteBuffer(2, Hex("AA BB").data()));
    ControlPointValue nullBuffer;
    nullBuffer.SetByteBuffer(nullptr);
    ControlPointValue timeBase;
    timeBase.SetTimeBase(TimeBaseRef(new TrajectoryPlaybackTimeBase));
    ControlPointValue list;
    list.SetListValueSet(ConstRef<IControlPointValueSet>(new ListValueSet(Int32(7))));
    // Kept as a plain pointer so that the serial number can be set while the object is still
    // mutable. The ConstRef made below takes it over, so it must not be deleted here.
    auto* emptyGeometry = new CoreGeometry;
    emptyGeometry->serialNumber = 5;
    ControlPointValue geometry;
    geometry.SetGeometry(ConstRef<CoreGeometry>(emptyGeometry));

    // The header is 0x20 plus the type number, with 0x10 added for a null reference and 0x40 when
    // extras follow. A null byte buffer (type 11) with a subcue is thus 20 + 10 + 40 + 0B = 7B.
    // The extras are eight bytes of time stamp, two of clp and two of subcue, and the payload
    // comes after them. In the list row the size 11 is 17: eight bytes, a four-byte count and the
    // five bytes of the int32.
    return {
        {"unset", ControlPointValue(), Hex("20")},
        {"unset with a time stamp", WithExtras(ControlPointValue(), 1, -1, -1),
         Hex("60 01 00 00 00 00 00 00 00 FF FF FF FF")},
        {"bool", boolean, Hex("21 01")},
        {"float", Float(1.0f), Hex("22 00 00 80 3F")},
        {"float with extras", WithExtras(Float(1.0f), 9, 5, 0),
         Hex("62 09 00 00 00 00 00 00 00 05 00 00 00 00 00 80 3F")},
        {"int32", Int32(-2), Hex("23 FE FF FF FF")},
        {"string", Text("ab"), Hex("24 'ab' 00")},
        {"long string", Text("a longer text"), Hex("24 'a longer text' 00")},
        {"point", point, Hex("25 00 00 80 3F 00 00 00 C0")},
        {"message", message, Hex("26 30 30 4D 50 64 63 62 61 00 00 00 00")},
        {"null message", OfType(CPV_TYPE_MESSAGE), Hex("36")},
        // The geometry's archive: four empty tables, then the serial number.
        {"geometry", geometry,
         Join({Hex("27  30 30 4D 50 00 00 00 00 05 00 00 00"),
               Hex("07 00 00 00 'single' 00 47 47 53 4D 10 00 00 00 0C 00 00 00 30 30 4D 50 00 00 00 00 00 00 00 00"),
               Hex("07 00 00 00 'double' 00 47 47 53 4D 10 00 00 00 0C 00 00 00 30 30 4D 50 00 00 00 00 00 00 00 00"),
               Hex("09 00 00 00 'singlevr' 00 47 47 53 4D 10 00 00 00 0C 00 00 00 30 30 4D 50 00 00 00 00 00 00 00 00"),
               Hex("09 00 00 00 'doublevr' 00 47 47 53 4D 10 00 00 00 0C 00 00 00 30 30 4D 50 00 00 00 00 00 00 00 00"),
               Hex("05 00 00 00 'c_sn' 00 47 4E 4C 4C 08 00 00 00 05 00 00 00 00 00 00 00")})},
        {"null geometry", OfType(CPV_TYPE_GEOMETRY), Hex("37")},
        {"address", address, Hex("28 05 80 02 00 00 00 00 00 00 00 00 00 00 00 FF FF")},
        {"int64", int64, Hex("29 FE FF FF FF FF FF FF FF")},
        {"list", list, Hex("2A 11 00 00 00  FF FF FF FF FF FF FF FF  01 00 00 00 23 07 00 00 00")},
        {"null list", OfType(CPV_TYPE_LIST), Hex("3A")},
        {"byte buffer", buffer, Hex("2B 02 00 00 00 AA BB")},
        {"null byte buffer with a subcue", WithExtras(nullBuffer, 0, -1, 3),
         Hex("7B 00 00 00 00 00 00 00 00 FF FF 03 00")},
        {"null time base", OfType(CPV_TYPE_TIMEBASE), Hex("3C")},
        {"time base", timeBase, Join({Hex("2C 50 00 00 00"), kResetTimeBaseBytes})},
    };
}

TEST(FlattenedValue, EachTypeHasItsHandWrittenBytes)
{
    for (const GoldenValue& golden : GoldenValues())
    {
        EXPECT_EQ(HexOf(Flattened(golden.value)), HexOf(golden.bytes)) << golden.name;

        // Starts from an unrelated int32, so a reader that reported success without storing
        // anything would fail the comparison, even for the unset row.
        ControlPointValue read = Int32(99);
        uint32_t consumed = 0;
        EXPECT_OK(read.Unflatten(golden.bytes.data(), static_cast<uint32_t>(golden.bytes.size()), &consumed))
            << golden.name;
        EXPECT_EQ(consumed, golden.bytes.size()) << golden.name;
        EXPECT_TRUE(SameContent(read, golden.value)) << golden.name << ": " << read.ToString().GetCharacters();
    }
}

TEST(FlattenedValue, ExtrasFollowTheHeaderOfEveryType)
{
    // The time stamp 0x0102030405060708 has eight different bytes, so a wrong byte order or a
    // shifted field would show. Then come clp 5 and subcue 2, two bytes each.
    const Bytes extras = Hex("08 07 06 05 04 03 02 01 05 00 02 00");
    for (const GoldenValue& golden : GoldenValues())
    {
        // Rows that already carry extras have them in their golden bytes, so putting in a second
        // set would give a wrong expectation.
        if (golden.value.HasExtras())
            continue;
        const ControlPointValue value = WithExtras(golden.value, 0x0102030405060708, 5, 2);
        // The expected form is the golden one with bit 0x40 set in its header and the extras
        // placed between header and payload. A float's 22 00 00 80 3F becomes 62, the twelve extra
        // bytes, then 00 00 80 3F.
        Bytes expected{static_cast<uint8_t>(golden.bytes[0] | 0x40)};
        expected.insert(expected.end(), extras.begin(), extras.end());
        expected.insert(expected.end(), golden.bytes.begin() + 1, golden.bytes.end());
        EXPECT_EQ(HexOf(Flattened(value)), HexOf(expected)) << golden.name;

        ControlPointValue read;
        ASSERT_OK(read.Unflatten(expected.data(), static_cast<uint32_t>(expected.size()))) << golden.name;
        EXPECT_TRUE(SameContent(read, value)) << golden.name;
    }
}

TEST(FlattenedValue, ReaderIsLenientWhereSendersDiffer)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        status_t status;
        uint32_t consumed;
        ControlPointValue expected;
    };
    // Header 42 lacks the 0x20 bit and has eight bytes of extras instead of twelve, so the float
    // ends at 1 + 8 + 4 = 13. In the clp rows, 88 13 is 5000 and is lowered to 4094, while F9 FF
    // is -7 and is raised to -1. A subcue below -1 is kept as read. The byte buffer announces nine
    // bytes but has one, so it holds that one and six bytes are consumed. Where a size field is
    // incomplete, just the header is consumed and the reference stays null.
    const Case cases[] = {
        {"older header with a time stamp alone", Hex("42 07 00 00 00 00 00 00 00 00 00 80 3F"), kSuccess, 13,
         WithExtras(Float(1.0f), 7, -1, -1)},
        {"clp above the range", Hex("63 00 00 00 00 00 00 00 00 88 13 FF FF 01 00 00 00"), kSuccess, 17,
         WithExtras(Int32(1), 0, 4094, -1)},
        {"clp below the range", Hex("63 00 00 00 00 00 00 00 00 F9 FF FF FF 01 00 00 00"), kSuccess, 17,
         WithExtras(Int32(1), 0, -1, -1)},
        {"subcue below -1", Hex("63 00 00 00 00 00 00 00 00 FF FF FD FF 01 00 00 00"), kSuccess, 17,
         WithExtras(Int32(1), 0, -1, -3)},
        {"subcue below -1 beside a time stamp", Hex("63 04 00 00 00 00 00 00 00 FF FF FB FF 01 00 00 00"), kSuccess, 17,
         WithExtras(Int32(1), 4, -1, -5)},
        {"string without its zero byte", Hex("24 'abc'"), kSuccess, 4, Text("abc")},
        {"bool from any non-zero byte", Hex("21 02"), kSuccess, 2,
         []
         {
             ControlPointValue v;
             v.SetBool(true);
             return v;
         }()},
        {"byte-buffer size past the end", Hex("2B 09 00 00 00 AA"), kSuccess, 6,
         []
         {
             ControlPointValue v;
             v.SetByteBuffer(ObtainByteBuffer(1, Hex("AA").data()));
             return v;
         }()},
        {"byte buffer without its size", Hex("2B 01"), kSuccess, 1, OfType(CPV_TYPE_BYTEBUFFER)},
        {"message without bytes", Hex("26"), kSuccess, 1, OfType(CPV_TYPE_MESSAGE)},
        {"time base without its size", Hex("2C 01"), kSuccess, 1, OfType(CPV_TYPE_TIMEBASE)},
    };
    for (const Case& c : cases)
    {
        ControlPointValue read;
        uint32_t consumed = 0;
        EXPECT_EQ(read.Unflatten(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &consumed), c.status) << c.name;
        EXPECT_EQ(consumed, c.consumed) << c.name;
        EXPECT_TRUE(SameContent(read, c.expected)) << c.name << ": " << read.ToString().GetCharacters();
    }
}

TEST(FlattenedValue, AReadValueWritesBackAsItCameAndEqualsItsOwnForm)
{
    struct Case
    {
        const char* name;
        Bytes received;
        Bytes written;
    };
    // In the first row the time stamp 4 makes the extras worth writing, so the subcue -5 travels
    // with them and comes back. In the second, time stamp 0 and clp -1 leave nothing but the
    // negative subcue, so the writer drops the extras and emits a plain 23 header.
    const Case cases[] = {
        {"extras as they stand", Hex("63 04 00 00 00 00 00 00 00 FF FF FB FF 01 00 00 00"),
         Hex("63 04 00 00 00 00 00 00 00 FF FF FB FF 01 00 00 00")},
        // The byte form has no place for a negative subcue without other extras: it is none.
        {"a negative subcue alone", Hex("63 00 00 00 00 00 00 00 00 FF FF FB FF 01 00 00 00"), Hex("23 01 00 00 00")},
    };
    for (const Case& c : cases)
    {
        ControlPointValue read;
        ASSERT_OK(read.Unflatten(c.received.data(), static_cast<uint32_t>(c.received.size()))) << c.name;
        const Bytes written = Flattened(read);
        EXPECT_EQ(HexOf(written), HexOf(c.written)) << c.name;

        ControlPointValue reread;
        ASSERT_OK(reread.Unflatten(written.data(), static_cast<uint32_t>(written.size()))) << c.name;
        // Identity is checked in both directions and with the hash, because in the second row the
        // reread value has lost its subcue of -5. The two must still count as one value, or a
        // value would differ from its own written form.
        EXPECT_TRUE(reread.IsIdenticalTo(read)) << c.name;
        EXPECT_TRUE(read.IsIdenticalTo(reread)) << c.name;
        EXPECT_EQ(reread.HashCode(), read.HashCode()) << c.name;
    }
}

TEST(FlattenedValue, ShortOrUnknownFormsFailAndKeepThePayload)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        status_t status;
        uint32_t consumed;
    };
    // Extras that are cut short leave the consumed count untouched, hence 1234, whereas a payload
    // that fails after a complete header reports at least the header byte. Both time base rows
    // stop at 84, which is the header, the four size bytes and 79 bytes of data. In the last row
    // 80 bytes are present, but the size 4F admits 79.
    const Case cases[] = {
        {"empty", Hex(""), kError, 0},
        {"extras cut short", Hex("62 01 02 03 04 05"), kBadData, 1234},
        {"older extras cut short", Hex("42 01 02 03"), kBadData, 1234},
        {"float cut short", Hex("22 00 00"), kError, 1},
        {"address cut short", Hex("28 01 00"), kError, 1},
        {"type 13", Hex("2D"), kError, 1},
        {"type 15", Hex("2F 00 00"), kError, 1},
        {"message that does not parse", Hex("26 'XXXX'"), kError, 1},
        {"time base cut short", Join({Hex("2C 50 00 00 00"), Bytes(79)}), kError, 84},
        {"time base with a short size", Join({Hex("2C 4F 00 00 00"), kResetTimeBaseBytes}), kError, 84},
    };
    for (const Case& c : cases)
    {
        // The value begins with a known text, so a failed read that cleared or half replaced the
        // payload would be noticed. The start of 1234 likewise tells an untouched counter from one
        // set to 0.
        ControlPointValue read = Text("kept");
        uint32_t consumed = 1234;
        EXPECT_EQ(read.Unflatten(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &consumed), c.status) << c.name;
        EXPECT_EQ(consumed, c.consumed) << c.name;
        EXPECT_EQ(read.GetString(), "kept") << c.name;
    }
}

TEST(FlattenedValue, EqualTimeBasesAreReadIntoOneSharedObject)
{
    TrajectoryPlaybackTimeBase moving;
    // The fields differ from the defaults, so the match with the original below shows that the
    // contents were really read. The negative rate also lets the magnitude check tell -2 from 2.
    moving.idx = 1000;
    moving.flags = TrajectoryPlaybackTimeBase::kIsMoving;
    moving.SetRate(-2.0f);
    const Bytes form = Join({Hex("2C 50 00 00 00"), Flattened(moving)});
    ControlPointValue first;
    ControlPointValue second;
    ASSERT_OK(first.Unflatten(form.data(), static_cast<uint32_t>(form.size())));
    ASSERT_OK(second.Unflatten(form.data(), static_cast<uint32_t>(form.size())));
    ASSERT_TRUE(first.GetTimeBase());
    EXPECT_EQ(*first.GetTimeBase(), moving);
    EXPECT_EQ(first.GetTimeBase()->GetRateMagnitude(), 2.0f);
    // Compares addresses, not contents: two separate reads of equal bytes must end up with the
    // same time base object.
    EXPECT_EQ(first.GetTimeBase().GetItemPointer(), second.GetTimeBase().GetItemPointer());
    EXPECT_TRUE(first == second);

    // In a value list the second of two identical values is a repeat byte.
    const Bytes list = Join({Hex("02 00 00 00"), form, Hex("80")});
    EXPECT_EQ(HexOf(FlattenedList(QueueValueSet{first, second})), HexOf(list));
    Queue<ControlPointValue> read;
    ASSERT_OK(UnflattenValueList(read, list.data(), static_cast<uint32_t>(list.size())));
    ASSERT_EQ(read.GetNumItems(), 2u);
    // The list is read while first and second still hold the time base, and its value must refer
    // to that same object too.
    EXPECT_EQ(read[0].GetTimeBase().GetItemPointer(), first.GetTimeBase().GetItemPointer());
    EXPECT_TRUE(read[1].IsIdenticalTo(first));
}

// Builds a run by appending one value count times; a count of 0 gives an empty set.
QueueValueSet Repeated(const ControlPointValue& value, uint32_t count)
{
    QueueValueSet set;
    for (uint32_t i = 0; i < count; ++i)
        (void)set.mValues.Append(value);
    return set;
}

TEST(ValueList, RunsOfIdenticalValuesShrinkToRepeatBytes)
{
    const ControlPointValue a = Float(1.0f);
    const ControlPointValue b = Int32(2);
    const ControlPointValue minusOne = Float(-1.0f);
    ControlPointValue unsetWithStamp = WithExtras(ControlPointValue(), 5, -1, -1);
    struct Case
    {
        const char* name;
        QueueValueSet set;
        Bytes bytes;
    };
    // A byte with bit 7 set repeats the value before it, and its low seven bits plus one give the
    // number of further copies. For 200 values one is written in full and 199 remain: FF covers
    // 128 and C6, with low bits 70, covers the other 71. In the -1.0 rows the payload itself ends
    // in BF, so a writer that judged by the last byte written would take it for a repeat byte and
    // extend it. Values with different time stamps are not identical, so both are written out.
    const Case cases[] = {
        {"empty", QueueValueSet(), Hex("00 00 00 00")},
        {"five equal", Repeated(a, 5), Hex("05 00 00 00 22 00 00 80 3F 83")},
        {"two runs", QueueValueSet{a, a, b, b, b}, Hex("05 00 00 00 22 00 00 80 3F 80 23 02 00 00 00 81")},
        {"no neighbours alike", QueueValueSet{a, b, a},
         Hex("03 00 00 00 22 00 00 80 3F 23 02 00 00 00 22 00 00 80 3F")},
        {"129", Repeated(a, 129), Hex("81 00 00 00 22 00 00 80 3F FF")},
        {"130", Repeated(a, 130), Hex("82 00 00 00 22 00 00 80 3F FF 80")},
        {"200", Repeated(a, 200), Hex("C8 00 00 00 22 00 00 80 3F FF C6")},
        {"258", Repeated(a, 258), Hex("02 01 00 00 22 00 00 80 3F FF FF 80")},
        {"two of -1.0, whose last byte has bit 7", Repeated(minusOne, 2), Hex("02 00 00 00 22 00 00 80 BF 80")},
        {"130 of -1.0", Repeated(minusOne, 130), Hex("82 00 00 00 22 00 00 80 BF FF 80")},
        {"200 of -1.0", Repeated(minusOne, 200), Hex("C8 00 00 00 22 00 00 80 BF FF C6")},
        {"equal but differently stamped", QueueValueSet{WithExtras(a, 10, -1, -1), WithExtras(a, 11, -1, -1)},
         Hex("02 00 00 00 62 0A 00 00 00 00 00 00 00 FF FF FF FF 00 00 80 3F"
             "62 0B 00 00 00 00 00 00 00 FF FF FF FF 00 00 80 3F")},
        {"unset values with equal extras", Repeated(unsetWithStamp, 2),
         Hex("02 00 00 00 60 05 00 00 00 00 00 00 00 FF FF FF FF 80")},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HexOf(FlattenedList(c.set)), HexOf(c.bytes)) << c.name;

        // The queue already holds an item, which shows that reading a list appends and leaves
        // earlier items alone. The values read therefore start at index 1.
        Queue<ControlPointValue> read;
        (void)read.Append(Text("kept"));
        ASSERT_OK(UnflattenValueList(read, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.name;
        ASSERT_EQ(read.GetNumItems(), c.set.mValues.GetNumItems() + 1) << c.name;
        EXPECT_EQ(read[0].GetString(), "kept");
        for (uint32_t i = 0; i < c.set.mValues.GetNumItems(); ++i)
            ASSERT_TRUE(read[i + 1].IsIdenticalTo(c.set.mValues[i])) << c.name << " at " << i;
    }
}

TEST(ValueList, SetsWithoutSizeOrCursorWriteTheCountZero)
{
    // Both sets contain a value, so the zero count comes from the missing size or cursor and not
    // from an empty set.
    QueueValueSet noSize{Float(1.0f)};
    noSize.mHasSize = false;
    QueueValueSet noCursor{Float(1.0f)};
    noCursor.mHasCursor = false;
    EXPECT_EQ(HexOf(FlattenedList(noSize)), "00 00 00 00");
    EXPECT_EQ(HexOf(FlattenedList(noCursor)), "00 00 00 00");

    // A cursor that ends early keeps the announced count, so the reader refuses the list.
    QueueValueSet endsEarly{Float(1.0f)};
    // The set claims one value more than its cursor delivers: the count says 2 and a single float
    // follows.
    endsEarly.mReportedSizeExtra = 1;
    const Bytes bytes = FlattenedList(endsEarly);
    EXPECT_EQ(HexOf(bytes), "02 00 00 00 22 00 00 80 3F");
    Queue<ControlPointValue> read;
    EXPECT_EQ(UnflattenValueList(read, bytes.data(), static_cast<uint32_t>(bytes.size())), kBadData);
}

TEST(ValueList, ReaderRefusesListsThatDisagreeWithTheirCount)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        status_t status;
        // The number of items in the queue after the call, not the number of values read. Once the
        // count has been accepted, the queue is grown to it up front and stays that long when
        // reading fails.
        uint32_t numAppended;
    };
    // Fewer than four bytes count as an empty list, not an error. With the count 3 and two values
    // present, the queue still ends with three items. One byte stands for at most 128 values, so a
    // count of 129 with a single byte after it is refused before the queue grows.
    const Case cases[] = {
        {"no bytes", Hex(""), kSuccess, 0},
        {"three bytes", Hex("05 00 00"), kSuccess, 0},
        {"fewer values than the count", Hex("03 00 00 00 21 01 21 00"), kBadData, 3},
        {"a value after the last", Hex("01 00 00 00 21 01 21 00"), kBadData, 1},
        {"a repeat byte first", Hex("01 00 00 00 80"), kBadData, 1},
        {"a repeat past the count", Hex("02 00 00 00 21 01 81"), kBadData, 2},
        {"a value that does not read", Hex("02 00 00 00 21 01 2E"), kError, 2},
        {"a count that no bytes could hold", Hex("FF FF FF FF 21 01 FF"), kBadData, 0},
        {"a count just beyond the bytes", Hex("81 00 00 00 FF"), kBadData, 0},
    };
    for (const Case& c : cases)
    {
        Queue<ControlPointValue> read;
        EXPECT_EQ(UnflattenValueList(read, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.status) << c.name;
        EXPECT_EQ(read.GetNumItems(), c.numAppended) << c.name;
    }
}

TEST(ValueList, HostileCountsFailBeforeTheyCostMemory)
{
    {
        // One byte after the count cannot stand for more than 128 values, so this count has to be
        // refused without a single allocation. The counter is created after the bytes and the
        // queue, to keep their setup out of the figure.
        const Bytes bytes = Hex("FF FF FF FF 20");
        Queue<ControlPointValue> read;
        support::AllocationCounter counter;
        EXPECT_EQ(UnflattenValueList(read, bytes.data(), static_cast<uint32_t>(bytes.size())), kBadData);
        EXPECT_EQ(counter.GetCount(), 0u);
    }
    {
        // More values than one read may announce, though the repeat bytes could hold them.
        constexpr uint32_t kCount = 10485761;
        Bytes bytes = Hex("01 00 A0 00 20");
        // The four count bytes and the header 20 are kept, and 81920 bytes of FF are added. They
        // stand for 1 + 81920 * 128 = 10485761 values, exactly the announced count, so the refusal
        // can come only from the upper limit on counts.
        bytes.resize(4 + kCount / 128 + 1, 0xFF);
        Queue<ControlPointValue> read;
        support::AllocationCounter counter;
        EXPECT_EQ(UnflattenValueList(read, bytes.data(), static_cast<uint32_t>(bytes.size())), kBadData);
        EXPECT_EQ(counter.GetTotalBytes(), 0u);
    }
    {
        // A long text and thousands of repeat bytes would copy gigabytes of text.
        const std::string text(100000, 'x');
        constexpr uint32_t kNumRepeatBytes = 5000;
        // One full value plus 5000 repeat bytes of 128 copies make 640001. The count agrees with
        // the bytes and stays under the limit on counts, which leaves the volume of copied text as
        // the reason to refuse.
        const uint32_t count = 1 + 128 * kNumRepeatBytes;
        Bytes bytes = Hex("00 00 00 00 24");
        // The count is stored low byte first. 640001 fits in three bytes, so the fourth stays 0.
        bytes[0] = static_cast<uint8_t>(count);
        bytes[1] = static_cast<uint8_t>(count >> 8);
        bytes[2] = static_cast<uint8_t>(count >> 16);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), kNumRepeatBytes, 0xFF);
        Queue<ControlPointValue> read;
        support::AllocationCounter counter;
        EXPECT_EQ(UnflattenValueList(read, bytes.data(), static_cast<uint32_t>(bytes.size())), kBadData);
        // The queue of the announced values, and no more than the allowed copies of the text.
        EXPECT_LT(counter.GetTotalBytes(), uint64_t{count} * sizeof(ControlPointValue) + (uint64_t{80} << 20));
    }
}

TEST(ValueList, AQueueThatCannotGrowReportsIt)
{
    const Bytes bytes = Hex("04 00 00 00 21 01 83");
    Queue<ControlPointValue> read;
    support::AllocationCounter counter;
    // Set up after the bytes and the queue exist, so the failure strikes the queue's growth inside
    // the reader. The queue must then still be empty.
    counter.FailAfter(0);
    EXPECT_EQ(UnflattenValueList(read, bytes.data(), static_cast<uint32_t>(bytes.size())), kOutOfMemory);
    EXPECT_EQ(read.GetNumItems(), 0u);
}

// Draws a value of a random type, with payloads from small ranges so that equal neighbours turn up
// now and then and longer runs can form. Null geometries and null lists are among the results;
// time bases are not. The subcue never goes below -1, since a lone lower one would not come back
// from its bytes.
ControlPointValue RandomValue(std::mt19937& random)
{
    ControlPointValue value;
    std::uniform_int_distribution<int> pick(0, 11);
    switch (pick(random))
    {
        case 0: break;
        case 1: value.SetBool(random() % 2 != 0); break;
        case 2: value.SetFloat(static_cast<float>(random() % 5) - 2.0f); break;
        case 3: value.SetInt32(static_cast<int32_t>(random() % 3)); break;
        case 4:
            (void)value.SetString(String(std::string(random() % 12, static_cast<char>('a' + random() % 3)).c_str()));
            break;
        case 5: value.SetPoint(static_cast<float>(random() % 2), -1.5f); break;
        case 6: value.SetAddress({static_cast<int16_t>(random()), static_cast<int16_t>(random() % 3)}); break;
        case 7: value.SetInt64(static_cast<int64_t>(random()) << 31); break;
        case 8:
            // Uses 0 to 3 of the four bytes, so empty but non-null buffers are covered as well.
            value.SetByteBuffer(ObtainByteBuffer(static_cast<uint32_t>(random() % 4), Hex("01 02 03 04").data()));
            break;
        case 9:
        {
            MessageRef message = ObtainMessage(static_cast<uint32_t>(random()));
            EXPECT_OK(message->AddInt32(String("n"), static_cast<int32_t>(random())));
            value.SetMessage(message);
            break;
        }
        case 10:
        {
            if (random() % 2)
            {
                value.SetType(CPV_TYPE_GEOMETRY);
                break;
            }
            ConstRef<CoreGeometry> geometry(new CoreGeometry);
            IndexRangeSet ranges;
            EXPECT_NE(ranges.ranges.Append(IndexRange{0, static_cast<int16_t>(random() % 9)}), nullptr);
            // The cast is allowed because the object was created non-const just above and nothing
            // else refers to it yet. The changes are made before the geometry is handed to the
            // value.
            EXPECT_NE(const_cast<CoreGeometry&>(*geometry).singleMappings.Put(ControlPointAddress{1}, ranges), nullptr);
            const_cast<CoreGeometry&>(*geometry).serialNumber = random();
            value.SetGeometry(geometry);
            break;
        }
        default: value.SetType(CPV_TYPE_LIST); break;
    }
    // About one value in three gets extras. The random number is converted to int before 1 is
    // subtracted, so 0 becomes -1 rather than a huge unsigned number. Time stamp 0 with both
    // others at -1 gives a value without extras again.
    if (random() % 3 == 0)
        value = WithExtras(value, static_cast<int64_t>(random() % 3),
                           static_cast<int16_t>(static_cast<int>(random() % 3) - 1),
                           static_cast<int16_t>(static_cast<int>(random() % 3) - 1));
    return value;
}

QueueValueSet RandomList(std::mt19937& random)
{
    QueueValueSet set;
    // The target is 0 to 299, so empty lists occur. It is checked between runs, not within them,
    // so the last run can carry the set past it.
    const uint32_t length = random() % 300;
    while (set.mValues.GetNumItems() < length)
    {
        const ControlPointValue value = RandomValue(random);
        // About half of the values stand alone. The others form runs of up to 300, long enough to
        // need several repeat bytes.
        for (uint32_t run = 1 + (random() % 2 ? random() % 300 : 0); run > 0; --run)
            (void)set.mValues.Append(value);
    }
    return set;
}

TEST(ValueList, RandomListsSurviveTheirBytes)
{
    // The fixed seed makes a failure repeatable with the same standard library; the sequence drawn
    // by uniform_int_distribution may differ between libraries.
    std::mt19937 random(20261228);
    for (int round = 0; round < 200; ++round)
    {
        const QueueValueSet set = RandomList(random);
        const Bytes bytes = FlattenedList(set);
        Queue<ControlPointValue> read;
        ASSERT_OK(UnflattenValueList(read, bytes.data(), static_cast<uint32_t>(bytes.size())));
        ASSERT_EQ(read.GetNumItems(), set.mValues.GetNumItems());
        for (uint32_t i = 0; i < read.GetNumItems(); ++i)
            ASSERT_TRUE(SameContent(read[i], set.mValues[i])) << round << " at " << i;
    }
}

TEST(ValueList, CutAndMutatedBytesGiveAStatusAndNoOverRead)
{
    std::mt19937 random(7);
    QueueValueSet set;
    for (int i = 0; i < 40; ++i)
        (void)set.mValues.Append(RandomValue(random));
    // A last value of fixed size, so that no cut list reads as complete.
    (void)set.mValues.Append(Int32(77));
    const Bytes whole = FlattenedList(set);

    for (size_t length = 0; length <= whole.size(); ++length)
    {
        // Each prefix gets a buffer of its own length, so that a read past the cut leaves the
        // vector's contents instead of landing in the rest of the list.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        Queue<ControlPointValue> read;
        const status_t status = UnflattenValueList(read, cut.data(), static_cast<uint32_t>(cut.size()));
        // Prefixes of 0 to 3 bytes read as an empty list and succeed. From 4 bytes on, the count
        // is complete and demands the whole list.
        EXPECT_EQ(status.IsSuccess(), length < 4 || length == whole.size()) << length;
    }
    for (int round = 0; round < 3000; ++round)
    {
        Bytes mutated = whole;
        // Overwrites one to four bytes at random places. A place may be hit twice or get its old
        // value back, and the result may still be a valid list, so the status is not checked: the
        // call just has to return.
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
            mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
        Queue<ControlPointValue> read;
        (void)UnflattenValueList(read, mutated.data(), static_cast<uint32_t>(mutated.size()));
    }
}

} // namespace
} // namespace zentcommon
