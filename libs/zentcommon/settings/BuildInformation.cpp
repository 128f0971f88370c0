/*
 * Turns version texts and build stamps into one 64-bit number that can be compared as a plain
 * integer, and back into fields. Text is lowered and scanned by small helpers that pass a position
 * along, the fields are gathered in a struct, and one table of shifts and widths drives both
 * packing and unpacking. The library's own code is made from its version text and build stamp and
 * kept after the first request.
 */
#include "zentcommon/settings/BuildInformation.h"

#include "ostrum/text/Numbers.h"
#include "ostrum/text/StringTokenizer.h"
#include "ostrum/text/TimeFields.h"
#include "zentcommon/settings/BuildStamp.h"

#include <array>
#include <string_view>

namespace zentcommon
{
namespace
{

/// Where a field lies in the version code.
struct BitField
{
    uint32_t VersionCodeFields::*field;
    uint32_t shift;
    uint32_t width;
};

// Together with the release bit at 32 these ranges fill all 64 bits without overlap. The version
// numbers lie highest, so comparing two codes compares major, minor, patch and build before
// anything else; moving a row changes the order of versions.
constexpr std::array<BitField, 6> kNumberFields = {{
    {&VersionCodeFields::major, 57, 7},
    {&VersionCodeFields::minor, 49, 8},
    {&VersionCodeFields::patch, 41, 8},
    {&VersionCodeFields::build, 33, 8},
    {&VersionCodeFields::protocolVersion, 16, 16},
    {&VersionCodeFields::buildDay, 0, 16},
}};
constexpr uint32_t kReleaseBit = 32;
constexpr uint32_t kLibraryProtocolVersion = 3;

constexpr std::array<std::string_view, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const char* kHardSeparators = ",;:";
constexpr const char* kSoftSeparators = " \t\r\n";

constexpr uint64_t Mask(uint32_t width)
{
    // The width must stay below 64, since a shift by 64 is undefined; a width of 7 gives 127.
    return (uint64_t{1} << width) - 1;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t SkipDigits(std::string_view text, size_t position)
{
    while (position < text.size() && IsDigit(text[position]))
        ++position;
    return position;
}

/// Reads the number at `position` as atoi would, and leaves `position` behind its digits.
uint32_t ReadNumber(std::string_view text, size_t& position)
{
    const auto number = static_cast<uint32_t>(ParseInt32(text.substr(position)));
    // Only digits are stepped over, so text without a digit here gives 0 and leaves the position
    // where it was.
    position = SkipDigits(text, position);
    return number;
}

/// Up to four numbers joined by '.', starting at the first digit; answers the position behind them.
size_t ReadVersionNumbers(std::string_view text, VersionCodeFields& fields)
{
    size_t position = 0;
    while (position < text.size() && !IsDigit(text[position]))
        ++position;
    if (position == text.size())
        return position;
    uint32_t* numbers[] = {&fields.major, &fields.minor, &fields.patch, &fields.build};
    for (uint32_t* number : numbers)
    {
        *number = ReadNumber(text, position);
        // The fourth number ends the loop before its dot is looked at: "1.2.3.4.5" leaves the
        // position at ".5", and "1.2" leaves patch and build at 0.
        if (number == &fields.build || position >= text.size() || text[position] != '.')
            break;
        ++position;
    }
    return position;
}

/// The days from 1970-01-01 to a date that exists; 0 for any other.
uint32_t DayOfDate(int32_t year, int32_t month, int32_t day)
{
    if (month < 1 || day < 1 || year < 0)
        return 0;
    TimeFields fields;
    fields.year = year;
    // Month and day count from 0 in these fields, so 10/14/2021 is stored as 9 and 13 and gives
    // day 18914.
    fields.month = month - 1;
    fields.day = day - 1;
    uint64_t micros = 0;
    if (TimeFieldsToMicros(fields, true, micros).IsError())
        return 0;
    return static_cast<uint32_t>(micros / kMicrosPerDay);
}

/// The number behind the next '/' at or after `position`, which moves behind that '/'; 0 when there is none, and
/// then there is none for later calls either.
int32_t NumberAfterSlash(std::string_view text, size_t& position)
{
    position = text.find('/', position);
    if (position == text.npos)
        return 0;
    ++position;
    return ParseInt32(text.substr(position));
}

/// The build day of "built month/day/year"; 0 without one.
uint32_t ReadBuildDay(std::string_view text)
{
    constexpr std::string_view kBuilt = "built ";
    size_t position = text.find(kBuilt);
    if (position == text.npos)
        return 0;
    position += kBuilt.size();
    // The month is read without moving the position; the two calls below must stay in this order,
    // because each moves on to the next '/'.
    const int32_t month = ParseInt32(text.substr(position));
    const int32_t day = NumberAfterSlash(text, position);
    const int32_t year = NumberAfterSlash(text, position);
    return DayOfDate(year, month, day);
}

/// The index from 0 of the first month name that the token contains, or -1.
int32_t MonthOfToken(std::string_view token)
{
    for (size_t month = 0; month < kMonthNames.size(); ++month)
    {
        // A token need only contain the name, so "october" gives 9. The names are lower case, so
        // the token must be too.
        if (token.find(kMonthNames[month]) != token.npos)
            return static_cast<int32_t>(month);
    }
    return -1;
}

/// Splits `text` into exactly as many tokens as `tokens` holds; false when there are fewer.
template <size_t kCount>
bool Tokenize(const String& text, std::array<String, kCount>& tokens)
{
    StringTokenizer tokenizer(text.GetCharacters(), kHardSeparators, kSoftSeparators);
    // Text behind the last wanted token is left unread and does not count as an error.
    for (String& token : tokens)
    {
        const char* next = tokenizer.GetNextToken();
        if (!next)
            return false;
        token = next;
    }
    return true;
}

} // namespace

uint64_t EncodeVersionCode(const VersionCodeFields& fields)
{
    uint64_t code = fields.isRelease ? uint64_t{1} << kReleaseBit : 0;
    for (const BitField& bits : kNumberFields)
        code |= (fields.*bits.field & Mask(bits.width)) << bits.shift;
    return code;
}

VersionCodeFields DecodeVersionCode(uint64_t code)
{
    VersionCodeFields fields;
    // The shift binds tighter than '&', here and in the loop below, so the field is moved down
    // before it is masked.
    fields.isRelease = (code >> kReleaseBit & 1) != 0;
    for (const BitField& bits : kNumberFields)
        fields.*bits.field = static_cast<uint32_t>(code >> bits.shift & Mask(bits.width));
    return fields;
}

uint64_t ParseVersionString(const String& text)
{
    const String lowered = text.ToLowerCase();
    const std::string_view view = lowered.View();

    VersionCodeFields fields;
    const size_t afterNumbers = ReadVersionNumbers(view, fields);
    constexpr std::string_view kProtocolMark = " pv";
    // The search starts behind the version numbers, so a mark that stands before them is not taken
    // for the protocol version.
    if (const size_t mark = view.find(kProtocolMark, afterNumbers); mark != view.npos)
        fields.protocolVersion = static_cast<uint32_t>(ParseInt32(view.substr(mark + kProtocolMark.size())));
    fields.buildDay = ReadBuildDay(view);
    fields.isRelease = view.find("beta") == view.npos;
    return EncodeVersionCode(fields);
}

uint64_t ParseBuildTime(const char* dateText, const char* timeText)
{
    std::array<String, 3> date;
    std::array<String, 3> time;
    // The date is lowered because its month is compared with lower-case names; the time holds only
    // numbers.
    if (!Tokenize(String(dateText).ToLowerCase(), date) || !Tokenize(String(timeText), time))
        return 0;

    const int32_t month = MonthOfToken(date[0].View());
    const int32_t day = ParseInt32(date[1].View());
    const int32_t year = ParseInt32(date[2].View());
    if (month < 0 || day < 1 || year < 0)
        return 0;

    TimeFields fields;
    fields.year = year;
    fields.month = month;
    fields.day = day - 1;
    // The clock fields are not range-checked here; when the conversion refuses them, the answer is
    // 0.
    fields.hour = ParseInt32(time[0].View());
    fields.minute = ParseInt32(time[1].View());
    fields.second = ParseInt32(time[2].View());
    uint64_t micros = 0;
    return TimeFieldsToMicros(fields, true, micros).IsSuccess() ? micros : 0;
}

uint64_t MakeLibraryVersionCode(const String& versionText, uint64_t buildTimeMicros)
{
    VersionCodeFields fields = DecodeVersionCode(ParseVersionString(versionText));
    if (fields.buildDay == 0)
        fields.buildDay = static_cast<uint32_t>(buildTimeMicros / kMicrosPerDay);
    fields.protocolVersion = kLibraryProtocolVersion;
    // Parsing sets this bit for a text without "beta". Clearing it puts the library's code below
    // the one that ParseVersionString gives for the same text, so a threshold parsed from the
    // library's own number is not yet reached.
    fields.isRelease = false;
    return EncodeVersionCode(fields);
}

const char* GetVersionText()
{
    return build::kVersionText;
}

uint64_t GetBuildTime()
{
    return ParseBuildTime(build::kBuildDate, build::kBuildTime);
}

uint64_t GetVersionCode()
{
    // The static is initialised once, even when several threads arrive together; GetBuildTime
    // itself parses the stamp on each call.
    static const uint64_t code = MakeLibraryVersionCode(String(build::kVersionText), GetBuildTime());
    return code;
}

} // namespace zentcommon
