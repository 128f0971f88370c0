/*
 * Turns structured values into display text and typed text back into stored values. In each class
 * NormalizeValue makes the text and DenormalizeValue the stored value; for index sequences and
 * serial settings both directions share one parser and differ at most in how the result is
 * printed. Input that cannot be used gives an empty string, a fixed message or an unset value, not
 * an error status. The dynamics time works on integer nanoseconds: its step governs rounding in
 * both directions, while its minimum governs the clamp, the checksum and the archive.
 */
#include "zentcommon/display/StructuredTextNormalizers.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/Hashing.h"
#include "ostrum/text/FormatText.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/StringTokenizer.h"
#include "zentcommon/display/StringNormalizer.h"
#include "zentcommon/metering/MeterGeometry.h"
#include "zentcommon/util/IndexSequence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace zentcommon
{

namespace
{

constexpr const char* kFieldSeparators = ", \t\r\n";

ControlPointValue StringValue(const char* text)
{
    ControlPointValue result;
    (void)result.SetString(String(text));
    return result;
}

ControlPointValue Int64Value(int64_t value)
{
    ControlPointValue result;
    result.SetInt64(value);
    return result;
}

ControlPointValue Indeterminate()
{
    ControlPointValue result;
    result.SetBool(false);
    return result;
}

// Casting a double beyond the float range is undefined behaviour, so such a value becomes an
// infinity of its sign instead: 1e39 gives +infinity. A NaN fails the comparison and goes through
// the cast as a NaN.
float ToFloat(double value)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (std::fabs(value) > kLargest)
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

/// Without blanks and tabs on either side of each comma, so that "1, 2,3 ,7" reads as "1,2,3,7".
String WithoutBlanksAroundCommas(const String& text)
{
    const std::string_view view = text.View();
    String result;
    for (size_t i = 0; i < view.size(); ++i)
    {
        const char c = view[i];
        if (c == ' ' || c == '\t')
        {
            // Both searches skip the whole run of blanks around this one, so every blank of a run
            // gets the same answer. In "1 ,2" the blank finds '1' before it and ',' after it and
            // is dropped; in "1 2" it finds a digit on both sides and stays.
            const size_t before = view.find_last_not_of(" \t", i);
            const size_t after = view.find_first_not_of(" \t", i);
            const bool nextToComma = (before != std::string_view::npos && view[before] == ',') ||
                                     (after != std::string_view::npos && view[after] == ',');
            if (nextToComma)
                continue;
        }
        result += c;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// Serial settings

constexpr std::array<int64_t, 9> kBaudRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
// Also the rate of a text that holds no token. It must stay one of kBaudRates, or NearestBaudRate
// would replace it.
constexpr int64_t kDefaultBaudRate = 38400;

// The defaults stand in for parts that the text leaves out, so "9600" alone means 8N1 with
// hardware flow control. Each character is kept ready to print; flowControl is 'N' (none), 'S'
// (software) or 'H' (hardware).
struct SerialSettings
{
    int64_t baudRate = kDefaultBaudRate;
    char dataBits = '8';
    char parity = 'N';
    char stopBits = '1';
    char flowControl = 'H';
};

// Compares as unsigned because a plain char may be signed, and a byte above 127 would then end at
// `low` instead of `high`. For data bits, '5' becomes '7' and '9' becomes '8'.
char Bounded(char c, char low, char high)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte < static_cast<unsigned char>(low))
        return low;
    return byte > static_cast<unsigned char>(high) ? high : c;
}

// The table ascends and the comparison is strict, so the earlier rate wins a tie: 1800 lies 600
// from both 1200 and 2400 and gives 1200. Rates beyond the table go to its nearest end.
int64_t NearestBaudRate(int64_t rate)
{
    int64_t nearest = kBaudRates[0];
    for (const int64_t candidate : kBaudRates)
        if (std::llabs(rate - candidate) < std::llabs(rate - nearest))
            nearest = candidate;
    return nearest;
}

// Accepts the long and the short form alike, since only the first letter of the flow control
// counts. The upper-casing lets "none" and "software" match the letters tested below.
SerialSettings ParseSerialSettings(const String& text)
{
    const String upper = text.ToUpperCase();
    StringTokenizer tokens(upper.GetCharacters(), "", kFieldSeparators);
    SerialSettings settings;
    if (const char* rate = tokens.GetNextToken())
        settings.baudRate = ParseInt32(rate);
    settings.baudRate = NearestBaudRate(settings.baudRate);
    if (const char* format = tokens.GetNextToken())
    {
        // Each position is judged by itself: "7X2" keeps the default parity and gives 7N2, and
        // "8E" keeps one stop bit. The size tests guard the indexing of shorter tokens.
        const std::string_view view(format);
        if (!view.empty())
            settings.dataBits = Bounded(view[0], '7', '8');
        if (view.size() >= 2 && std::string_view("NOE").find(view[1]) != std::string_view::npos)
            settings.parity = view[1];
        if (view.size() >= 3)
            settings.stopBits = Bounded(view[2], '1', '2');
    }
    if (const char* flow = tokens.GetNextToken())
        settings.flowControl = flow[0] == 'N' || flow[0] == 'S' ? flow[0] : 'H';
    return settings;
}

// Serves both directions, so text that this function has produced gives the same settings when it
// is read again. Empty text stays empty and does not turn into the default settings.
ControlPointValue SerialSettingsText(const ControlPointValue& value, bool longForm)
{
    const String& text = value.GetString();
    if (text.IsEmpty())
        return StringValue("");
    const SerialSettings settings = ParseSerialSettings(text);
    const char* flow = settings.flowControl == 'N' ? "None" : settings.flowControl == 'S' ? "Software" : "Hardware";
    char out[64];
    if (longForm)
        FormatText(out, "%u, %c%c%c, %s", static_cast<unsigned>(settings.baudRate), settings.dataBits, settings.parity,
                   settings.stopBits, flow);
    else
        FormatText(out, "%u,%c%c%c,%c", static_cast<unsigned>(settings.baudRate), settings.dataBits, settings.parity,
                   settings.stopBits, settings.flowControl);
    return StringValue(out);
}

// ---------------------------------------------------------------------------------------------------------------------
// Dynamics times

/// `value` rounded to a multiple of `step`, halves away from zero, saturating.
int64_t RoundedToStep(int64_t value, int64_t step)
{
    // The unsigned magnitude gives the lowest int64 a representable absolute value and makes
    // rounding symmetric: with step 100, 250 gives (250 + 50) / 100 = 3 steps, hence 300, and -250
    // gives -300. `step` must be at least 1, which the constructor of
    // DynamicsTimeDisplayNormalizer ensures.
    const uint64_t magnitude = Magnitude(value);
    const uint64_t steps = (magnitude + static_cast<uint64_t>(step / 2)) / static_cast<uint64_t>(step);
    const int64_t signedSteps = value < 0 ? -SaturatingCast<int64_t>(steps) : SaturatingCast<int64_t>(steps);
    return SaturatingMultiply(signedSteps, step);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Meter geometry

ControlPointValue MeterGeometryDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    // An absent message and an unreadable one give different texts, which is the only way the
    // caller can tell the two apart.
    const ConstRef<Message>& archive = value.GetMessage();
    if (!archive)
        return StringValue("(no meter Geometry present)");
    MeterGeometry geometry;
    if (geometry.SetFromArchive(*archive).IsError())
        return StringValue("(unable to parse meter geometry)");
    ControlPointValue result;
    (void)result.SetString(geometry.ToString());
    return result;
}

ControlPointValue MeterGeometryDisplayNormalizer::DenormalizeValue(const ControlPointValue&, const uint32_t&) const
{
    return ControlPointValue();
}

// ---------------------------------------------------------------------------------------------------------------------
// Points

ControlPointValue PointStringNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    // The text for false begins with 'i', which DenormalizeValue turns into the bool false again.
    // A bool true stands for no point and gives an unset value.
    if (value.GetType() == CPV_TYPE_BOOL)
        return value.GetBool() ? ControlPointValue() : StringValue("indeterminate");
    if (value.GetType() != CPV_TYPE_POINT)
        return ControlPointValue();
    char text[128];
    // "%g" keeps six significant digits, so the text may be coarser than the value: an x of
    // 1234567 is shown as 1.23457e+06, which reads back as 1234570.
    FormatText(text, "%g, %g", static_cast<double>(value.GetPoint().x), static_cast<double>(value.GetPoint().y));
    return StringValue(text);
}

ControlPointValue PointStringNormalizer::DenormalizeValue(const ControlPointValue& normalized, const uint32_t&) const
{
    const String text = normalized.GetString().Trim();
    if (text.IsEmpty())
        return ControlPointValue();
    if (text[0] == 'i' || text[0] == 'I')
        return Indeterminate();
    StringTokenizer tokens(text.GetCharacters(), "", kFieldSeparators);
    const char* first = tokens.GetNextToken();
    // Without a first token there is no x, and the result stays unset; a missing second token
    // merely makes y zero.
    if (!first)
        return ControlPointValue();
    const float x = ToFloat(ParseDouble(first));
    const char* second = tokens.GetNextToken();
    const float y = second ? ToFloat(ParseDouble(second)) : 0.0f;
    ControlPointValue point;
    point.SetPoint(x, y);
    return point;
}

// ---------------------------------------------------------------------------------------------------------------------
// Index sequences

ControlPointValue IndexSequenceStringNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                const uint32_t& flags) const
{
    // Stored and shown text have the same form, so one conversion serves both.
    return DenormalizeValue(value, flags);
}

ControlPointValue IndexSequenceStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                  const uint32_t&) const
{
    const String text = WithoutBlanksAroundCommas(normalized.GetString().Trim());
    // Parsing and printing get the same base of 1; if the two differed, each pass would shift the
    // indices.
    ControlPointValue result;
    (void)result.SetString(IndexSequenceToString(ParseIndexSequence(text, 1), 1));
    return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// Serial settings

ControlPointValue SerialSettingsStringNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    return SerialSettingsText(value, true);
}

ControlPointValue SerialSettingsStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                   const uint32_t&) const
{
    return SerialSettingsText(normalized, false);
}

// ---------------------------------------------------------------------------------------------------------------------
// Dynamics times

DynamicsTimeDisplayNormalizer::DynamicsTimeDisplayNormalizer(int64_t stepNanos, int64_t minimumNanos)
    : mStep(std::max<int64_t>(stepNanos, 1)), mMinimum(minimumNanos)
{
}

ControlPointValue DynamicsTimeDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    // The -1 sends values of other types down the same path as negative times, which are shown as
    // empty text.
    const int64_t nanos = value.GetType() == CPV_TYPE_INT64 ? value.GetInt64() : -1;
    if (nanos < 0)
        return StringValue("");
    // Unsigned, so that the largest times round without overflowing.
    const auto step = static_cast<uint64_t>(mStep);
    uint64_t shown = static_cast<uint64_t>(nanos) + step / 2;
    // The first part cuts down to a multiple of the step, after the half step added above; the 500
    // then rounds to whole microseconds for the divisions below. With step 1, 1999600 ns becomes
    // 2000100 and shows as "2.000ms", the carry reaching the milliseconds.
    shown = shown - shown % step + 500;
    char text[64];
    FormatText(text, "%llu.%03llums", static_cast<unsigned long long>(shown / 1000000),
               static_cast<unsigned long long>((shown % 1000000) / 1000));
    return StringValue(text);
}

ControlPointValue DynamicsTimeDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                  const uint32_t& flags) const
{
    const double millis = ParseDouble(normalized.GetString().View());
    // With a step of 100000, a typed 1.25 is 1250000 ns, which makes 13 steps and gives 1300000.
    // The saturating cast takes care of products that an int64 cannot hold.
    const int64_t nanos = RoundedToStep(SaturatingCast<int64_t>(millis * 1000000.0), mStep);
    // Clamping comes after rounding, so the result can be a minimum that is no multiple of the
    // step. All the operands are int64 because ClampValueToRange orders by type before it looks at
    // the payload.
    return ClampValueToRange(Int64Value(nanos), Int64Value(mMinimum), Int64Value(kMaximumNanos), flags);
}

status_t DynamicsTimeDisplayNormalizer::CompleteTextEntry(String& text, const String& typed) const
{
    if (typed != ".")
        return kBadArgument;
    // A refusal leaves `text` as it was, so "1.2" never gains a second point.
    if (!text.IsEmpty() && text.View().find('.') != std::string_view::npos)
        return kBadArgument;
    text += '.';
    return kSuccess;
}

// Covers the minimum but not the step, just as the archive does, so restoring from an archive
// needs no matching step to reach the same sum. The fixed byte order keeps the hashed bytes equal
// on all hosts.
uint32_t DynamicsTimeDisplayNormalizer::CalculateChecksum() const
{
    uint8_t bytes[sizeof mMinimum];
    StoreLittleEndian(bytes, mMinimum);
    return IControlPointValueNormalizer::CalculateChecksum() + HashBytes(bytes, sizeof bytes);
}

status_t DynamicsTimeDisplayNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));
    if (mMinimum != 0)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt64(String("mv"), mMinimum));
    return kSuccess;
}

// The step keeps its constructed value, so the object must be built with the right step
// beforehand.
status_t DynamicsTimeDisplayNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    int64_t minimum = 0;
    // A missing field means 0, the value that SaveToArchive leaves out; keeping the old minimum
    // here would break that agreement.
    if (archive.FindInt64(String("mv"), 0, minimum).IsError())
        minimum = 0;
    mMinimum = minimum;
    return kSuccess;
}

// The copy carries the step along, which the archive would lose. Null when memory runs out;
// otherwise the caller owns the result.
DynamicsTimeDisplayNormalizer* DynamicsTimeDisplayNormalizer::Clone() const
{
    auto* copy = new (std::nothrow) DynamicsTimeDisplayNormalizer(*this);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

} // namespace zentcommon
