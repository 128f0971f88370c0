/*
 * Converts small int32 settings to labels and typed text back to settings, for channel tests,
 * tapers, input modes, time-code hints, receiver tracks, keywords and colours. Simple lists index
 * a label table, while keywords go through the default address protocol translator and the packed
 * values are taken apart with shifts or division. Reading text back is mostly a chain of loose
 * word tests in which the first hit wins, so the order of the tests is part of the behaviour. The
 * classes keep no state here; what they share is the constant tables and helpers at the top.
 */
#include "zentcommon/display/LabelNormalizers.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Ascii.h"
#include "ostrum/text/FormatText.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/StringTokenizer.h"
#include "zentcommon/controlpoints/AddressProtocolTranslator.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentcommon
{

namespace
{

constexpr std::string_view kUnknownLabel = "???";

ControlPointValue Int32Value(int32_t value)
{
    ControlPointValue result;
    result.SetInt32(value);
    return result;
}

ControlPointValue StringValue(std::string_view text)
{
    // The String is built from pointer and length because a view need not end in a zero byte.
    ControlPointValue result;
    (void)result.SetString(String(text.data(), static_cast<uint32_t>(text.size())));
    return result;
}

template <size_t N>
ControlPointValue LabelOf(const std::array<std::string_view, N>& labels, const ControlPointValue& value)
{
    // A value of another type gives an unset value; only an int32 outside the table gives the
    // unknown label. The sign is tested before the cast to size_t.
    if (value.GetType() != CPV_TYPE_INT32)
        return ControlPointValue();
    const int32_t index = value.GetInt32();
    return StringValue(index >= 0 && static_cast<size_t>(index) < N ? labels[static_cast<size_t>(index)]
                                                                    : kUnknownLabel);
}

/// Appends 0 .. min(maxCount, count) - 1.
status_t AppendNumbers(uint32_t maxCount, uint32_t count, Queue<ControlPointValue>& values)
{
    // `maxCount` limits what this call adds, whatever the list already holds: 3 on a list of two
    // items makes five. A failed append leaves the earlier ones in the list.
    for (uint32_t i = 0; i < std::min(maxCount, count); ++i)
        if (!values.Append(Int32Value(static_cast<int32_t>(i))))
            return kOutOfMemory;
    return kSuccess;
}

bool Contains(const String& text, std::string_view part)
{
    return text.View().find(part) != std::string_view::npos;
}

bool ContainsIgnoringCase(const String& text, const char* part)
{
    return text.IndexOfIgnoreCase(part) >= 0;
}

// ---------------------------------------------------------------------------------------------------------------------
// Tables

constexpr std::array<std::string_view, 5> kAudioTypeLabels{"Voice", "Voice+Pink", "Pink Noise", "Log Sweep",
                                                           "Pink Pulse"};
// The positions are the stored values, and kStatusWords names the same numbers for reading text
// back, so the two tables have to change together.
constexpr std::array<std::string_view, 4> kStatusLabels{"Stop", "Pause", "Start", "Loop"};
constexpr std::array<std::string_view, 2> kTaperLabels{"Default", "Alternate"};
constexpr std::array<std::string_view, 6> kInputModeNames{"None", "Analog", "AES3L", "AES3R", "AVB", "???"};
constexpr std::array<std::string_view, 5> kInputModeLabels{"None", "Analog", "AES3L", "AES3R", "AVB"};

// Decides which tokens count as a category in both directions. Aux and Bus are shown and accepted
// although the shorter list below does not offer them.
constexpr std::array<int16_t, 5> kChannelTestCategories{
    KeywordToken("Input"), KeywordToken("Output"), KeywordToken("Aux"), KeywordToken("Bus"), KeywordToken("MatrixRow")};
constexpr std::array<int16_t, 3> kOfferedChannelTestCategories{KeywordToken("MatrixRow"), KeywordToken("Input"),
                                                               KeywordToken("Output")};

/// Status words in the order they are tested, on lower-cased text.
struct StatusWord
{
    std::string_view part;
    int32_t value;
};
// Word stems catch several forms: "paus" matches both "Pause" and "pausing". "play" is a second
// word for 2, which always shows as "Start".
constexpr std::array<StatusWord, 5> kStatusWords{{{"stop", 0}, {"paus", 1}, {"play", 2}, {"start", 2}, {"loop", 3}}};

struct NamedColour
{
    std::string_view name;
    uint32_t argb;
};

// Used three ways: to name a value, to read a name and, in this order, to offer choices. Names are
// not always the pure colour: "Blue" is 127,127,255, so 0xFF0000FF has no name and shows as
// "0,0,255".
constexpr std::array<NamedColour, 20> kColours{{
    {"None", 0x00000000},       {"Light Gray", 0xFFC0C0C0}, {"White", 0xFFFFFFFF},  {"Red", 0xFFFF0000},
    {"Green", 0xFF00FF00},      {"Blue", 0xFF7F7FFF},       {"Cyan", 0xFF00FFFF},   {"Yellow", 0xFFFFFF00},
    {"Magenta", 0xFFFF00FF},    {"Orange", 0xFFFFC060},     {"Pink", 0xFFFFC8C8},   {"Tan", 0xFFD2B48C},
    {"Aquamarine", 0xFF7FFFD4}, {"Goldenrod", 0xFFDAA520},  {"Teal", 0xFF008080},   {"Chocolate", 0xFF7F3F00},
    {"Indigo", 0xFF4B0082},     {"Navy", 0xFF000080},       {"Maroon", 0xFF800000}, {"Black", 0xFF000000},
}};

/// Shade prefixes in the order they are tried, with the shift of each colour byte (the factor times 256, rounded).
struct Shade
{
    std::string_view prefix;
    int32_t shift;
};
// No prefix here begins another one, so at most one of them can match a text.
constexpr std::array<Shade, 4> kShades{{{"very light ", 85}, {"light ", 64}, {"dark ", -64}, {"very dark ", -85}}};

std::optional<uint32_t> NamedColourValue(std::string_view name)
{
    for (const NamedColour& colour : kColours)
        if (EqualsIgnoringCase(colour.name, name))
            return colour.argb;
    return std::nullopt;
}

std::optional<uint32_t> ShadedColourValue(const String& text)
{
    for (const Shade& shade : kShades)
    {
        const String prefix(shade.prefix.data(), static_cast<uint32_t>(shade.prefix.size()));
        if (!text.StartsWithIgnoreCase(prefix))
            continue;
        // Trimming lets more than one blank stand between the shade and the colour name.
        const String rest = String(text.GetCharacters() + prefix.Length()).Trim();
        const std::optional<uint32_t> colour = NamedColourValue(rest.View());
        if (!colour)
            continue;
        uint32_t shaded = 0;
        for (const int shift : {16, 8, 0})
        {
            // The shift is added to red, green and blue separately, and clamping stops a byte from
            // spilling into its neighbour. "light orange" starts from 255, 192, 96 and gives 255,
            // 255, 160; "dark orange" gives 191, 128, 32.
            const int32_t byte = static_cast<int32_t>((*colour >> shift) & 0xFF) + shade.shift;
            shaded |= static_cast<uint32_t>(std::clamp(byte, 0, 255)) << shift;
        }
        return shaded;
    }
    return std::nullopt;
}

uint32_t ColourFromNumbers(const String& text)
{
    const std::string_view view = text.View();
    const size_t firstDigit = view.find_first_of("0123456789");
    // Anything before the first digit is skipped, so "rgb(255,128,0)" is read from "255". Without
    // a digit there are no tokens and the result stays opaque black.
    const String numbers(firstDigit == std::string_view::npos ? "" : text.GetCharacters() + firstDigit);
    StringTokenizer tokens(numbers.GetCharacters(), "", ", \t\r\n");
    uint32_t colour = 0xFF000000;
    // Numbers fill red, green and blue in turn, and missing ones stay 0: "128" alone gives
    // 0xFF800000.
    for (const int shift : {16, 8, 0})
    {
        const char* token = tokens.GetNextToken();
        if (!token)
            break;
        // Only the low eight bits count, so 256 wraps to 0 and is not limited to 255.
        colour |= (static_cast<uint32_t>(ParseInt32(token)) & 0xFF) << shift;
    }
    return colour;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Channel-test audio type

ControlPointValue ChannelTestAudioTypeStringNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                       const uint32_t&) const
{
    return LabelOf(kAudioTypeLabels, value);
}

ControlPointValue ChannelTestAudioTypeStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                         const uint32_t&) const
{
    const String& text = normalized.GetString();
    const auto has = [&text](const char* part) { return ContainsIgnoringCase(text, part); };
    // The mixed type goes first because its label also contains the "v" of Voice and the "p" of
    // the pink types. "Voice" itself has neither "no" nor "p", so it passes on to its own test.
    if (has("+") || (has("v") && (has("no") || has("p"))))
        return Int32Value(1);
    // "Log Sweep" contains a "p", so this has to come before the test that gives 2.
    if (has("log") || has("sw"))
        return Int32Value(3);
    // "Pink Pulse" also contains the "p" of Pink Noise; "pu" has to be tested first to tell the
    // two apart.
    if (has("pu"))
        return Int32Value(4);
    if (has("v"))
        return Int32Value(0);
    // The loosest test comes last: a "p" that none of the tests above has claimed means Pink
    // Noise.
    if (has("p") || has("8"))
        return Int32Value(2);
    return ControlPointValue();
}

status_t ChannelTestAudioTypeStringNormalizer::GetPossibleValues(uint32_t maxCount,
                                                                 Queue<ControlPointValue>& values) const
{
    return AppendNumbers(maxCount, kAudioTypeLabels.size(), values);
}

// ---------------------------------------------------------------------------------------------------------------------
// Channel-test category

ControlPointValue ChannelTestCategoryStringNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                      const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return ControlPointValue();
    const int32_t token = value.GetInt32();
    String keyword;
    // The table is searched with the full int32, so a number beyond 16 bits cannot match. That
    // makes the cast to int16_t below lossless; it is only reached after a match.
    if (std::find(kChannelTestCategories.begin(), kChannelTestCategories.end(), token) !=
            kChannelTestCategories.end() &&
        GetDefaultAddressProtocolTranslator().GetKeywordForToken(static_cast<int16_t>(token), keyword).IsSuccess())
    {
        ControlPointValue result;
        (void)result.SetString(keyword);
        return result;
    }
    // A token outside the table and a failed keyword lookup both end here, so this text does not
    // tell them apart.
    return StringValue("None");
}

ControlPointValue ChannelTestCategoryStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                        const uint32_t&) const
{
    ControlPointAddress address;
    // The text is parsed as an address and only its first token is used. Text that does not parse
    // and a token that is no test category both give 0, so a typed text never leaves the value
    // unset.
    if (address.SetFromString(normalized.GetString(), true).IsError())
        return Int32Value(0);
    const int16_t first = address[0];
    const bool known =
        std::find(kChannelTestCategories.begin(), kChannelTestCategories.end(), first) != kChannelTestCategories.end();
    return Int32Value(known ? first : 0);
}

status_t ChannelTestCategoryStringNormalizer::GetPossibleValues(uint32_t, Queue<ControlPointValue>& values) const
{
    for (const int16_t token : kOfferedChannelTestCategories)
        (void)values.Append(Int32Value(token));
    return kSuccess;
}

// ---------------------------------------------------------------------------------------------------------------------
// Channel-test status

ControlPointValue ChannelTestStatusStringNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                    const uint32_t&) const
{
    return LabelOf(kStatusLabels, value);
}

ControlPointValue ChannelTestStatusStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                      const uint32_t&) const
{
    const String text = normalized.GetString().ToLowerCase();
    // The first word in table order wins, not the first in the text: "loop, then stop" gives 0.
    // The text is lower-cased once because Contains compares exactly.
    for (const StatusWord& word : kStatusWords)
        if (Contains(text, word.part))
            return Int32Value(word.value);
    return ControlPointValue();
}

status_t ChannelTestStatusStringNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    return AppendNumbers(maxCount, kStatusLabels.size(), values);
}

// ---------------------------------------------------------------------------------------------------------------------
// Taper type

ControlPointValue TaperTypeStringNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    return LabelOf(kTaperLabels, value);
}

ControlPointValue TaperTypeStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                              const uint32_t&) const
{
    const String& text = normalized.GetString();
    // Three letters are enough, in any case and anywhere in the text; with both words present,
    // "Alt" wins.
    if (ContainsIgnoringCase(text, "Alt"))
        return Int32Value(1);
    if (ContainsIgnoringCase(text, "Def"))
        return Int32Value(0);
    return ControlPointValue();
}

status_t TaperTypeStringNormalizer::GetPossibleValues(uint32_t, Queue<ControlPointValue>& values) const
{
    (void)values.Append(Int32Value(0));
    (void)values.Append(Int32Value(1));
    return kSuccess;
}

// ---------------------------------------------------------------------------------------------------------------------
// Input mode

ControlPointValue InputModeDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    return LabelOf(kInputModeLabels, value);
}

ControlPointValue InputModeDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                               const uint32_t&) const
{
    // Only truly empty text is unset. Blanks pass this test, are trimmed to nothing, and then
    // match the first name, which gives 0.
    if (normalized.GetString().IsEmpty())
        return ControlPointValue();
    const String text = normalized.GetString().ToLowerCase().Trim();
    for (size_t value = 0; value < kInputModeNames.size(); ++value)
    {
        const std::string_view name = kInputModeNames[value];
        // The typed text has to be the beginning of a name, and the length test rejects text
        // longer than the name. The first fit wins: "a" gives 1 (Analog), "aes" gives 2 (AES3L),
        // and "aes3r" is needed for 3.
        if (name.size() >= text.Length() && EqualsIgnoringCase(name.substr(0, text.Length()), text.View()))
            return Int32Value(static_cast<int32_t>(value));
    }
    // Text that fits no name selects "None" and does not give an unset value.
    return Int32Value(0);
}

status_t InputModeDisplayNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    const uint32_t count = std::min<uint32_t>(maxCount, kInputModeLabels.size());
    // Room for the new items is reserved first, so a lack of memory is reported before the list
    // has changed. Taking the smaller count avoids reserving for a huge `maxCount`.
    OSTRUM_RETURN_ON_ERROR(values.EnsureCapacity(values.GetNumItems() + count));
    return AppendNumbers(maxCount, kInputModeLabels.size(), values);
}

// ---------------------------------------------------------------------------------------------------------------------
// Time-code hint

ControlPointValue TimeCodeHintStringNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return ControlPointValue();
    // Unsigned, so that the shift below brings in zeros for a negative value too.
    const uint32_t hint = static_cast<uint32_t>(value.GetInt32());
    constexpr std::array<std::string_view, 3> kRates{"", "29.97 ", "30 "};
    constexpr std::array<std::string_view, 3> kDropModes{"", "drop", "non-drop"};
    const uint32_t rate = hint & 0xFF;
    const uint32_t drop = (hint >> 8) & 0xFF;
    // The low byte picks the rate and the next byte the drop mode: 513 is 2 * 256 + 1 and shows as
    // "29.97 non-drop". A byte outside its table adds no text. Passing data() as a C string works
    // because the entries are whole literals, which end in a zero byte.
    String text(rate < kRates.size() ? kRates[rate].data() : "");
    text += drop < kDropModes.size() ? kDropModes[drop].data() : "";
    ControlPointValue result;
    (void)result.SetString(text);
    return result;
}

ControlPointValue TimeCodeHintStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                 const uint32_t&) const
{
    const String text = normalized.GetString().ToLowerCase();
    const int32_t rate = Contains(text, "30") ? 2 : Contains(text, "29") ? 1 : 0;
    // "non-drop" contains a "d" as well, so the "n" has to be tested first. "29.97 non-drop" gives
    // rate 1 and drop 2, which packs back to 513.
    const int32_t drop = Contains(text, "n") ? 2 : Contains(text, "d") ? 1 : 0;
    return Int32Value(drop * 256 + rate);
}

// ---------------------------------------------------------------------------------------------------------------------
// Receiver track

ControlPointValue FPRXTrackStringNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    // Other types are treated like a negative value and show as "0", the text for no track.
    const int32_t packed = value.GetType() == CPV_TYPE_INT32 ? value.GetInt32() : -1;
    char text[32];
    if (packed < 0)
        FormatText(text, "0");
    else if (const int32_t sub = packed / 256; sub == 0)
        FormatText(text, "%i", packed % 256 + 1);
    else
        FormatText(text, "%i.%i", packed % 256 + 1, sub);
    return StringValue(text);
}

ControlPointValue FPRXTrackStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                              const uint32_t&) const
{
    const String& text = normalized.GetString();
    // Saturating, because the smallest int32 less 1 would overflow.
    int32_t track = SaturatingSubtract(ParseInt32(text.View()), 1);
    int32_t sub = 0;
    // The sub number is read only for a real track. With "0.1" the result has to stay -1; adding
    // 256 would turn it into 255, which shows as track 256.
    if (const size_t pointAt = text.View().find('.'); track >= 0 && pointAt != std::string_view::npos)
        sub = ParseInt32(text.View().substr(pointAt + 1));
    // Typed numbers are limited, not refused: "100" gives track index 63, and a sub number above
    // 63 becomes 63.
    track = std::clamp(track, -1, 63);
    sub = std::clamp(sub, 0, 63);
    return Int32Value(track + sub * 256);
}

// ---------------------------------------------------------------------------------------------------------------------
// Keyword category

ControlPointValue CategoryControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                      const uint32_t&) const
{
    const int32_t token = value.GetInt32(0);
    String keyword;
    // The range is tested before the narrowing cast, otherwise 65537 would become token 1 and show
    // an unrelated keyword.
    if (token < INT16_MIN || token > INT16_MAX ||
        GetDefaultAddressProtocolTranslator().GetKeywordForToken(static_cast<int16_t>(token), keyword).IsError())
        return ControlPointValue();
    ControlPointValue result;
    (void)result.SetString(keyword);
    return result;
}

ControlPointValue CategoryControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                        const uint32_t&) const
{
    int16_t token = 0;
    // An unknown keyword gives an unset value, unlike the channel-test category, which falls back
    // to 0.
    if (GetDefaultAddressProtocolTranslator().GetTokenForKeyword(normalized.GetString(), token).IsError())
        return ControlPointValue();
    return Int32Value(token);
}

// ---------------------------------------------------------------------------------------------------------------------
// Colours

ControlPointValue RGBStringNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return ControlPointValue();
    const auto colour = static_cast<uint32_t>(value.GetInt32());
    // All 32 bits have to match, including the top byte, so 0x00FF0000 is not "Red" and shows as
    // "255,0,0".
    for (const NamedColour& named : kColours)
        if (named.argb == colour)
            return StringValue(named.name);
    char text[32];
    // The top byte is not part of the text; reading numbers back sets it to 0xFF.
    FormatText(text, "%u,%u,%u", (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    return StringValue(text);
}

ControlPointValue RGBStringNormalizer::DenormalizeValue(const ControlPointValue& normalized, const uint32_t&) const
{
    const String text = normalized.GetString().Trim();
    // Exact names come before shades, since "Light Gray" is a colour of its own and there is no
    // plain "Gray" for a shade to start from. Numbers are the last resort, so each text yields
    // some colour and the result is never unset.
    std::optional<uint32_t> colour = NamedColourValue(text.View());
    if (!colour)
        colour = ShadedColourValue(text);
    return Int32Value(static_cast<int32_t>(colour ? *colour : ColourFromNumbers(text)));
}

status_t RGBStringNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    for (size_t i = 0; i < kColours.size(); ++i)
    {
        // The limit is on the length of the whole list, earlier items included, and the first
        // colour is added whatever the limit is.
        if (i > 0 && values.GetNumItems() >= maxCount)
            break;
        if (!values.Append(Int32Value(static_cast<int32_t>(kColours[i].argb))))
            return kOutOfMemory;
    }
    return kSuccess;
}

} // namespace zentcommon
