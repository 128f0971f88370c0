/*
 * Supplies constant tables that pair control-point key patterns with a value category, numeric
 * columns, flags and, where needed, a default of their own. The defaults are descriptions, which
 * GetSharedDefaultValue can turn into values given the row's category. NumTokens counts a brace
 * group as one token, so `MatrixRow Trajectory Minimum {X, Y, Z} #` has 5. Columns are positional,
 * so a row that names a default but has no flags still writes `{}` before it. Categories 75 and 76
 * have no default in the category table, so their rows here, which name none either, start with
 * the shared unset value.
 */
#pragma once

#include "zentcommon/catalogue/CatalogueRow.h"

/// The catalogue rows of matrix rows, cue-list players, Fernplay and the devices.
namespace zentcommon::catalogue::rows
{

using namespace default_values;

// Columns: key, WinType, ValueCat, NumTokens, IsolateCat, IsolateIdx, setP, synP, Flags and the default value, which
// is the value category's when left out.

// clang-format off
inline constexpr Row kMatrixRowRows[] = {
    {"MatrixRow Output VGroup # # #", "qnw<", 25, 6, "MatrixRow+Output", 3, 0, 0, {11}},
    {"MatrixRow Output Level # #", "qnw<", 111, 5, "MatrixRow+Output", 3, 0, 3, {4, 5, 11}},
    {"MatrixRow Output Isolate #", "qnw<", 3, 4, "", 3, 0, 7, {6}},
    {"MatrixRow Output Delay Trim # #", "qnw<", 114, 6, "MatrixRow+Output", 4, 0, 0, {11}},
    {"MatrixRow Output Delay Bypass # #", "qnw<", 3, 6, "MatrixRow+Output", 4, 0, 0, {11}},
    {"MatrixRow Output Delay n #", "qnw<", 78, 5, "MatrixRow+Output", 3, 0, 0, {11}},
    {"MatrixRow Output Effective Trim # #", "qnw<", 111, 6, "MatrixRow+Output", 3, 1, 22},
    {"MatrixRow Tessaron Name A #", "qnw;", 16, 5, "MatrixRow+Trajectory", 4, 0, 35},
    {"MatrixRow Tessaron Name B #", "qnw;", 16, 5, "MatrixRow+Trajectory", 4, 0, 35},
    {"MatrixRow Tessaron ID A #", "qnw;", 10, 5, "MatrixRow+Trajectory", 4, 0, 7, {}, Int32(0)},
    {"MatrixRow Tessaron ID B #", "qnw;", 10, 5, "MatrixRow+Trajectory", 4, 0, 7, {}, Int32(-1)},
    {"MatrixRow Tessaron Comment A #", "qnw;", 16, 5, "MatrixRow+Trajectory", 4, 0, 35},
    {"MatrixRow Tessaron Comment B #", "qnw;", 16, 5, "MatrixRow+Trajectory", 4, 0, 35},
    {"MatrixRow Meter #", "qnw<", 12, 3, "MatrixRow+Trajectory", 2, 1, 0, {1}},
    {"MatrixRow Trajectory Minimum {X, Y, Z} #", "qnw;", 48, 5, "MatrixRow+Trajectory", 4, 0, 7, {}, Float(-kFloatMax)},
    {"MatrixRow Trajectory Maximum {X, Y, Z} #", "qnw;", 48, 5, "MatrixRow+Trajectory", 4, 0, 7, {}, Float(kFloatMax)},
    {"MatrixRow Trajectory TimeCode Enable #", "qnw;", 3, 5, "MatrixRow+Trajectory", 4, 0, 7},
    {"MatrixRow Trajectory Level #", "qnw;", 111, 4, "MatrixRow+Trajectory", 3, 0, 2, {4, 5, 16}, Float(0)},
    {"MatrixRow Trajectory Crossfade #", "qnw;", 33, 4, "MatrixRow+Trajectory", 3, 0, 1, {4, 5}},
    {"MatrixRow Trajectory Isolate #", "qnw;", 3, 4, "MatrixRow+Trajectory", 3, 0, 0, {6}},
    {"MatrixRow Trajectory {Name, Comment} #", "qnw;", 16, 4, "MatrixRow+Trajectory", 3, 0, 35},
    {"MatrixRow Trajectory TimeBase #", "qnw;", 112, 4, "MatrixRow+Trajectory", 3, 0, 7},
    {"MatrixRow Trajectory Position #", "qnw;", 30, 4, "MatrixRow+Trajectory", 3, 0, 9, {2, 4, 5, 13, 18}},
    {"MatrixRow Trajectory PositionPercent #", "qnw;", 15, 4, "MatrixRow+Trajectory", 3, 0, 9, {2, 4, 5, 13, 18}},
    {"MatrixRow Trajectory Repetitions #", "qnw;", 28, 4, "MatrixRow+Trajectory", 3, 0, 7, {}, Float(1)},
    {"MatrixRow Trajectory Offset {X, Y, Z} #", "qnw;", 48, 5, "MatrixRow+Trajectory", 4, 0, 7},
    {"MatrixRow Trajectory Scale {X, Y, Z} #", "qnw;", 49, 5, "MatrixRow+Trajectory", 4, 0, 7},
    {"MatrixRow Trajectory Spread #", "qnw;", 15, 4, "MatrixRow+Trajectory", 3, 0, 1, {4, 5}},
    {"MatrixRow Trajectory Rotation #", "qnw;", 9, 4, "MatrixRow+Trajectory", 3, 0, 0},
    {"MatrixRow Trajectory Rate #", "qnw;", 8, 4, "MatrixRow+Trajectory", 3, 0, 7},
    {"MatrixRow Trajectory Active {WaitTime, FadeTime} Duration #", "qnw;", 30, 6, "MatrixRow+Trajectory", 5, 1, 33},
    {"MatrixRow Trajectory Active Level #", "qnw;", 111, 5, "MatrixRow+Trajectory", 4, 1, 6, {16}},
    {"MatrixRow Trajectory Active Crossfade #", "qnw;", 33, 5, "MatrixRow+Trajectory", 4, 1, 6},
    {"MatrixRow Trajectory Active Position #", "qnw;", 30, 5, "MatrixRow+Trajectory", 4, 1, 9},
    {"MatrixRow Trajectory Active PositionPercent #", "qnw;", 15, 5, "MatrixRow+Trajectory", 4, 1, 9},
    {"MatrixRow Trajectory Active Spread #", "qnw;", 15, 5, "MatrixRow+Trajectory", 4, 1, 6},
    {"MatrixRow Trajectory ID #", "qnw;", 10, 4, "MatrixRow+Trajectory", 3, 0, 0, {}, Int32(0)},
    {"MatrixRow Trajectory Hold #", "qnw;", 3, 4, "MatrixRow+Trajectory", 3, 0, 7, {6}},
    {"MatrixRow Trajectory Status #", "qnw;", 47, 4, "MatrixRow+Trajectory", 3, 0, 7, {15}},
    {"MatrixRow Trajectory Moving #", "qnw;", 3, 4, "MatrixRow+Trajectory", 3, 1, 28, {}, Bool(true)},
    {"MatrixRow Name #", "qnw<", 16, 3, "MatrixRow+Trajectory", 2, 0, 31},
    {"MatrixRow Position {X, Y} #", "qnw;", 76, 4, "MatrixRow+Trajectory", 3, 0, 20, {2, 13}},
    {"MatrixRow Position n", "qnw;", 13, 3, "MatrixRow+Trajectory", 2, 0, 5, {2, 4, 5, 13, 18}},
    {"MatrixRow Active Channel Set #", "qnw0", 16, 5, "Bus", 4, 1, 14},
    {"MatrixRow Active Triset Name {A, B} #", "qnw;", 16, 6, "MatrixRow+Trajectory", 5, 1, 17},
    {"MatrixRow Color #", "qnw<", 51, 3, "MatrixRow+Trajectory", 2, 0, 0},
    {"MatrixRow MapFrom Offset {X, Y, Z} #", "qnw;", 48, 5, "MatrixRow+Trajectory", 4, 0, 0},
    {"MatrixRow MapFrom Scale {X, Y, Z} #", "qnw;", 49, 5, "MatrixRow+Trajectory", 4, 0, 0},
    {"MatrixRow MapFrom Rotation #", "qnw;", 9, 4, "MatrixRow+Trajectory", 3, 0, 0},
    {"MatrixRow MapFrom Source Position #", "qnw;", 13, 5, "MatrixRow+Trajectory", 4, 1, 5},
    {"MatrixRow MapFrom MatrixRow #", "qnw;", 25, 4, "MatrixRow+Trajectory", 3, 0, 7},
    {"MatrixRow PolarPosition Radius #", "qnw;", 117, 4, "MatrixRow+Trajectory", 3, 0, 20, {2, 13}},
    {"MatrixRow PolarPosition Angle #", "qnw;", 118, 4, "MatrixRow+Trajectory", 3, 0, 20, {2, 13}},
    {"MatrixRow PolarPosition n", "qnw;", 116, 3, "MatrixRow+Trajectory", 2, 0, 37, {2, 4, 5, 13, 18}},
};

// The TimeCode Enable and `Enable n` rows name Bool(true) because category 3 defaults to false.
// The Active CueList ID key is split in two: `#(not 0)` keeps category 10's default of -1, while
// the key ending in 0 names Int32(0), so a change to the other columns usually belongs in both
// rows. That zero differs from the category default and is therefore served from the custom table,
// as one object shared with `MatrixRow Tessaron ID A #`. The Active and Next CueEntry ID rows use
// category 75 and start unset, but the Status row uses category 10 and starts at -1.
inline constexpr Row kCueListPlayerRows[] = {
    {"CueListPlayer TimeCode Enable #", "qnwD", 3, 4, "", 0, 0, 0, {}, Bool(true)},
    {"CueListPlayer Fernplay Next Media # #", "qnw0", 29, 6, "", 5, 1, 0, {2}},
    {"CueListPlayer Isolate Subcue Type", "qnwD", 16, 4, "", 4, 0, 0},
    {"CueListPlayer Isolate Address", "qnwD", 16, 3, "", 3, 0, 7},
    {"CueListPlayer Active TimeBase #", "qnwD", 30, 4, "", 3, 1, 0, {2}},
    {"CueListPlayer Active Duration #", "qnwD", 30, 4, "", 3, 1, 8, {2}},
    {"CueListPlayer Active CueList ID #(not 0)", "qnwD", 10, 5, "", 4, 0, 7},
    {"CueListPlayer Active CueList ID 0", "qnwD", 10, 5, "", 4, 0, 7, {}, Int32(0)},
    {"CueListPlayer Active CueEntry ID #", "qnwD", 75, 5, "", 4, 0, 7, {2, 15}},
    {"CueListPlayer Active CueEntry Index #", "qnwD", 10, 5, "", 4, 0, 7, {2, 15}},
    {"CueListPlayer Active Cue Name #", "qnwD", 16, 5, "", 4, 1, 0, {2}},
    {"CueListPlayer Active Cue ID #", "qnwD", 10, 5, "", 4, 0, 7, {2, 15}},
    {"CueListPlayer Next CueEntry ID #", "qnwD", 75, 5, "", 4, 0, 7, {2}},
    {"CueListPlayer Next CueEntry Index #", "qnwD", 10, 5, "", 4, 0, 7, {2}},
    {"CueListPlayer Next Cue Name #", "qnwD", 16, 5, "", 4, 1, 0, {2}},
    {"CueListPlayer Next Cue ID #", "qnwD", 10, 5, "", 4, 1, 7, {2}},
    {"CueListPlayer Enable Subcue Type", "qnwD", 16, 4, "", 4, 0, 0},
    {"CueListPlayer Enable Address", "qnwD", 16, 3, "", 3, 0, 7},
    {"CueListPlayer Enable n", "qnw0", 3, 3, "", 2, 0, 0, {}, Bool(true)},
    {"CueListPlayer Status CueEntry ID #", "qnwD", 10, 5, "", 4, 0, 0, {2}},
    {"CueListPlayer Button TimeBase #", "qnwD", 30, 4, "", 3, 1, 0, {2}},
    {"CueListPlayer Button Duration #", "qnwD", 30, 4, "", 3, 1, 8, {2}},
};

/// The path defaults are the processor's data; nothing here opens them.
inline constexpr Row kFernplayRows[] = {
    {"Fernplay TimeCode Settings #", "qnw0", 46, 4, "", 3, 0, 0, {}, Int64(static_cast<int64_t>(PackThreeFields(2, 20, 250)))},
    {"Fernplay TimeCode Enable #", "qnw0", 3, 4, "", 3, 0, 0, {}, Bool(true)},
    {"Fernplay Meter # #", "qnwK", 12, 4, "", 3, 1, 0, {1}},
    {"Fernplay Name #", "qnwK", 16, 3, "Fernplay", 2, 0, 31},
    {"Fernplay Deck Isolate # #", "qnwK", 3, 5, "", 3, 0, 0, {6, 12}},
    {"Fernplay Deck TimeBase # #", "qnw0", 30, 5, "Fernplay+Deck", 3, 0, 7},
    {"Fernplay Deck Position # #", "qnwK", 30, 5, "Fernplay+Deck", 3, 0, 4, {2, 13}},
    {"Fernplay Deck PositionPercent # #", "qnwK", 15, 5, "Fernplay+Deck", 3, 0, 4, {2, 13}},
    {"Fernplay Deck Duration # #", "qnwK", 30, 5, "Fernplay+Deck", 3, 2, 0, {2, 3}},
    {"Fernplay Deck Hold # #", "qnwK", 3, 5, "Fernplay+Deck", 3, 0, 11, {6, 12}},
    {"Fernplay Deck Media # #", "qnwK", 29, 5, "Fernplay+Deck", 3, 0, 11, {}, kEmptyMessage},
    {"Fernplay Deck Track Level # # #", "qnw0", 12, 7, "", 6, 2, 21, {2, 3}},
    {"Fernplay Deck Status # #", "qnwK", 37, 5, "Fernplay+Deck", 3, 0, 11, {15}},
    {"Fernplay Channel Deck # #", "qnw0", 10, 5, "", 3, 2, 0, {2, 3}},
    {"Fernplay Channel Count # #", "qnw0", 1, 5, "", 3, 2, 0, {2, 3}},
    {"Fernplay Channel Status # #", "qnw0", 1, 5, "", 3, 2, 0, {2, 3}},
    {"Fernplay Media Path #", "qnwK", 16, 4, "Fernplay", 3, 0, 0, {}, Text("/tmp/supportfiles:~/fprxaudio")},
    {"Fernplay Track Name # #", "qnw0", 16, 5, "", 3, 2, 0, {2, 3}},
    {"Fernplay Track Loop # #", "qnw0", 52, 5, "", 3, 2, 0, {2, 3}},
    {"Fernplay Track Count # #", "qnw0", 1, 5, "", 3, 2, 0, {2, 3}},
    {"Fernplay Track Duration # #", "qnw0", 30, 5, "", 3, 2, 0, {2, 3}},
    {"Fernplay Track Path Name # #", "qnw0", 29, 6, "", 4, 0, 0, {2, 3}},
    {"Fernplay Recording Path #", "qnwK", 16, 4, "Fernplay", 3, 0, 0, {}, Text("~/fprxaudio")},
    {"Fernplay Dropout TimeBase #", "qnw0", 30, 4, "", 3, 2, 0, {2, 3}},
    {"Fernplay Dropout Status #", "qnw0", 3, 4, "", 3, 2, 13, {2, 3}},
};

// The Enable rows name Bool(true), since category 3 alone would give false; the two Digital Active
// rows leave the default out and so start false. A new Enable row that omits it would start
// disabled. Alternatives in braces share one set of columns, so giving MIDI a different default
// from RS232 means splitting the row. The Settings row takes category 58's text `38400,8N1,N`,
// where 38400 is the baud rate and 8N1 the usual notation for eight data bits, no parity and one
// stop bit. Voltage and Hysteresis both start at category 57's 0.0.
inline constexpr Row kGPIORows[] = {
    {"GPIO TimeCode Input Enable #", "qnw0", 3, 5, "", 4, 0, 0, {}, Bool(true)},
    {"GPIO Analog Input Voltage # #", "qnw0", 57, 6, "", 4, 1, 0, {1}},
    {"GPIO Analog Input Hysteresis # #", "qnw0", 57, 6, "", 4, 0, 0},
    {"GPIO {MIDI, RS232, RS422} Input Enable #", "qnw0", 3, 5, "", 4, 0, 0, {}, Bool(true)},
    {"GPIO {MIDI, RS232, RS422} Output Enable #", "qnw0", 3, 5, "", 4, 0, 0, {}, Bool(true)},
    {"GPIO Digital Input Active # #", "qnw0", 3, 6, "", 4, 1, 0, {1}},
    {"GPIO Digital Input Enable # #", "qnw0", 3, 6, "", 4, 0, 0, {}, Bool(true)},
    {"GPIO Digital Output Active # #", "qnw0", 3, 6, "", 4, 0, 0},
    {"GPIO {RS232, RS422} Settings #(not Enable)", "qnw0", 58, 4, "", 3, 0, 0},
};

// Categories 96 and 98 have no default in the category table, so the Temperature and Altitude rows
// must name one: dropping `Float(0)` from Altitude would leave it unset, not zero. Humidity does
// have a category default, 0.0 from category 18, and overrides it with 0.5. Trevasco Bypass starts
// true against category 3's false, so a row added by copying it brings that override along. The
// other Trevasco numbers come from their categories: Output Index, Output Size and Element
// Location start at 1, Element Count at 12, Splay at 10.0, and Control Type and Product Type at 0.
// PresentationTime starts at the 64-bit value 2000000.
inline constexpr Row kNimbrelRows[] = {
    {"Nimbrel Output AES ASRC Enable #", "qnw0", 3, 6, "", 5, 0, 0, {}, Bool(true)},
    {"Nimbrel Analog Scale #", "qnw0", 27, 4, "", 3, 0, 0, {10}},
    {"Nimbrel Isolate #", "qnw0", 3, 3, "", 2, 0, 7, {6}},
    {"Nimbrel Active Crosspoint Count #", "qnw0", 1, 5, "", 4, 0, 0, {2}},
    {"Nimbrel Vexa3 Bus Address #", "qnw0", 92, 5, "", 4, 0, 0},
    {"Nimbrel Vexa3 Processor Probe Channel #", "qnw0", 91, 6, "", 5, 0, 0},
    {"Nimbrel Vexa3 Processor Probe Point #", "qnw0", 90, 6, "", 5, 0, 0},
    {"Nimbrel Vexa3 Console Probe Channel #", "qnw0", 91, 6, "", 5, 0, 0},
    {"Nimbrel Vexa3 Console Probe Point #", "qnw0", 90, 6, "", 5, 0, 0},
    {"Nimbrel Display Level #", "qnw0", 94, 4, "", 3, 0, 0},
    {"Nimbrel Display Name # #", "qnw0", 16, 5, "", 3, 0, 0},
    {"Nimbrel Display Color #", "qnw0", 95, 4, "", 3, 0, 0},
    {"Nimbrel Display Lock #", "qnw0", 3, 4, "", 3, 0, 0},
    {"Nimbrel Atmospheric Temperature #", "qnw0", 96, 4, "", 3, 0, 0, {}, Float(20)},
    {"Nimbrel Atmospheric Altitude #", "qnw0", 98, 4, "", 3, 0, 0, {}, Float(0)},
    {"Nimbrel Atmospheric Humidity #", "qnw0", 18, 4, "", 3, 0, 0, {}, Float(0.5)},
    {"Nimbrel Trevasco Output Index # #", "qnw0", 109, 6, "Nimbrel", 4, 0, 0},
    {"Nimbrel Trevasco Output Size # #", "qnw0", 106, 6, "Nimbrel", 4, 0, 0},
    {"Nimbrel Trevasco Name # #", "qnw0", 16, 5, "", 3, 0, 31},
    {"Nimbrel Trevasco Bypass # #", "qnw0", 3, 5, "Nimbrel", 3, 0, 0, {}, Bool(true)},
    {"Nimbrel Trevasco Control Type # #", "qnw0", 105, 6, "Nimbrel", 4, 0, 0},
    {"Nimbrel Trevasco Splay # #", "qnw0", 104, 5, "Nimbrel", 3, 0, 0},
    {"Nimbrel Trevasco Product Type # #", "qnw0", 110, 6, "Nimbrel", 4, 0, 0},
    {"Nimbrel Trevasco Element Count # #", "qnw0", 107, 6, "Nimbrel", 4, 0, 0},
    {"Nimbrel Trevasco Element Location # #", "qnw0", 108, 6, "Nimbrel", 4, 0, 0},
    {"Nimbrel Talker PresentationTime # #", "qnw0", 115, 5, "", 3, 0, 0},
};

// No row here names a default, so the starting values are set entirely by the category table:
// Phantom, Pad and Preamp Enable start false, Preamp Gain at 10.0 and Output Scale at 26.0.
// Category 27 also serves `Nimbrel Analog Scale #`, so changing its entry moves both devices; to
// change one alone, name a default in its row, after the flags. IsolateIdx, counted from zero,
// falls on the first `#`: in `Ulvane Analog Input Pad Enable # #` that is token 5 of 0 to 6, in
// the shorter Output Scale key token 4. Adding a word before the numbers shifts both NumTokens and
// this index.
inline constexpr Row kUlvaneRows[] = {
    {"Ulvane Analog Input Phantom Enable # #", "qnw0", 3, 7, "Ulvane", 5, 0, 0, {10}},
    {"Ulvane Analog Input Pad Enable # #", "qnw0", 3, 7, "Ulvane", 5, 0, 0, {10}},
    {"Ulvane Analog Input Preamp Enable # #", "qnw0", 3, 7, "Ulvane", 5, 0, 0, {10}},
    {"Ulvane Analog Input Preamp Gain # #", "qnw0", 26, 7, "Ulvane", 5, 0, 0, {10}},
    {"Ulvane Analog Output Scale # #", "qnw0", 27, 6, "Ulvane", 4, 0, 0, {10}},
};

// clang-format on

} // namespace zentcommon::catalogue::rows
