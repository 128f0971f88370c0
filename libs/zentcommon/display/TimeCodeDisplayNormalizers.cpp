/*
 * Shows time codes as clock text and reads such text back, for three stored forms: an int32 with
 * packed fields and format, a signed int32 count of frames at 30 per second, and a signed int64 of
 * nanoseconds. The first two share ReadClockFields, which limits every field to its range; the
 * nanosecond form has its own reader, which lets fields run over and saturates the resulting time.
 * Sign and format name are taken off the text before its numbers are read. The getters at the end
 * hand out shared constant instances, one for each configuration.
 */
#include "zentcommon/display/TimeCodeDisplayNormalizers.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/StringTokenizer.h"
#include "zentcommon/display/DisplayText.h"
#include "zentcommon/util/TimeCode.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace zentcommon
{

using namespace display_detail;

namespace
{

// One name holds two bools, told apart by position alone: index 0 is the time flag and index 1 the
// format name flag.
const String kShowFlagsField("sdn_b");
const String kFormatField("ssm_f");

constexpr uint32_t kDropFrameFlag = 0x4;
constexpr int32_t kLastHour = 23;
constexpr int32_t kLastMinuteOrSecond = 59;
constexpr int32_t kLastFrame = 29;
constexpr int32_t kFramesPerSecond = 30;
constexpr int32_t kFramesPerMinute = 60 * kFramesPerSecond;
// 108000, from 1800 frames a minute. The frame count always uses 30 frames a second and drops no
// numbers.
constexpr int32_t kFramesPerHour = 60 * kFramesPerMinute;
// Far above what an int64 of nanoseconds can hold, about 2.56 million hours, so capping here
// changes no time that would fit.
constexpr uint32_t kHoursLimit = 40000000;

/// The int64 that means "no time"; a typed time stops one short of it.
constexpr int64_t kNoTime = std::numeric_limits<int64_t>::max();
// A saturated time must not equal kNoTime, or it would be shown as empty text.
constexpr uint64_t kLongestTypedTime = kNoTime - 1;

/// The format that a rate typed before "fps" names.
uint32_t FormatOfRate(int32_t rate, bool dropFrame)
{
    // Only the whole part of the rate arrives here, so 29 stands for "29.97". The drop-frame wish
    // matters for 29 and 30 only; any unlisted rate, such as 60, gives plain 30.
    switch (rate)
    {
        case 24: return kTimeCodeFormat24;
        case 25: return kTimeCodeFormat25;
        case 29: return dropFrame ? kTimeCodeFormat2997DropFrame : kTimeCodeFormat2997;
        case 30: return dropFrame ? kTimeCodeFormat30DropFrame : kTimeCodeFormat30;
        default: return kTimeCodeFormat30;
    }
}

// Signed, so that a negative number survives parsing and can be limited afterwards.
struct ClockFields
{
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
};

/// Reads "h:m:s.f" or "h:m:s:f" and fewer fields (the last ones count: "m:s", "s"), limiting each field to its range.
/// `working` keeps what precedes the first '.'.
ClockFields ReadClockFields(std::string_view& working)
{
    ClockFields fields;
    const size_t point = working.find('.');
    if (point != working.npos)
    {
        // The frames are read before `working` is cut, because the cut removes them from the view.
        fields.frames = ParseInt32(working.substr(point + 1));
        working = Trimmed(working.substr(0, point));
    }

    constexpr size_t kMaxFields = 4;
    std::array<int32_t, kMaxFields> numbers{};
    size_t count = 0;
    StringTokenizer tokens(ToString(working).GetCharacters(), ":;,", " \t\r\n");
    // The count is tested before each write, so a fifth number never reaches the array and is
    // ignored.
    for (const char* token = tokens.GetNextToken(); token && count < kMaxFields; token = tokens.GetNextToken())
        numbers[count++] = ParseInt32(token);

    // A fourth number counts as frames only when no point has given them: "1:2:3:4" has frame 4,
    // while "1:2:3:4.5" has frame 5 and its 4 is ignored.
    if (point == working.npos && count == kMaxFields)
        fields.frames = numbers[3];
    if (count >= 3)
    {
        fields.hours = numbers[0];
        fields.minutes = numbers[1];
        fields.seconds = numbers[2];
    }
    else if (count == 2)
    {
        fields.minutes = numbers[0];
        fields.seconds = numbers[1];
    }
    else if (count == 1)
    {
        fields.seconds = numbers[0];
    }
    fields.hours = std::clamp(fields.hours, 0, kLastHour);
    fields.minutes = std::clamp(fields.minutes, 0, kLastMinuteOrSecond);
    fields.seconds = std::clamp(fields.seconds, 0, kLastMinuteOrSecond);
    // Frames outside 0 to 29 become 29 on either side, whereas negative hours, minutes and seconds
    // become 0.
    if (fields.frames < 0 || fields.frames > kLastFrame)
        fields.frames = kLastFrame;
    return fields;
}

/// The time of the fields, or the longest typed time when it would not fit an int64.
uint64_t SaturatedTime(uint32_t format, const TimeCodeFields& fields)
{
    if (format == kTimeCodeFormatInvalid)
        return 0;
    // An estimate in seconds from above, far from the limits of the exact conversion.
    const double seconds =
        fields.hours * 3600.0 + fields.minutes * 60.0 + fields.seconds + (fields.frames + 1.0) / GetNominalFPS(format);
    // An int64 of nanoseconds ends near 9.22e9 seconds and a uint64 near 18.4e9. Times between
    // 9.22e9 and this bound therefore still fit the unsigned result of the exact conversion, and
    // the std::min below cuts them; anything longer is never converted.
    constexpr double kBeyondAnyTime = 9.3e9;
    if (seconds * 1.001 >= kBeyondAnyTime)
        return kLongestTypedTime;
    return std::min(TimeCodeFieldsToTime(format, fields), kLongestTypedTime);
}

// Relies on the numbering of the formats: those above kTimeCodeFormatSamples count as having
// frames. The answer picks the layout of the shown text and the meaning of a typed point, so both
// directions must ask the same question.
bool UsesFrames(uint32_t format)
{
    return format > kTimeCodeFormatSamples;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// MTC

MTCDisplayNormalizer::MTCDisplayNormalizer(bool showTime, bool showFormatName)
    : mShowTime(showTime), mShowFormatName(showFormatName)
{
    SetDataTypeKey(kDataTypeKey);
}

ControlPointValue MTCDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return TextValue("N/A");
    // The int32 is only a carrier of bits; the cast to unsigned keeps them unchanged for
    // unpacking.
    const PackedTimeCode code = UnpackTimeCode(static_cast<uint32_t>(value.GetInt32()));
    if (code.format == kTimeCodeFormatInvalid)
        return TextValue("N/A");
    const char separator = (code.flags & kDropFrameFlag) ? ';' : ':';
    const char* name = GetTimeCodeFormatName(code.format, true);
    // Widened to unsigned, the type that "%u" expects.
    const unsigned hours = code.hours;
    const unsigned minutes = code.minutes;
    const unsigned seconds = code.seconds;
    const unsigned frames = code.frames;
    if (mShowTime && mShowFormatName)
        return FormattedTextValue("%02u%c%02u%c%02u.%02u (%s)", hours, separator, minutes, separator, seconds, frames,
                                  name);
    if (mShowTime)
        return FormattedTextValue("%02u%c%02u%c%02u.%02u", hours, separator, minutes, separator, seconds, frames);
    if (mShowFormatName)
        return TextValue(name);
    // With both flags off a valid code gives empty text, while an invalid one has already given
    // "N/A".
    return TextValue("");
}

ControlPointValue MTCDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized, const uint32_t&) const
{
    if (normalized.GetType() != CPV_TYPE_STRING)
        return ControlPointValue();
    const std::string_view text = TextOf(normalized);
    std::string_view working = text;
    // Stays in force when the text names no rate.
    uint32_t format = kTimeCodeFormat30;

    constexpr std::string_view kRateWord = "fps";
    // Written as a sum, because size() - 3 would wrap around for texts shorter than the word. Only
    // the first "fps" counts.
    for (size_t at = 0; at + kRateWord.size() <= text.size(); ++at)
    {
        if (!EqualsIgnoringCase(text.substr(at, kRateWord.size()), kRateWord))
            continue;
        size_t start = at;
        // Steps back over the digits and points of the rate, so that "29.97fps" is read from its 2
        // on.
        while (start > 0 && (IsAsciiDigit(text[start - 1]) || text[start - 1] == '.'))
            --start;
        format = FormatOfRate(ParseInt32(text.substr(start)), text.find("drop frame") != text.npos);
        // The rate has to go before the clock fields are read; otherwise the point in "29.97"
        // would be taken for the one before the frames.
        working = Trimmed(text.substr(0, start));
        break;
    }

    const ClockFields fields = ReadClockFields(working);
    PackedTimeCode code;
    // None of these casts loses anything, as ReadClockFields has limited every field to 59 or
    // less.
    code.format = static_cast<uint8_t>(format);
    code.hours = static_cast<uint8_t>(fields.hours);
    code.minutes = static_cast<uint8_t>(fields.minutes);
    code.seconds = static_cast<uint8_t>(fields.seconds);
    code.frames = static_cast<uint8_t>(fields.frames);
    code.flags = ContainsIgnoringCase(working, "drop") ? kDropFrameFlag : 0;
    return Int32Value(static_cast<int32_t>(PackTimeCode(code)));
}

status_t MTCDisplayNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));
    // The order of the two calls is the format: SetFromArchive reads index 0 as the time and index
    // 1 as the format name.
    OSTRUM_RETURN_ON_ERROR(archive.AddBool(kShowFlagsField, mShowTime));
    return archive.AddBool(kShowFlagsField, mShowFormatName);
}

status_t MTCDisplayNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    // A flag that is missing counts as true, so an archive without the field shows both parts.
    // Each index is looked up by itself.
    const auto flagAt = [&](uint32_t index)
    {
        bool flag = true;
        return archive.FindBool(kShowFlagsField, index, flag).IsError() || flag;
    };
    mShowTime = flagAt(0);
    mShowFormatName = flagAt(1);
    return kSuccess;
}

uint32_t MTCDisplayNormalizer::CalculateChecksum() const
{
    return IControlPointValueNormalizer::CalculateChecksum() + (mShowTime ? 1u : 0u) + (mShowFormatName ? 1u : 0u);
}

MTCDisplayNormalizer* MTCDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// MTC frame count

MTCCountDisplayNormalizer::MTCCountDisplayNormalizer()
{
    SetDataTypeKey(kDataTypeKey);
}

ControlPointValue MTCCountDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return TextValue("N/A");
    const int32_t count = value.GetInt32();
    // The magnitude is unsigned, so the lowest int32 has one too. A count of 111694 gives 1 hour,
    // 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and frame 4. Hours are not wrapped: 2592000
    // frames show as 24:00:00.00, though typed hours stop at 23.
    const uint32_t frames = Magnitude(count);
    return FormattedTextValue("%s%02u:%02u:%02u.%02u", count < 0 ? "-" : "", frames / kFramesPerHour,
                              frames / kFramesPerMinute % 60, frames / kFramesPerSecond % 60,
                              frames % kFramesPerSecond);
}

ControlPointValue MTCCountDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                              const uint32_t&) const
{
    if (normalized.GetType() != CPV_TYPE_STRING)
        return ControlPointValue();
    std::string_view working = TextOf(normalized);
    // The sign comes off first, since ReadClockFields would limit a negative leading field to 0.
    // Only a '-' at the very start counts.
    const bool negative = working.starts_with('-');
    if (negative)
        working.remove_prefix(1);
    const ClockFields fields = ReadClockFields(working);
    // At most 23:59:59.29, which is 2591999 frames, so neither the sum nor its negation can
    // overflow.
    const int32_t count = fields.hours * kFramesPerHour + fields.minutes * kFramesPerMinute +
                          fields.seconds * kFramesPerSecond + fields.frames;
    return Int32Value(negative ? -count : count);
}

MTCCountDisplayNormalizer* MTCCountDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Nanosecond SMPTE

NanosecondSMPTEDisplayNormalizer::NanosecondSMPTEDisplayNormalizer(uint32_t format)
    : mFormat(format < kNumTimeCodeFormats ? format : kTimeCodeFormatInvalid)
{
    SetDataTypeKey(kDataTypeKey);
}

ControlPointValue NanosecondSMPTEDisplayNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                   const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT64 || value.GetInt64() == kNoTime)
        return TextValue("");
    const int64_t time = value.GetInt64();
    // The sign is printed apart from the digits, and Magnitude keeps even the lowest int64
    // representable.
    const char* sign = time < 0 ? "-" : "";
    const TimeCodeFields f = TimeToTimeCodeFields(Magnitude(time), mFormat);
    // Formats without frames print the frames field with five digits after the point and leave the
    // subframes out.
    if (!UsesFrames(mFormat))
        return FormattedTextValue("%s%02u:%02u:%02u.%05u", sign, f.hours, f.minutes, f.seconds, f.frames);
    const bool dropFrame = mFormat == kTimeCodeFormat2997DropFrame || mFormat == kTimeCodeFormat30DropFrame;
    const char separator = dropFrame ? ';' : ':';
    return FormattedTextValue("%s%02u%c%02u%c%02u%c%02u.%02u", sign, f.hours, separator, f.minutes, separator,
                              f.seconds, separator, f.frames, f.subframes);
}

ControlPointValue NanosecondSMPTEDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                     const uint32_t&) const
{
    std::string_view text = TextOf(normalized);
    uint32_t format = mFormat;
    // Each leading "(name)" names the format of the rest, so the last one of them decides.
    std::optional<std::string_view> formatName;
    // Trimming the rest brings a following "(" to the front, so the loop sees it. A "(" that is
    // never closed ends the loop and remains in the text.
    for (size_t close = text.find(')'); text.starts_with('(') && close != text.npos; close = text.find(')'))
    {
        formatName = Trimmed(text.substr(1, close - 1));
        text = Trimmed(text.substr(close + 1));
    }
    if (formatName)
    {
        // The typed name overrides mFormat for this text only. An unknown name gives the invalid
        // format, for which SaturatedTime returns 0.
        format = ParseTimeCodeFormatName(*formatName);
        if (format >= kNumTimeCodeFormats)
            format = kTimeCodeFormatInvalid;
    }

    // Searched after the names are gone, so a hyphen inside a format name does not make the time
    // negative. Anywhere else one '-' is enough, and the number of them does not matter.
    const bool negative = text.find('-') != text.npos;
    String unsignedText;
    // Copies the pieces between the dashes, so "-1:-2" becomes "1:2". At the last piece `dash` is
    // npos: substr then takes all that is left, and the prefix removal empties the view and ends
    // the loop.
    for (size_t dash = text.find('-'); !text.empty(); dash = text.find('-'))
    {
        unsignedText += ToString(text.substr(0, dash));
        text.remove_prefix(dash == text.npos ? text.size() : dash + 1);
    }

    // Up to the first field with a point, at most five fields; what follows them is never read.
    constexpr size_t kNumTimeFields = 5;
    // These views copy no characters, so `tokens` and `unsignedText` have to live until the
    // numbers have been read.
    std::array<std::string_view, kNumTimeFields> fields;
    size_t count = 0;
    bool sawPoint = false;
    StringTokenizer tokens(unsignedText.GetCharacters(), ";:", " \t\r\n");
    for (const char* token = tokens.GetNextToken(); token && count < kNumTimeFields && !sawPoint;
         token = tokens.GetNextToken())
    {
        fields[count++] = token;
        sawPoint = fields[count - 1].find('.') != std::string_view::npos;
    }

    // Missing leading fields are zeros, and each point starts another field: "2:03:15.50" is 0 h 2 min 3 s 15
    // frames 50 hundredths.
    std::array<uint32_t, kNumTimeFields> numbers{};
    // With a point, a format with frames expects frames and subframes at the end, so "15.50" fills
    // the last two numbers. Without frames the part before the point is seconds: "3.5" gives
    // numbers[2] = 3 and numbers[3] = 5. Without a point the text ends in seconds, and "2:03" is 2
    // min 3 s.
    const size_t minFields = sawPoint && UsesFrames(format) ? 4 : 3;
    size_t filled = count < minFields ? minFields - count : 0;
    for (size_t i = 0; i < count && filled < kNumTimeFields; ++i)
    {
        std::string_view field = fields[i];
        // Both loops test `filled`, because one field with several points could otherwise write
        // beyond the five numbers.
        for (size_t point = field.find('.'); filled < kNumTimeFields; point = field.find('.'))
        {
            numbers[filled++] = static_cast<uint32_t>(ParseInt32(field.substr(0, point)));
            if (point == std::string_view::npos)
                break;
            field.remove_prefix(point + 1);
        }
    }

    TimeCodeFields time;
    time.hours = std::min(numbers[0], kHoursLimit);
    time.minutes = numbers[1];
    time.seconds = numbers[2];
    time.frames = numbers[3];
    time.subframes = numbers[4];
    // The time is at most kLongestTypedTime, so it fits the signed type and can be negated.
    const auto magnitude = static_cast<int64_t>(SaturatedTime(format, time));
    return Int64Value(negative ? -magnitude : magnitude);
}

status_t NanosecondSMPTEDisplayNormalizer::CompleteTextEntry(String& text, const String& typed) const
{
    if (typed.IsEmpty())
        return kError;
    // Only the first character is checked, yet all of `typed` is appended. A refusal leaves `text`
    // unchanged.
    const char first = typed[0];
    if (first == '.')
    {
        if (text.View().find('.') != std::string_view::npos)
            return kError;
    }
    else if (first != ' ' && first != ':' && first != ';' && !IsAsciiDigit(first))
    {
        return kError;
    }
    text += typed;
    return kSuccess;
}

status_t NanosecondSMPTEDisplayNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));
    // The default is left out, so SetFromArchive must go on reading a missing field as the same
    // kDefaultFormat.
    if (mFormat == kDefaultFormat)
        return kSuccess;
    return archive.AddInt32(kFormatField, static_cast<int32_t>(mFormat));
}

status_t NanosecondSMPTEDisplayNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    int32_t format = kDefaultFormat;
    if (archive.FindInt32(kFormatField, 0, format).IsError())
        format = kDefaultFormat;
    // A number that names no format becomes the invalid format, not the default. The sign is
    // tested before the cast, which would turn a negative number into a large unsigned one.
    mFormat = format >= 0 && static_cast<uint32_t>(format) < kNumTimeCodeFormats ? static_cast<uint32_t>(format)
                                                                                 : kTimeCodeFormatInvalid;
    return kSuccess;
}

uint32_t NanosecondSMPTEDisplayNormalizer::CalculateChecksum() const
{
    return IControlPointValueNormalizer::CalculateChecksum() + mFormat;
}

NanosecondSMPTEDisplayNormalizer* NanosecondSMPTEDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Shared instances

NormalizerRef GetMTCDisplayNormalizer(bool showTime, bool showFormatName)
{
    // The order must match the index below, where the time flag counts 2 and the name flag 1:
    // (true, false) is entry 2.
    static const std::array<MTCDisplayNormalizer, 4> shared{
        MTCDisplayNormalizer(false, false), MTCDisplayNormalizer(false, true), MTCDisplayNormalizer(true, false),
        MTCDisplayNormalizer(true, true)};
    return Uncounted(shared[(showTime ? 2 : 0) + (showFormatName ? 1 : 0)]);
}

NormalizerRef GetMTCCountDisplayNormalizer()
{
    static const MTCCountDisplayNormalizer shared;
    return Uncounted(shared);
}

NormalizerRef GetNanosecondSMPTEDisplayNormalizer(uint32_t format)
{
    // Each entry stands at the position of its own format number, because the format is the index.
    // A new format needs its entry here too; numbers out of range are led to the invalid entry.
    static const std::array<NanosecondSMPTEDisplayNormalizer, kNumTimeCodeFormats> shared{
        NanosecondSMPTEDisplayNormalizer(0), NanosecondSMPTEDisplayNormalizer(1), NanosecondSMPTEDisplayNormalizer(2),
        NanosecondSMPTEDisplayNormalizer(3), NanosecondSMPTEDisplayNormalizer(4), NanosecondSMPTEDisplayNormalizer(5),
        NanosecondSMPTEDisplayNormalizer(6), NanosecondSMPTEDisplayNormalizer(7), NanosecondSMPTEDisplayNormalizer(8)};
    return Uncounted(shared[format < kNumTimeCodeFormats ? format : kTimeCodeFormatInvalid]);
}

// The lookup covers any format number, and a time equal to kNoTime gives the empty string.
String TimeToSMPTEString(int64_t time, uint32_t format)
{
    const ControlPointValue text = GetNanosecondSMPTEDisplayNormalizer(format)->NormalizeValue(Int64Value(time), 0);
    return text.GetString();
}

} // namespace zentcommon
