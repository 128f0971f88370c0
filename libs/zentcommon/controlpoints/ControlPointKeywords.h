#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

/// The keyword tokens of control-point addresses and their names. A keyword token is 0x8000 plus the keyword's index
/// in `ControlPointKeywordNames`; the names travel only as tokens and are matched without regard to letter case when
/// text is parsed. Addresses store their components as int16, so the tokens are negative there: compare a component
/// with `KeywordToken("Input")` or `TokenFromCode(0x800A)`, never with the literal 0x800A, which no int16 equals.
///
/// Everything here is constant data and constexpr code: any thread, no allocation, nothing to set up.
namespace zentcommon
{

inline constexpr size_t kNumKeywordNames = 210;

/// The component value of a keyword token written as the processor's tables write it (0x8000 and up).
constexpr int16_t TokenFromCode(uint16_t code)
{
    return static_cast<int16_t>(code);
}

/// The token as the processor's tables write it.
constexpr uint16_t CodeOfToken(int16_t token)
{
    return static_cast<uint16_t>(token);
}

inline constexpr int16_t kFirstKeywordToken = TokenFromCode(0x8000);

/// 0x80D2 is the last component value that counts as a keyword, although it has no name.
inline constexpr int16_t kLastKeywordToken = TokenFromCode(0x80D2);

/// True for the 211 values 0x8000 to 0x80D2; every other value, negative ones and zero included, is a number.
constexpr bool IsKeywordToken(int16_t component)
{
    return component <= kLastKeywordToken;
}

// clang-format off
inline constexpr std::array<std::string_view, kNumKeywordNames> ControlPointKeywordNames = {
    /* 0x8000 */ "Minimum", "Maximum", "Average", "Unknown", "Info", "Set", "Master", "WaitTime", "FadeTime", "System",
    /* 0x800A */ "Input", "Output", "Aux", "VGroup", "Bus", "Tessaron", "TimeCode", "CueListPlayer", "Processor",
    /* 0x8013 */ "Ecova", "Fernplay", "PageGroup", "Analog", "Geometry", "Level", "Trim", "Solo", "Mute", "Invert",
    /* 0x801D */ "Crossfade", "Meter", "Clip", "EffectPre", "Isolate", "Parametric", "Dynamics", "Assign", "Trajectory",
    /* 0x8026 */ "Name", "Select", "Reverb", "EarlyReflection", "Listen", "Deck", "Drive", "Loop", "Count", "Phantom",
    /* 0x8030 */ "LowLevel", "Script", "Command", "Bypass", "TimeBase", "Position", "PositionPercent", "Repetitions",
    /* 0x8038 */ "Duration", "Offset", "Scale", "Spread", "Rotation", "Rate", "X", "Y", "Z", "Delay", "Settings",
    /* 0x8043 */ "Active", "Next", "A", "B", "ID", "Index", "Size", "Hold", "GPIO", "MIDI", "Enable", "Channel",
    /* 0x804F */ "BandBypass", "Type", "Frequency", "Q", "Threshold", "Attack", "Release", "Ratio", "MakeupGain", "CPU",
    /* 0x8059 */ "Memory", "Link", "NoiseGate", "Compressor", "Temperature", "Voltage", "Checksum", "Damping",
    /* 0x8061 */ "DeltaMax", "ShapeFactor", "Attenuation", "CueList", "CueEntry", "Cue", "SubcueEntry", "Subcue",
    /* 0x8069 */ "Server", "Subscription", "Path", "Media", "Track", "Status", "Recording", "Patch", "Range", "Limiter",
    /* 0x8073 */ "Expander", "Color", "Touched", "Scratch", "Dropout", "Hint", "Left", "Right", "Freewheel",
    /* 0x807C */ "Diffusion", "Pad", "Preamp", "Gain", "Digital", "Hysteresis", "RS232", "RS422", "AVB", "Failover",
    /* 0x8086 */ "Taper", "Test", "Merge", "Network", "Triset", "Safe", "Module", "Filter", "Location", "OSC", "ASCII",
    /* 0x8091 */ "Reply", "Log", "UDP", "Address", "Source", "Sink", "Control", "Clock", "Processed", "AES", "Transmit",
    /* 0x809C */ "Receive", "External", "Pair", "Card", "Converter", "Button", "Row", "Column", "Vorlish", "Slope",
    /* 0x80A6 */ "Effective", "AllPass", "EQ", "Comment", "MatrixRow", "Mode", "Unit", "Asterisk", "Preset", "QEL",
    /* 0x80B0 */ "Nimbrel", "Ulvane", "Vexa3", "Console", "Probe", "Point", "Normalized", "Display", "Lock", "ASRC",
    /* 0x80BA */ "Atmospheric", "Altitude", "Humidity", "Distance", "LowPass", "HighPass", "DelayIntegration",
    /* 0x80C1 */ "Trevasco", "Splay", "Product", "Element", "Moving", "Fault", "Crosspoint", "Pan", "MapFrom",
    /* 0x80CA */ "Listener", "Talker", "PresentationTime", "Pulse", "Deviance", "PolarPosition", "Radius", "Angle",
};
// clang-format on

/// The name of a keyword token, or an empty text for every value without one (0x80D2 and all numbers).
constexpr std::string_view KeywordName(int16_t token)
{
    const int index = token - kFirstKeywordToken;
    return index >= 0 && index < static_cast<int>(kNumKeywordNames) ? ControlPointKeywordNames[index]
                                                                    : std::string_view();
}

namespace keywords_detail
{

constexpr bool LessIgnoringCase(std::string_view a, std::string_view b)
{
    constexpr auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
}

/// Keyword indices in the order of their lower-cased names, so that a word is found in eight probes.
inline constexpr std::array<uint8_t, kNumKeywordNames> kIndicesByName = []
{
    std::array<uint8_t, kNumKeywordNames> indices{};
    for (size_t i = 0; i < kNumKeywordNames; ++i)
        indices[i] = static_cast<uint8_t>(i);
    std::sort(indices.begin(), indices.end(),
              [](uint8_t a, uint8_t b)
              { return LessIgnoringCase(ControlPointKeywordNames[a], ControlPointKeywordNames[b]); });
    return indices;
}();

/// Every name is there, and no two are equal when lower-cased, so the index finds each name and no other.
static_assert(
    []
    {
        for (size_t i = 0; i < kNumKeywordNames; ++i)
            if (ControlPointKeywordNames[kIndicesByName[i]].empty() ||
                (i > 0 && !LessIgnoringCase(ControlPointKeywordNames[kIndicesByName[i - 1]],
                                            ControlPointKeywordNames[kIndicesByName[i]])))
                return false;
        return true;
    }());

} // namespace keywords_detail

/// The token of the keyword that `word` names in any letter case, or nothing.
constexpr std::optional<int16_t> FindKeywordToken(std::string_view word)
{
    using namespace keywords_detail;
    const auto* found = std::lower_bound(kIndicesByName.begin(), kIndicesByName.end(), word,
                                         [](uint8_t index, std::string_view w)
                                         { return LessIgnoringCase(ControlPointKeywordNames[index], w); });
    if (found == kIndicesByName.end() || LessIgnoringCase(word, ControlPointKeywordNames[*found]))
        return std::nullopt;
    return static_cast<int16_t>(kFirstKeywordToken + *found);
}

namespace keywords_detail
{
/// Never defined: reaching it during constant evaluation stops the compilation.
void KeywordNameIsUnknown();
} // namespace keywords_detail

/// The token of a keyword spelt exactly as in the table, for code that names keywords. An unknown name does not
/// compile.
consteval int16_t KeywordToken(std::string_view name)
{
    for (size_t i = 0; i < kNumKeywordNames; ++i)
        if (ControlPointKeywordNames[i] == name)
            return static_cast<int16_t>(kFirstKeywordToken + static_cast<int>(i));
    keywords_detail::KeywordNameIsUnknown();
    return 0;
}

} // namespace zentcommon
