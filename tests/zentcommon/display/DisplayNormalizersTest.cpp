/*
 * Checks the display normalizers, which turn control point values into text and typed text back
 * into values, against tables of expected results. One set of constant instances serves four
 * tables: showing, reading, key-by-key entry and offered values. A row points to an instance, and
 * the loop below its table calls that instance and compares the outcome. Rows for showing and
 * reading also carry flags, because a relative change follows other limits and sign rules than an
 * absolute value. The last test calls the getters instead and checks when two calls give the same
 * instance.
 */
#include "support/NormalizerTestValues.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/display/DelayDisplayNormalizers.h"
#include "zentcommon/display/GainDisplayNormalizers.h"
#include "zentcommon/display/IdentifierDisplayNormalizers.h"
#include "zentcommon/display/LabelListDisplayNormalizers.h"
#include "zentcommon/display/PanDisplayNormalizer.h"
#include "zentcommon/display/RateDisplayNormalizers.h"
#include "zentcommon/display/TimeCodeDisplayNormalizers.h"
#include "zentcommon/util/TimeCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace zentcommon
{
namespace
{

using test::Float;
using test::Int32;
using test::Int64;

// Wraps text as a string value, the form in which DenormalizeValue takes what the user typed. A
// failed SetString is recorded as a test failure but does not stop the caller, so the table under
// construction is still completed and run.
ControlPointValue Text(const char* text)
{
    ControlPointValue value;
    EXPECT_OK(value.SetString(String(text)));
    return value;
}

// No flag set. The same flag word goes to both directions, and it can change the result: "R150"
// reads as 1.0 with this one, cut to the pan range, but as 1.5 with the relative flag.
constexpr uint32_t kAbsolute = 0;
constexpr uint32_t kRelative = kNormalizerFlagRelative;
constexpr uint32_t kPrefixed = kNormalizerFlagPrefix;

constexpr int64_t kMillisecond = 1000000;
// The ends of the integer ranges appear as inputs and as expected results, to pin down that
// arithmetic at the limits saturates or widens instead of wrapping. kIndex, for one, must show the
// largest Int32 as 2147483648, which no longer fits in an Int32.
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

/// A packed time code: format, hours, minutes, seconds, frames, flags.
int32_t Packed(uint8_t format, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t flags = 0)
{
    // The braces fill the time code by position, so the arguments have to stay in this order. The
    // cast is there because the normalizers take a time-code word as a signed Int32 value.
    return static_cast<int32_t>(PackTimeCode({format, hours, minutes, seconds, frames, flags}));
}

// The instances under test, each configured as the lookups configure theirs.
const PanDisplayNormalizer kLRPan(true);
// The constructor argument picks the letters for the two sides: L and R for true, A and B for
// false. Here -0.5 shows as "A50" and "b 20" reads as 0.2.
const PanDisplayNormalizer kABPan(false);
// The argument selects the gain limit: 18 dB either way for false, 15 dB for true. A relative
// change may span the whole range, so "40" reads as 36 on the wide one. An absolute number without
// a sign counts as a cut, "6" giving -6, and a plus counts only as the very first character: " +6"
// gives -6 as well.
const EQGainDisplayNormalizer kWideEQ(false);
const EQGainDisplayNormalizer kNarrowEQ(true);
// The argument is the suffix put behind the number, as in "26dBu". Typed gains are held to 10..65,
// and text without a number ends at the lower limit: "abc" reads as 10.
const PreampGainDisplayNormalizer kPreamp("dBu");
// Knows two levels, 16 and 26, and typed numbers go to one of them: 19 reads as 16 and 20 already
// as 26.
const AnalogScaleDisplayNormalizer kAnalog("dB");
// The first argument selects the unit, while the value itself stays in nanoseconds: 1500000 shows
// as "1.500mS" here. Typed delays are capped at 2000000000, two seconds, so "5000" milliseconds
// read as that. Without a negative minimum an absolute value below zero shows as empty text, and
// "-3" reads as 0.
const DelayDisplayNormalizer kMillis(1, true, false);
// The explicit minimum of minus two seconds lets negative absolute delays through in both
// directions, so -1500000 shows as "-1.500mS" and reads back as itself.
const DelayDisplayNormalizer kMillisTrim(1, true, true, -2000000000);
const DelayDisplayNormalizer kSeconds(0, true, false);
const DelayDisplayNormalizer kMicros(2, true, false);
// Shows the bare number without a unit. It takes no decimal point during text entry, and a leading
// space makes the typed text read as 0.
const DelayDisplayNormalizer kNanos(3, false, false);
// Distance units convert through the time sound needs. 2912056 ns show as "1.00m", yet "1.00m"
// reads as 2912055: reading has to lead back to the same text, not to the same nanosecond.
const DelayDisplayNormalizer kMetres(4, true, false);
const DelayDisplayNormalizer kFeet(5, true, false);
const DelayDisplayNormalizer kTenths(6, true, false);
// Shows milliseconds with five decimals, 12345600 ns as "12.34560", and caps typed delays at
// 682656250 ns, so "1000" reads as 682.65625 ms.
const EcovaERDelayDisplayNormalizer kEcova;
const WaitFadeDisplayNormalizer kWaitFade(false);
// Values are milliseconds shown as seconds, with digits cut off and not rounded. True drops the
// decimals of long times: 12000 shows as "12" here and as "12.00" on kWaitFade, while 9999 still
// shows as "9.99" here.
const WaitFadeDisplayNormalizer kWholeWaitFade(true);
// The first argument switches the time on, the second the name of the format in parentheses. With
// the name alone, as on kMTCName, the parentheses go, and with neither the text is empty.
const MTCDisplayNormalizer kMTCBoth(true, true);
const MTCDisplayNormalizer kMTCTime(true, false);
const MTCDisplayNormalizer kMTCName(false, true);
const MTCDisplayNormalizer kMTCNeither(false, false);
// Treats the value as a signed count of frames at 30 per second. 108000 frames are 3600 seconds
// and show as "01:00:00.00"; -1830 frames are 61 seconds and show as "-00:01:01.00".
const MTCCountDisplayNormalizer kCount;
// The argument is the time-code format. With 30 frames per second, 3723500000000 ns are 1 h 2 min
// 3.5 s, and the half second becomes frame 15: "01:02:03:15.00".
const NanosecondSMPTEDisplayNormalizer kSMPTE30(7);
// Counts whole nanoseconds behind the point instead of frames. Typed "3.5" is therefore 3 seconds
// and 5 nanoseconds, 3000000005, and not three and a half seconds.
const NanosecondSMPTEDisplayNormalizer kSMPTENanos(1);
// Drop-frame counting skips the labels 00 and 01 at the start of a minute, apart from every tenth
// one. One minute holds 1800 frames, and the next frame is thus labelled "00;01;00;02.00".
const NanosecondSMPTEDisplayNormalizer kSMPTE30Drop(8);
// The argument is the style, which decides which types the list holds and so what a fragment of
// typed text matches. Text without a match reads as -1, whereas blank text reads as an unset
// value.
const EQTypeDisplayNormalizer kEQType0(0);
const EQTypeDisplayNormalizer kEQType1(1);
const EQTypeDisplayNormalizer kEQType3(3);
const Vexa3LocationDisplayNormalizer kVexa3;
const AESClockSourceDisplayNormalizer kAES;
// False shows whole kilohertz, rounded, so 44500 gives "45 kHz". Typed rates go to the nearest of
// 48, 64, 96 and 192 kHz; "80" lies midway between two of them and reads as the lower, 64000.
const SampleRateDisplayNormalizer kRounded(false);
// Shows two decimals cut off, 44056 as "44.05", but reads three, so "44.056" gives 44056. Typed
// rates are not moved to a standard one.
const SampleRateDisplayNormalizer kPrecise(true);
// Picks the largest unit that divides the rate evenly: 524288 is 512 times 1024 and shows as "512
// kB/sec", while 1000 stays in bytes. The value is treated as unsigned, with -1 reserved for
// "Unlimited". "4096 MB" is 4294967296, too large for 32 bits, and is held at -2, one below the
// reserved value.
const UDPOutputRateDisplayNormalizer kUDP;
// Values count from 0 and texts from 1, so 0 shows as "1" and "0" reads as -1, no index. A
// relative value is shown and read without that shift.
const IndexDisplayNormalizer kIndex;
// The prefix shows only when the prefix flag is passed, 4 then giving "Ch 5", but it is accepted
// in typed text without the flag and in either case.
const IndexDisplayNormalizer kChannel(String("Ch "), 31);
// The first argument limits how many paths are shown, the second how many dotted parts of each
// remain: "a.b.c,d.e.f" becomes "a.b, d.e" here and "a.b" on kFirstPath. Blanks around parts and
// empty entries disappear, but reading returns the typed text unaltered, blanks included.
const AVBPathNameDisplayNormalizer kPaths(AVBPathNameDisplayNormalizer::kNoLimit, 2);
const AVBPathNameDisplayNormalizer kFirstPath(1, 2);
// Packs two numbers into one Int32, the first in the upper 16 bits: 3 and 12 show as "3,12". -1
// means unset, and that is also the result for a lone number or for one too large, such as 40000.
const CueListEntryIDChordDisplayNormalizer kChord;

struct ShowCase
{
    // Not owned. The rows point to the constants above, which live as long as the program.
    const IControlPointValueNormalizer* normalizer;
    ControlPointValue value;
    uint32_t flags;
    // An empty string is a different expectation from null: kMillis answers a negative delay with
    // an empty string, while kLRPan answers an Int32 with an unset value.
    const char* text; ///< null: an unset value
};

// Covers rounding, wrong value types and extreme inputs of each kind of display. Pan rounds halves
// away from zero, so -0.125 is 12.5 percent and shows as "L13", while 0.004 rounds to 0 and shows
// as "C".
TEST(DisplayNormalizers, ShowValuesAsText)
{
    const ShowCase cases[] = {
        {&kLRPan, Float(0.004f), kAbsolute, "C"},
        {&kLRPan, Float(-0.125f), kAbsolute, "L13"},
        {&kLRPan, Float(0.25f), kAbsolute, "R25"},
        {&kABPan, Float(-0.5f), kAbsolute, "A50"},
        {&kLRPan, Int32(1), kAbsolute, nullptr},
        {&kLRPan, Float(3e38f), kAbsolute, "R9223372036854775807"},
        {&kLRPan, Float(-3e38f), kAbsolute, "L9223372036854775808"},
        {&kWideEQ, Float(3.0f), kAbsolute, "+3.0"},
        {&kWideEQ, Float(-0.04f), kAbsolute, "-0.0"},
        {&kWideEQ, Int32(3), kAbsolute, ""},
        {&kPreamp, Float(26.0f), kAbsolute, "26dBu"},
        {&kPreamp, Int32(26), kAbsolute, "N/A"},
        {&kAnalog, Float(16.0f), kAbsolute, "16dB"},
        {&kMillis, Int64(1500000), kAbsolute, "1.500mS"},
        {&kMillis, Int64(1499), kAbsolute, "0.001mS"},
        {&kMillis, Int64(499), kAbsolute, "0.000mS"},
        {&kMillis, Int64(-5), kAbsolute, ""},
        {&kMillis, Int32(5), kAbsolute, ""},
        {&kMillisTrim, Int64(-1500000), kAbsolute, "-1.500mS"},
        {&kMillisTrim, Int64(kInt64Min), kAbsolute, "-9223372036854.776mS"},
        {&kMillisTrim, Int64(kInt64Max), kAbsolute, "9223372036854.776mS"},
        {&kSeconds, Int64(999999999), kAbsolute, "1.000S"},
        {&kTenths, Int64(1550000), kAbsolute, "1.5mS"},
        {&kMicros, Int64(250000), kAbsolute, "250uS"},
        {&kNanos, Int64(7), kAbsolute, "7"},
        {&kMetres, Int64(2912056), kAbsolute, "1.00m"},
        {&kFeet, Int64(887594), kAbsolute, "1.00f"},
        {&kEcova, Int64(12345600), kAbsolute, "12.34560"},
        {&kWaitFade, Int32(2500), kAbsolute, "2.50"},
        {&kWaitFade, Int32(12000), kAbsolute, "12.00"},
        {&kWholeWaitFade, Int32(12000), kAbsolute, "12"},
        {&kWholeWaitFade, Int32(9999), kAbsolute, "9.99"},
        {&kWaitFade, Int32(-50), kRelative, "-0.05"},
        {&kWaitFade, Int32(-1500), kRelative, "-1.50"},
        {&kWaitFade, Int32(kInt32Min), kRelative, "-2147483.64"},
        {&kWaitFade, Float(1.0f), kAbsolute, "0.00"},
        {&kMTCBoth, Int32(Packed(8, 1, 0, 0, 0, 4)), kAbsolute, "01;00;00.00 (30DF)"},
        {&kMTCBoth, Int32(Packed(8, 1, 0, 0, 0)), kAbsolute, "01:00:00.00 (30DF)"},
        {&kMTCTime, Int32(Packed(7, 1, 2, 3, 4)), kAbsolute, "01:02:03.04"},
        {&kMTCName, Int32(Packed(3, 1, 2, 3, 4)), kAbsolute, "24fps"},
        {&kMTCNeither, Int32(Packed(3, 1, 2, 3, 4)), kAbsolute, ""},
        {&kMTCBoth, Int32(0), kAbsolute, "N/A"},
        {&kMTCBoth, Int32(Packed(31, 1, 2, 3, 4)), kAbsolute, "01:02:03.04 (Unknown)"},
        {&kCount, Int32(108000), kAbsolute, "01:00:00.00"},
        {&kCount, Int32(-1830), kAbsolute, "-00:01:01.00"},
        {&kCount, Int32(kInt32Min), kAbsolute, "-19884:06:28.08"},
        {&kCount, Int64(1), kAbsolute, "N/A"},
        {&kSMPTE30, Int64(3723500000000), kAbsolute, "01:02:03:15.00"},
        {&kSMPTENanos, Int64(1500000000), kAbsolute, "00:00:01.500000000"},
        {&kSMPTENanos, Int64(-1500000000), kAbsolute, "-00:00:01.500000000"},
        {&kSMPTE30Drop, Int64(60000000000), kAbsolute, "00;01;00;02.00"},
        {&kSMPTE30, Int64(kInt64Max), kAbsolute, ""},
        {&kSMPTENanos, Int64(kInt64Min), kAbsolute, "-2562047:47:16.854775808"},
        {&kEQType1, Int32(9), kAbsolute, "LoShlf"},
        {&kEQType1, Int32(14), kAbsolute, nullptr},
        {&kEQType1, Int32(-1), kAbsolute, nullptr},
        {&kVexa3, Int32(4), kAbsolute, "Output Post EQ"},
        {&kVexa3, Int32(7), kAbsolute, "???"},
        {&kAES, Int32(0), kAbsolute, "AES Input Pair 1"},
        {&kAES, Int32(11), kAbsolute, "AES Input Pair 12"},
        {&kAES, Int32(12), kAbsolute, "Internal 96kHz"},
        {&kAES, Int32(13), kAbsolute, "External (local)"},
        {&kAES, Int32(14), kAbsolute, nullptr},
        {&kRounded, Int32(44100), kAbsolute, "44 kHz"},
        {&kRounded, Int32(44500), kAbsolute, "45 kHz"},
        {&kRounded, Int32(-1), kAbsolute, ""},
        {&kRounded, Float(48000.0f), kAbsolute, ""},
        {&kRounded, Int32(kInt32Max), kAbsolute, "2147484 kHz"},
        {&kPrecise, Int32(44100), kAbsolute, "44.10"},
        {&kPrecise, Int32(48000), kAbsolute, "48.00"},
        {&kPrecise, Int32(44056), kAbsolute, "44.05"},
        {&kUDP, Int32(-1), kAbsolute, "Unlimited"},
        {&kUDP, Int32(2097152), kAbsolute, "2 MB/sec"},
        {&kUDP, Int32(524288), kAbsolute, "512 kB/sec"},
        {&kUDP, Int32(1000), kAbsolute, "1000 bytes/sec"},
        {&kUDP, Int32(0), kAbsolute, "0 MB/sec"},
        {&kUDP, Int32(-2), kAbsolute, "4294967294 bytes/sec"},
        {&kIndex, Int32(0), kAbsolute, "1"},
        {&kIndex, Int32(31), kAbsolute, "32"},
        {&kIndex, Int32(-1), kAbsolute, ""},
        {&kIndex, Int32(0), kRelative, "0"},
        {&kIndex, Int32(-3), kRelative, ""},
        {&kIndex, Int32(kInt32Max), kAbsolute, "2147483648"},
        {&kIndex, Float(1.0f), kRelative, "0"},
        {&kChannel, Int32(4), kPrefixed, "Ch 5"},
        {&kChannel, Int32(4), kAbsolute, "5"},
        {&kPaths, Text("a.b.c,d.e.f"), kAbsolute, "a.b, d.e"},
        {&kFirstPath, Text("a.b.c,d.e.f"), kAbsolute, "a.b"},
        {&kPaths, Text(" a . b ,, c"), kAbsolute, "a.b, c"},
        {&kPaths, Int32(1), kAbsolute, nullptr},
        {&kChord, Int32(3 << 16 | 12), kAbsolute, "3,12"},
        {&kChord, Int32(-1), kAbsolute, "Unset"},
    };
    for (const ShowCase& c : cases)
    {
        // The assertions below print the texts but not what led to them; the trace adds the input
        // value to their messages.
        SCOPED_TRACE(c.value.ToString().GetCharacters());
        const ControlPointValue shown = c.normalizer->NormalizeValue(c.value, c.flags);
        if (!c.text)
        {
            EXPECT_EQ(shown.GetType(), CPV_TYPE_UNSET);
            // An unset value has no text to compare, so the row is done.
            continue;
        }
        // A wrong type ends the whole test here, before GetString is asked for text the value does
        // not hold. A wrong text below fails its own row and lets the loop go on.
        ASSERT_EQ(shown.GetType(), CPV_TYPE_STRING);
        EXPECT_EQ(shown.GetString(), c.text);
    }
}

struct ParseCase
{
    const IControlPointValueNormalizer* normalizer;
    const char* text;
    uint32_t flags;
    // The type counts as well as the number, because the comparison is for identity: an Int32
    // result does not satisfy an Int64 expectation.
    ControlPointValue expected; ///< unset: an unset value
};

// Feeds typed text through DenormalizeValue, including text with missing parts, stray blanks and
// numbers beyond the range. Time codes fill in from the right, so "2:03:15.50" has no hours and
// means 2 min 3 s plus 15.5 of 30 frames, 123516666666 ns. A format in parentheses overrides the
// configured one, the last of several winning: "(25fps) 00:00:01:12" is 1 s plus 12/25 s,
// 1480000000 ns.
TEST(DisplayNormalizers, ReadTypedText)
{
    const ParseCase cases[] = {
        {&kLRPan, "R150", kAbsolute, Float(1.0f)},
        {&kLRPan, "R150", kRelative, Float(1.5f)},
        {&kLRPan, "L250", kRelative, Float(-2.0f)},
        {&kLRPan, "50", kAbsolute, Float(-0.5f)},
        {&kLRPan, "+50", kAbsolute, Float(0.5f)},
        {&kLRPan, "C", kAbsolute, Float(0.0f)},
        {&kLRPan, "  ", kAbsolute, ControlPointValue()},
        {&kABPan, "b 20", kAbsolute, Float(0.2f)},
        {&kABPan, "20", kAbsolute, Float(-0.2f)},
        {&kLRPan, "R1e999", kAbsolute, Float(1.0f)},
        {&kWideEQ, "6", kAbsolute, Float(-6.0f)},
        {&kWideEQ, "+6", kAbsolute, Float(6.0f)},
        {&kWideEQ, "25", kAbsolute, Float(-18.0f)},
        {&kWideEQ, "+25", kAbsolute, Float(18.0f)},
        {&kWideEQ, "6", kRelative, Float(6.0f)},
        {&kWideEQ, "40", kRelative, Float(36.0f)},
        {&kNarrowEQ, "-20", kAbsolute, Float(-15.0f)},
        {&kWideEQ, " +6", kAbsolute, Float(-6.0f)},
        {&kWideEQ, "nan", kAbsolute, Float(0.0f)},
        {&kWideEQ, "+1e999", kAbsolute, Float(18.0f)},
        {&kWideEQ, "", kAbsolute, ControlPointValue()},
        {&kPreamp, "70", kAbsolute, Float(65.0f)},
        {&kPreamp, "5", kAbsolute, Float(10.0f)},
        {&kPreamp, "abc", kAbsolute, Float(10.0f)},
        {&kPreamp, "N/A", kAbsolute, ControlPointValue()},
        {&kPreamp, "999999999999999999999999999999", kAbsolute, Float(65.0f)},
        {&kAnalog, "19", kAbsolute, Float(16.0f)},
        {&kAnalog, "20", kAbsolute, Float(26.0f)},
        {&kAnalog, "+16 dB", kAbsolute, Float(16.0f)},
        {&kAnalog, "n", kAbsolute, ControlPointValue()},
        {&kMillis, "2.5", kAbsolute, Int64(2500000)},
        {&kMillis, "5000", kAbsolute, Int64(2000000000)},
        {&kMillis, "-3", kAbsolute, Int64(0)},
        {&kMillis, "-3", kRelative, Int64(-3000000)},
        {&kMillis, "1e30", kAbsolute, Int64(2000000000)},
        {&kMillis, "-1e30", kRelative, Int64(-2000000000)},
        {&kMillisTrim, "-1.5mS", kAbsolute, Int64(-1500000)},
        {&kSeconds, "1.5", kAbsolute, Int64(1500000000)},
        {&kMicros, "250uS", kAbsolute, Int64(250000)},
        {&kNanos, "7", kAbsolute, Int64(7)},
        {&kNanos, " 7", kAbsolute, Int64(0)},
        {&kNanos, "999999999999999999999999999999", kAbsolute, Int64(2000000000)},
        {&kMetres, "1.00m", kAbsolute, Int64(2912055)},
        {&kFeet, "1.00f", kAbsolute, Int64(887594)},
        {&kTenths, "1.5", kAbsolute, Int64(1500000)},
        {&kEcova, "1000", kAbsolute, Int64(682656250)},
        {&kEcova, "12.3456", kAbsolute, Int64(12345600)},
        {&kEcova, "", kAbsolute, ControlPointValue()},
        {&kWaitFade, "2.01", kAbsolute, Int32(2010)},
        {&kWaitFade, "2.0019", kAbsolute, Int32(2001)},
        {&kWaitFade, "3000000", kAbsolute, Int32(999990)},
        {&kWaitFade, "1e30", kAbsolute, Int32(999990)},
        {&kWaitFade, "-1.5", kRelative, Int32(-1500)},
        {&kWaitFade, "-1.5", kAbsolute, Int32(0)},
        {&kWaitFade, "", kAbsolute, Int32(0)},
        {&kMTCBoth, "1:2:3.4 30fps", kAbsolute, Int32(Packed(7, 1, 2, 3, 4))},
        {&kMTCBoth, "00:00:10 29.97fps drop frame", kAbsolute, Int32(Packed(6, 0, 0, 10, 0))},
        {&kMTCBoth, "1:2:3 25 fps", kAbsolute, Int32(Packed(7, 1, 2, 3, 25))},
        {&kMTCBoth, "1:2:3:45", kAbsolute, Int32(Packed(7, 1, 2, 3, 29))},
        {&kMTCBoth, "30:75:3", kAbsolute, Int32(Packed(7, 23, 59, 3, 0))},
        {&kMTCBoth, "1:2:3 drop", kAbsolute, Int32(Packed(7, 1, 2, 3, 0, 4))},
        {&kMTCBoth, "fps", kAbsolute, Int32(Packed(7, 0, 0, 0, 0))},
        {&kMTCBoth, "1:2:3.-4", kAbsolute, Int32(Packed(7, 1, 2, 3, 29))},
        {&kCount, "1:00:00.00", kAbsolute, Int32(108000)},
        {&kCount, "-0:1:1", kAbsolute, Int32(-1830)},
        {&kCount, "99:99:99.99", kAbsolute, Int32(23 * 108000 + 59 * 1800 + 59 * 30 + 29)},
        {&kSMPTE30, "1:02:03:15", kAbsolute, Int64(3723500000000)},
        {&kSMPTE30, "2:03:15.50", kAbsolute, Int64(123516666666)},
        {&kSMPTE30, "5", kAbsolute, Int64(5000000000)},
        {&kSMPTENanos, "3.5", kAbsolute, Int64(3000000005)},
        {&kSMPTE30, "(25fps) 00:00:01:12", kAbsolute, Int64(1480000000)},
        {&kSMPTE30, "(30fps)(25fps) 00:00:01:12", kAbsolute, Int64(1480000000)},
        {&kSMPTE30, "-00:00:01:00", kAbsolute, Int64(-1000000000)},
        {&kSMPTENanos, "40000000:00:00.0", kAbsolute, Int64(kInt64Max - 1)},
        {&kSMPTENanos, "-2562048:0:0.0", kAbsolute, Int64(-(kInt64Max - 1))},
        {&kSMPTE30, "4294967295:4294967295:4294967295:4294967295.4294967295", kAbsolute, Int64(kInt64Max - 1)},
        {&kSMPTE30, "(Invalid) 1:2:3:4", kAbsolute, Int64(0)},
        {&kEQType3, "low", kAbsolute, Int32(3)},
        {&kEQType3, "low s", kAbsolute, Int32(9)},
        {&kEQType3, "o", kAbsolute, Int32(0)},
        {&kEQType3, "x", kAbsolute, Int32(-1)},
        {&kEQType0, "b", kAbsolute, Int32(0)},
        {&kEQType0, " ", kAbsolute, ControlPointValue()},
        {&kVexa3, "POST EQ", kAbsolute, Int32(4)},
        {&kVexa3, "post", kAbsolute, Int32(0)},
        {&kVexa3, "pre delay", kAbsolute, Int32(3)},
        {&kVexa3, "nowhere", kAbsolute, Int32(-1)},
        {&kAES, "pair 3", kAbsolute, Int32(2)},
        {&kAES, "96", kAbsolute, Int32(12)},
        {&kAES, "13", kAbsolute, ControlPointValue()},
        {&kAES, "ext", kAbsolute, Int32(13)},
        {&kAES, "int", kAbsolute, Int32(12)},
        {&kAES, "Internal", kAbsolute, Int32(12)},
        {&kAES, "External (local)", kAbsolute, Int32(13)},
        {&kAES, "xyz", kAbsolute, ControlPointValue()},
        {&kRounded, "44.1 kHz", kAbsolute, Int32(48000)},
        {&kRounded, "80", kAbsolute, Int32(64000)},
        {&kRounded, "150", kAbsolute, Int32(192000)},
        {&kRounded, "-99999999999", kAbsolute, Int32(48000)},
        {&kRounded, "", kAbsolute, ControlPointValue()},
        {&kPrecise, "44.1", kAbsolute, Int32(44100)},
        {&kPrecise, "44.100", kAbsolute, Int32(44100)},
        {&kPrecise, "44.056", kAbsolute, Int32(44056)},
        {&kPrecise, "44.1234", kAbsolute, Int32(44123)},
        {&kPrecise, "48", kAbsolute, Int32(48000)},
        {&kPrecise, "99999999999", kAbsolute, Int32(kInt32Max)},
        {&kUDP, "unlimited", kAbsolute, Int32(-1)},
        {&kUDP, "2 MB/sec", kAbsolute, Int32(2097152)},
        {&kUDP, "512 kB", kAbsolute, Int32(524288)},
        {&kUDP, "100", kAbsolute, Int32(100)},
        {&kUDP, "4096 MB", kAbsolute, Int32(-2)},
        {&kUDP, "-1", kAbsolute, Int32(-1)},
        {&kUDP, "-99999999999 MB", kAbsolute, Int32(kInt32Min)},
        {&kIndex, "40", kAbsolute, Int32(31)},
        {&kIndex, "0", kAbsolute, Int32(-1)},
        {&kIndex, "", kAbsolute, Int32(-1)},
        {&kIndex, "-3", kRelative, Int32(-3)},
        {&kIndex, "40", kRelative, Int32(31)},
        {&kIndex, "-99999999999", kAbsolute, Int32(-1)},
        {&kChannel, "ch 5", kAbsolute, Int32(4)},
        {&kChannel, "CH 5", kAbsolute, Int32(4)},
        {&kPaths, " a.b ", kAbsolute, Text(" a.b ")},
        {&kChord, "3, 12", kAbsolute, Int32(3 << 16 | 12)},
        {&kChord, "3", kAbsolute, Int32(-1)},
        {&kChord, "40000,1", kAbsolute, Int32(-1)},
        {&kChord, "Unset", kAbsolute, Int32(-1)},
        {&kChord, "", kAbsolute, ControlPointValue()},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const ControlPointValue parsed = c.normalizer->DenormalizeValue(Text(c.text), c.flags);
        // Compares values and not texts, so clamped results must match exactly. Both sides are
        // printed on failure because the trace holds just the typed text.
        EXPECT_TRUE(parsed.IsIdenticalTo(c.expected))
            << parsed.ToString().GetCharacters() << " instead of " << c.expected.ToString().GetCharacters();
    }
}

struct EntryCase
{
    const IControlPointValueNormalizer* normalizer;
    const char* text;
    // What the user enters next, applied to the text already in the field; it may be empty, which
    // kSMPTE30 rejects.
    const char* typed;
    // kSuccess means the key was dealt with, even if the text stays as it was, as when kPreamp
    // swallows a point. In these rows kError and kUnimplemented both leave the text untouched.
    status_t result;
    const char* after;
};

// Pan entry rewrites the field instead of appending: "r" turns "L30" into "R30", a digit replaces
// "C" and starts on the left side, and a sign after "R0" drops the zero, leaving "L". The others
// mainly decide whether a decimal point may follow, refusing a second one.
TEST(DisplayNormalizers, CompleteTextEntryKeyByKey)
{
    const EntryCase cases[] = {
        {&kLRPan, "", "7", kSuccess, "L7"},
        {&kLRPan, "L30", "r", kSuccess, "R30"},
        {&kLRPan, "L30", "+", kSuccess, "R30"},
        {&kLRPan, "R0", "-", kSuccess, "L"},
        {&kLRPan, "C", "4", kSuccess, "L4"},
        {&kLRPan, "R5", "c", kSuccess, "C"},
        {&kLRPan, "R5", ".", kSuccess, "R5"},
        {&kLRPan, "x", "q", kError, "x"},
        {&kLRPan, "Cx", "4", kError, "Cx"},
        {&kSMPTE30, "01:02", ".", kSuccess, "01:02."},
        {&kSMPTE30, "01:02.", ".", kError, "01:02."},
        {&kSMPTE30, "01:02", "x", kError, "01:02"},
        {&kSMPTE30, "01", ";", kSuccess, "01;"},
        {&kSMPTE30, "01", "", kError, "01"},
        {&kMillis, "1", ".", kSuccess, "1."},
        {&kMillis, "1.", ".", kError, "1."},
        {&kNanos, "1", ".", kError, "1"},
        {&kEcova, "1", ".", kSuccess, "1."},
        {&kWaitFade, "1", "5", kError, "1"},
        {&kPreamp, "1", ".", kSuccess, "1"},
        {&kPreamp, "1", "5", kUnimplemented, "1"},
        {&kAnalog, "1", "-", kSuccess, "1"},
        {&kAnalog, "1", "5", kUnimplemented, "1"},
        {&kPrecise, "44", ".", kSuccess, "44."},
        {&kRounded, "44", ".", kError, "44"},
        {&kUDP, "4", ".", kUnimplemented, "4"},
    };
    for (const EntryCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " + " << c.typed);
        // A fresh copy for each row, since CompleteTextEntry edits the string in place.
        String text(c.text);
        EXPECT_EQ(c.normalizer->CompleteTextEntry(text, String(c.typed)), c.result);
        EXPECT_EQ(text, c.after);
    }
}

struct PossibleCase
{
    const IControlPointValueNormalizer* normalizer;
    // The number of values asked for. It does not bind every kind: kLRPan offers its nine
    // positions when asked for 2, and kNarrowEQ its seven gains when asked for 1.
    uint32_t maxCount;
    std::vector<ControlPointValue> offered;
};

TEST(DisplayNormalizers, OfferTypicalValues)
{
    const PossibleCase cases[] = {
        {&kLRPan,
         2,
         {Float(-1), Float(-0.75f), Float(-0.5f), Float(-0.25f), Float(0), Float(0.25f), Float(0.5f), Float(0.75f),
          Float(1)}},
        {&kNarrowEQ, 1, {Float(-15), Float(-10), Float(-5), Float(0), Float(5), Float(10), Float(15)}},
        {&kWaitFade, 3, {Int32(0), Int32(10), Int32(50)}},
        {&kEQType3, 3, {Int32(8), Int32(9), Int32(10)}},
        {&kVexa3, 10, {Int32(0), Int32(1), Int32(2), Int32(4), Int32(5)}},
        {&kAES, 2, {Int32(0), Int32(1)}},
        {&kRounded, 2, {Int32(48000), Int32(64000)}},
    };
    for (const PossibleCase& c : cases)
    {
        SCOPED_TRACE(c.normalizer->TypeCode());
        Queue<ControlPointValue> offered;
        ASSERT_OK(c.normalizer->GetPossibleValues(c.maxCount, offered));
        // Must hold before the loop, which indexes the expected vector without a bounds check.
        ASSERT_EQ(offered.GetNumItems(), c.offered.size());
        for (uint32_t i = 0; i < offered.GetNumItems(); ++i)
            EXPECT_TRUE(offered[i].IsIdenticalTo(c.offered[i])) << i;
    }

    // The count of a list that already holds values includes them.
    Queue<ControlPointValue> list;
    ASSERT_NE(list.Append(Int32(99)), nullptr);
    // One value is in the list already and the limit of 3 applies to the total, so two more are
    // added.
    ASSERT_OK(kAES.GetPossibleValues(3, list));
    EXPECT_EQ(list.GetNumItems(), 3u);
    EXPECT_EQ(kIndex.GetPossibleValues(3, list), kUnimplemented);
}

TEST(DisplayNormalizers, GettersShareTheirInstances)
{
    // Styles outside the range go to the nearest valid one, 9 to style 3 and -2 to style 0, and
    // share its instance.
    EXPECT_EQ(GetEQTypeDisplayNormalizer(9), GetEQTypeDisplayNormalizer(3));
    EXPECT_EQ(GetEQTypeDisplayNormalizer(-2), GetEQTypeDisplayNormalizer(0));
    // The cast to a reference throws if the getter returns another class, which fails the test.
    EXPECT_EQ(dynamic_cast<const EQTypeDisplayNormalizer&>(*GetEQTypeDisplayNormalizer(2)).GetStyle(), 2);
    EXPECT_EQ(GetDelayDisplayNormalizer(1, true, true), GetDelayDisplayNormalizer(1, true, true));
    EXPECT_NE(GetDelayDisplayNormalizer(1, true, true), GetDelayDisplayNormalizer(1, true, false));
    // The reference returned by the getter is a temporary and gone after this statement, so using
    // trim below relies on the getter keeping the shared instance alive.
    const auto& trim = dynamic_cast<const DelayDisplayNormalizer&>(*GetDelayDisplayNormalizer(1, true, true));
    EXPECT_EQ(trim.GetMinimum(), -2000000000);
    EXPECT_EQ(trim.GetMaximum(), 2000000000);
    const auto& plain = dynamic_cast<const DelayDisplayNormalizer&>(*GetDelayDisplayNormalizer(1, true, false));
    EXPECT_EQ(plain.GetMinimum(), 0);
    EXPECT_EQ(GetAVBPathNameDisplayNormalizer(3), GetAVBPathNameDisplayNormalizer(3));
    EXPECT_NE(GetAVBPathNameDisplayNormalizer(3), GetLongAVBPathNameDisplayNormalizer(3));
    EXPECT_TRUE(GetAVBPathNameDisplayNormalizer(3).IsRefCounting());

    EXPECT_EQ(GetPreampGainDisplayNormalizer("dBu"), GetPreampGainDisplayNormalizer("dBu"));
    EXPECT_FALSE(GetPreampGainDisplayNormalizer("").IsRefCounting());
    // Unlike "dBu", this suffix has no shared instance: two calls give two objects, and they are
    // reference counted.
    const NormalizerRef odd = GetPreampGainDisplayNormalizer("x");
    EXPECT_TRUE(odd.IsRefCounting());
    EXPECT_NE(odd, GetPreampGainDisplayNormalizer("x"));
    {
        char suffix[] = "dBx";
        // The array is changed right after this call. An instance that kept the pointer would show
        // "16dB?" below.
        const NormalizerRef own = GetAnalogScaleDisplayNormalizer(suffix);
        suffix[2] = '?'; // the instance keeps its own copy
        EXPECT_EQ(own->NormalizeValue(Float(16.0f), 0).GetString(), "16dBx");
    }

    EXPECT_EQ(
        dynamic_cast<const NanosecondSMPTEDisplayNormalizer&>(*GetNanosecondSMPTEDisplayNormalizer(4)).GetFormat(), 4u);
    // 12 is not a valid format and falls back to format 0, which shows any time as zeros, as the
    // 1.5 seconds below demonstrate.
    EXPECT_EQ(GetNanosecondSMPTEDisplayNormalizer(12), GetNanosecondSMPTEDisplayNormalizer(0));
    EXPECT_EQ(TimeToSMPTEString(1500000000, 12), "00:00:00.00000");
    EXPECT_EQ(TimeToSMPTEString(1500000000, 1), "00:00:01.500000000");
    // The largest Int64 has no text. Typed times too long for the range are accordingly held one
    // below it, at kInt64Max - 1.
    EXPECT_EQ(TimeToSMPTEString(kInt64Max, 7), "");
}

} // namespace
} // namespace zentcommon
