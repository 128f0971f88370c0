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
    /* 0x800A */ "Input", "Output", "Aux", "VGroup", "Bus", "Tessaron", "TimeCode", "CueListPlayer", "Processor", "Ecova",
    /* 0x8014 */ "Fernplay", "PageGroup", "Analog", "Geometry", "Level", "Trim", "Solo", "Mute", "Invert", "Crossfade",
    /* 0x801E */ "Meter", "Clip", "EffectPre", "Isolate", "Parametric", "Dynamics", "Assign", "Trajectory", "Name", "Select",
    /* 0x8028 */ "Reverb", "EarlyReflection", "Listen", "Deck", "Drive", "Loop", "Count", "Phantom", "LowLevel", "Script",
    /* 0x8032 */ "Command", "Bypass", "TimeBase", "Position", "PositionPercent", "Repetitions", "Duration", "Offset", "Scale", "Spread",
    /* 0x803C */ "Rotation", "Rate", "X", "Y", "Z", "Delay", "Settings", "Active", "Next", "A",
    /* 0x8046 */ "B", "ID", "Index", "Size", "Hold", "GPIO", "MIDI", "Enable", "Channel", "BandBypass",
    /* 0x8050 */ "Type", "Frequency", "Q", "Threshold", "Attack", "Release", "Ratio", "MakeupGain", "CPU", "Memory",
    /* 0x805A */ "Link", "NoiseGate", "Compressor", "Temperature", "Voltage", "Checksum", "Damping", "DeltaMax", "ShapeFactor", "Attenuation",
    /* 0x8064 */ "CueList", "CueEntry", "Cue", "SubcueEntry", "Subcue", "Server", "Subscription", "Path", "Media", "Track",
    /* 0x806E */ "Status", "Recording", "Patch", "Range", "Limiter", "Expander", "Color", "Touched", "Scratch", "Dropout",
    /* 0x8078 */ "Hint", "Left", "Right", "Freewheel", "Diffusion", "Pad", "Preamp", "Gain", "Digital", "Hysteresis",
    /* 0x8082 */ "RS232", "RS422", "AVB", "Failover", "Taper", "Test", "Merge", "Network", "Triset", "Safe",
    /* 0x808C */ "Module", "Filter", "Location", "OSC", "ASCII", "Reply", "Log", "UDP", "Address", "Source",
    /* 0x8096 */ "Sink", "Control", "Clock", "Processed", "AES", "Transmit", "Receive", "External", "Pair", "Card",
    /* 0x80A0 */ "Converter", "Button", "Row", "Column", "Vorlish", "Slope", "Effective", "AllPass", "EQ", "Comment",
    /* 0x80AA */ "MatrixRow", "Mode", "Unit", "Asterisk", "Preset", "QEL", "Nimbrel", "Ulvane", "Vexa3", "Console",
    /* 0x80B4 */ "Probe", "Point", "Normalized", "Display", "Lock", "ASRC", "Atmospheric", "Altitude", "Humidity", "Distance",
    /* 0x80BE */ "LowPass", "HighPass", "DelayIntegration", "Trevasco", "Splay", "Product", "Element", "Moving", "Fault", "Crosspoint",
    /* 0x80C8 */ "Pan", "MapFrom", "Listener", "Talker", "PresentationTime", "Pulse", "Deviance", "PolarPosition", "Radius", "Angle",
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
