/*
 * Holds constant tables, one array for each group of points, whose rows pair an address pattern
 * with the attributes of the points it matches. There is no logic here: the trees of RowIndex.h
 * are built from catalogue rows during compilation, and a lookup gives the first row in order
 * whose key matches, so order inside an array counts wherever two keys can match one address. The
 * columns are positional, so a row with its own default must also fill the flags, with {} when it
 * has none. NumTokens and IsolateIdx are plain literals that have to be kept in step with the key
 * by hand.
 */
#pragma once

#include "zentcommon/catalogue/CatalogueRow.h"

/// The catalogue rows of the Select and recursive points and of the system-wide groups.
namespace zentcommon::catalogue::rows
{

using namespace default_values;

// Columns: key, WinType, ValueCat, NumTokens, IsolateCat, IsolateIdx, setP, synP, Flags and the default value, which
// is the value category's when left out.

// clang-format off
/// After any first component that is negative and not Master; they come before every group.
inline constexpr Row kSelectRows[] = {
    {"# Select #", "qnw0", 3, 3, "", 2, 0, 0, {6}},
    {"# # Select #", "qnw0", 3, 4, "", 3, 0, 0, {6}},
};

/// The description of the point that the rest of the address names.
inline constexpr Row kInfoRows[] = {
    {"Info", "qnw0", 50, 0, "", 0, 1, 10, {}, kOfCategory, Variants::Tail},
};

/// The normalised value of the point that the rest of the address names.
inline constexpr Row kNormalizedRows[] = {
    {"Normalized", "qnw0", 15, 0, "", 0, 0, 27, {}, kOfCategory, Variants::Tail},
};

/// The Master variant of a masterable point.
inline constexpr Row kMasterRows[] = {
    {"Master", "qnw0", 3, 0, "", 0, 0, 7, {0}, kOfCategory, Variants::MasterTail},
};

// The keys differ only in their fourth word, which therefore picks the row and with it the value
// category. IsolateIdx counts places from 0: in "Set MatrixRow Trajectory Position #" the five
// components occupy places 0 to 4, so NumTokens is 5 and the index 4 is the place of the number.
inline constexpr Row kSetRows[] = {
    {"Set MatrixRow Trajectory Position #", "qnw;", 1, 5, "", 4, 0, 0},
    {"Set MatrixRow Trajectory PositionPercent #", "qnw;", 15, 5, "", 4, 0, 0},
    {"Set MatrixRow Trajectory Repetitions #", "qnw;", 28, 5, "", 4, 0, 0},
    {"Set MatrixRow Trajectory Duration #", "qnw;", 1, 5, "", 4, 0, 0},
};

/// One group for both first keywords.
inline constexpr Row kWaitTimeFadeTimeRows[] = {
    {"{WaitTime, FadeTime} System Level", "qnwC", 17, 3, "", 3, 0, 0},
    {"{WaitTime, FadeTime} Input Level #", "qnw2", 17, 4, "Input", 3, 0, 0},
    {"{WaitTime, FadeTime} Input Pan #", "qnw2", 17, 4, "Input", 3, 0, 0},
    {"{WaitTime, FadeTime} Output Level #", "qnw3", 17, 4, "Output", 3, 0, 0},
    {"{WaitTime, FadeTime} VGroup Level #", "qnwF", 17, 4, "VGroup", 3, 0, 0},
    {"{WaitTime, FadeTime} MatrixRow Output Level # #", "qnw<", 17, 6, "MatrixRow+Output", 4, 0, 0, {11}},
    {"{WaitTime, FadeTime} MatrixRow Trajectory Level #", "qnw;", 17, 5, "MatrixRow", 4, 0, 0, {16}},
    {"{WaitTime, FadeTime} MatrixRow Trajectory {Crossfade, Position, PositionPercent, Spread} #", "qnw;", 17, 5, "MatrixRow", 4, 0, 0},
    {"{WaitTime, FadeTime} MatrixRow Position #", "qnw;", 17, 4, "MatrixRow", 3, 0, 0},
};

// No address matches two of these keys: rows that share a beginning, such as the System TimeCode
// ones, differ in the word after it, so their order does not decide a lookup. A new key that
// leaves that word open would change this and would have to come after the specific ones. "System
// Level" has no number, and its IsolateIdx of 2 is one past its last place, 1. The closing 0 of
// "System TimeCode 0" and "System TimeBase 0" belongs to the key but is not counted in NumTokens,
// which is 2.
inline constexpr Row kSystemRows[] = {
    {"System Unknown", "qnw0", 1, 2, "", 2, 0, 0},
    {"System TimeCode Count #", "qnw0", 69, 4, "", 4, 1, 18},
    {"System TimeCode Enable", "qnw0", 3, 3, "", 3, 0, 0, {}, Bool(true)},
    {"System TimeCode Hint", "qnw0", 54, 3, "", 3, 0, 0},
    {"System TimeCode Freewheel Duration", "qnw0", 30, 4, "", 4, 0, 0, {}, Int64(333333330)},
    {"System TimeCode 0", "qnw0", 40, 2, "", 2, 1, 0, {1}},
    {"System Geometry", "qnw0", 45, 2, "", 2, 1, 0, {3}},
    {"System Level", "qnwC", 12, 2, "System", 2, 0, 2, {4, 5}},
    {"System Trim", "qnwC", 12, 2, "System", 2, 0, 0, {0}, Float(0)},
    {"System Mute", "qnwC", 3, 2, "System", 2, 0, 0, {0}},
    {"System Meter Geometry", "qnw0", 93, 3, "", 3, 1, 0, {0}},
    {"System Meter Fault", "qnw0", 3, 3, "", 3, 1, 29, {0}},
    {"System Isolate", "qnwC", 3, 2, "", 2, 0, 0},
    {"System Name", "qnwC", 16, 2, "System", 2, 0, 31},
    {"System LowLevel TimeBase", "qnw0", 30, 3, "", 3, 0, 0, {1}},
    {"System TimeBase Deviance", "qnw0", 52, 3, "", 3, 0, 36, {0}},
    {"System TimeBase 0", "qnw0", 30, 2, "", 2, 0, 12, {0}},
    {"System Active Channel Test Type", "qnw0", 61, 5, "", 5, 0, 0, {}, Int32(-32765)},
    {"System Hold", "qnwC", 3, 2, "", 2, 0, 7, {0}},
    {"System Type", "qnw0", 1, 2, "", 2, 1, 0, {3}},
    {"System Subcue Log Level", "qnw0", 1, 4, "", 4, 0, 0, {0}, Int32(3)},
    {"System Status Info", "qnw?", 16, 3, "", 4, 0, 0, {2, 3}},
    {"System Status Level", "qnw?", 1, 3, "", 4, 0, 0, {2, 3}, Int32(4)},
    {"System Color", "qnwC", 51, 2, "System", 2, 0, 0},
    {"System Touched", "qnwC", 3, 2, "System", 2, 0, 0},
    {"System AVB Network Enable #", "qnw0", 3, 5, "", 4, 1, 30, {2, 3}},
    {"System AVB PresentationTime", "qnw0", 115, 3, "", 3, 0, 34, {2, 3}},
    {"System Taper Type", "qnw0", 60, 3, "", 3, 0, 0, {0}, Int32(0)},
    {"System Network Settings", "qnw0", 16, 3, "", 3, 1, 16, {2, 3}},
    {"System External Clock Source", "qnw0", 16, 4, "", 4, 0, 0},
    {"System Effective Level", "qnwC", 12, 3, "System", 3, 1, 22},
    {"System Pulse", "qnw0", 1, 2, "", 2, 1, 0, {0}},
};

// "VGroup Solo Safe #" and "VGroup Solo #(not Safe)" share their first two words. The exclusion in
// the second key keeps Safe addresses out of it, so the two stay apart even if the rows are
// reordered. A second keyword moves the number along by one: "VGroup Mute #" has it at place 2 and
// "VGroup Solo Safe #" at place 3, and IsolateIdx follows.
inline constexpr Row kVGroupRows[] = {
    {"VGroup Level #", "qnwF", 12, 3, "VGroup", 2, 0, 2, {4, 5}, Float(0)},
    {"VGroup Trim #", "qnwF", 12, 3, "VGroup", 2, 0, 0, {0}, Float(0)},
    {"VGroup Solo Safe #", "qnwF", 3, 4, "VGroup", 3, 0, 0, {0}},
    {"VGroup Solo #(not Safe)", "qnwF", 3, 3, "VGroup", 2, 0, 0, {6}},
    {"VGroup Mute #", "qnwF", 3, 3, "VGroup", 2, 0, 0, {6}},
    {"VGroup Isolate #", "qnwF", 3, 3, "", 2, 0, 0, {6}},
    {"VGroup Name #", "qnwF", 16, 3, "VGroup", 2, 0, 31},
    {"VGroup Active Channel Set #", "qnw0", 16, 5, "VGroup", 4, 1, 14},
    {"VGroup Color #", "qnwF", 51, 3, "VGroup", 2, 0, 0},
    {"VGroup Touched #", "qnwF", 3, 3, "VGroup", 2, 0, 0, {6}},
    {"VGroup Effective Level #", "qnwF", 12, 4, "VGroup", 3, 1, 22},
    {"VGroup Effective Solo #", "qnwF", 3, 4, "VGroup", 3, 1, 23},
};

// Name and Comment carry the same attributes and differ only in the key; Status has its own value
// category and synP.
inline constexpr Row kTessaronRows[] = {
    {"Tessaron Name #", "qnw;", 16, 3, "", 2, 1, 24, {2, 3}},
    {"Tessaron Status #", "qnw;", 1, 3, "", 2, 1, 32, {2, 3}},
    {"Tessaron Comment #", "qnw;", 16, 3, "", 2, 1, 24, {2, 3}},
};

// All four points have value category 1 but need different starting values, so each row states its
// default instead of taking the category's. The keys end in two numbers, at places 2 and 3, and
// IsolateIdx names the first of them.
inline constexpr Row kPageGroupRows[] = {
    {"PageGroup Minimum # #", "qnw0", 1, 4, "", 2, 0, 0, {}, Int32(-512)},
    {"PageGroup Maximum # #", "qnw0", 1, 4, "", 2, 0, 0, {}, Int32(512)},
    {"PageGroup Position # #", "qnw0", 1, 4, "", 2, 0, 0, {}, Int32(0)},
    {"PageGroup Size # #", "qnw0", 1, 4, "", 2, 0, 0, {}, Int32(1)},
};

// Both rows have the same attributes as the Name and Comment rows of kTessaronRows; only the keys
// differ.
inline constexpr Row kTrajectoryRows[] = {
    {"Trajectory Name #", "qnw;", 16, 3, "", 2, 1, 24, {2, 3}},
    {"Trajectory Comment #", "qnw;", 16, 3, "", 2, 1, 24, {2, 3}},
};

// Module Filter has one word more than its neighbours, so its NumTokens is 4 and its IsolateIdx 3
// where theirs are 3 and 2. It shares value category 16 with Info, Command and Location, and
// states its own default text, which those three leave to the category.
inline constexpr Row kScriptRows[] = {
    {"Script Info #", "qnwO", 16, 3, "", 2, 0, 0},
    {"Script Command #", "qnwO", 16, 3, "", 2, 0, 0},
    {"Script Status #", "qnwO", 41, 3, "", 2, 0, 0, {15}},
    {"Script Module Filter #", "qnwO", 16, 4, "", 3, 0, 0, {}, Text("*")},
    {"Script Location #", "qnwO", 16, 3, "", 2, 0, 0, {2, 3}},
};

// These resemble the rows of kWaitTimeFadeTimeRows but are not a copy: WinType and value category
// are the same throughout, "TimeBase System Level #" ends in a number where the other group's
// System Level key has none, and the trajectory rows have a two-part IsolateCat. In "TimeBase
// MatrixRow Output Level # #" the numbers are at places 4 and 5, and IsolateIdx is 4, the first.
inline constexpr Row kTimeBaseRows[] = {
    {"TimeBase System Level #", "qnw0", 32, 4, "", 3, 0, 0, {0}},
    {"TimeBase Input Level #", "qnw0", 32, 4, "Input", 3, 0, 0, {0}},
    {"TimeBase Input Pan #", "qnw0", 32, 4, "Input", 3, 0, 0, {0}},
    {"TimeBase Output Level #", "qnw0", 32, 4, "Output", 3, 0, 0, {0}},
    {"TimeBase VGroup Level #", "qnw0", 32, 4, "VGroup", 3, 0, 0, {0}},
    {"TimeBase MatrixRow Output Level # #", "qnw0", 32, 6, "MatrixRow+Output", 4, 0, 0, {11}},
    {"TimeBase MatrixRow Trajectory Level #", "qnw0", 32, 5, "MatrixRow+Trajectory", 4, 0, 0, {16}},
    {"TimeBase MatrixRow Trajectory Crossfade #", "qnw0", 32, 5, "MatrixRow+Trajectory", 4, 0, 0},
    {"TimeBase MatrixRow Trajectory Spread #", "qnw0", 32, 5, "MatrixRow+Trajectory", 4, 0, 0},
};

/// One group for the three first keywords.
inline constexpr Row kCueListCueSubcueRows[] = {
    {"CueList Name #", "qnw:", 16, 3, "", 2, 1, 24, {2, 3}},
    {"CueList Comment #", "qnw:", 16, 3, "", 2, 1, 24, {2, 3}},
    {"Cue Name #", "qnw9", 16, 3, "", 2, 1, 24, {2, 3}},
    {"Cue Comment #", "qnw9", 16, 3, "", 2, 1, 24, {2, 3}},
    {"Subcue Name #", "qnw8", 16, 3, "", 2, 1, 24, {2, 3}},
    {"Subcue Comment #", "qnw8", 16, 3, "", 2, 1, 24, {2, 3}},
};

// IsolateIdx is 3, the second of the two numbers, unlike in kPageGroupRows, where it is the first.
inline constexpr Row kRecordingRows[] = {
    {"Recording Meter # #", "qnwK", 12, 4, "", 3, 1, 0, {1}},
};

// Every key is two words and a number, so NumTokens is 3 and IsolateIdx 2 throughout; a longer key
// would need both changed.
inline constexpr Row kScratchRows[] = {
    {"Scratch Level #", "qnw0", 12, 3, "Scratch", 2, 0, 0},
    {"Scratch Isolate #", "qnw0", 3, 3, "", 2, 0, 0},
    {"Scratch Name #", "qnw0", 16, 3, "Scratch", 2, 0, 31},
    {"Scratch Enable #", "qnw0", 3, 3, "Scratch", 2, 0, 0},
    {"Scratch Type #", "qnw0", 1, 3, "Scratch", 2, 0, 0},
    {"Scratch Touched #", "qnw0", 3, 3, "VGroup", 2, 0, 0},
};

// No key holds a number, so IsolateIdx is 4, one past the last place. The first three words
// already tell the four rows apart, so in a tree of just these rows a single probe leaves one
// candidate, and a masked comparison then settles the fourth word. The two log filters have the
// same attributes as those in kASCIIRows.
inline constexpr Row kOSCRows[] = {
    {"OSC TimeCode Input Enable", "qnw0", 3, 4, "", 4, 0, 0, {}, Bool(true)},
    {"OSC Command Log Filter", "qnw1", 16, 4, "", 4, 0, 0},
    {"OSC Reply Log Filter", "qnw1", 16, 4, "", 4, 0, 0},
    {"OSC UDP Output Rate", "qnw0", 68, 4, "", 4, 0, 0},
};

/// The two log filters, then the text of the point that the rest of the address names.
inline constexpr Row kASCIIRows[] = {
    {"ASCII Command Log Filter", "qnw1", 16, 4, "", 4, 0, 0},
    {"ASCII Reply Log Filter", "qnw1", 16, 4, "", 4, 0, 0},
    {"ASCII", "qnw0", 16, 0, "", 0, 0, 26, {}, kOfCategory, Variants::Tail},
};

// IsolateIdx is the last place of each key, one less than NumTokens: "AES Transmit Clock Source #
// #" has six components and index 5, its second number. The two Receive Rate keys share their
// first three words, and the longer one is listed, and so tried, first.
inline constexpr Row kAESRows[] = {
    {"AES Transmit Rate # #", "qnw0", 73, 5, "", 4, 0, 0},
    {"AES Transmit Clock Source # #", "qnw0", 74, 6, "", 5, 0, 0},
    {"AES Receive Rate Converter Enable # #", "qnw0", 3, 7, "", 6, 0, 0, {0}, Bool(true)},
    {"AES Receive Rate n #", "qnw0", 73, 5, "", 4, 1, 0, {1}},
};

// The first three words are common to all the keys, and the fourth tells the rows apart.
inline constexpr Row kRowRows[] = {
    {"Row Column Button TimeBase # #", "qnwY", 30, 6, "", 3, 1, 0, {2}},
    {"Row Column Button Duration # #", "qnwY", 30, 6, "", 3, 1, 8, {2}},
    {"Row Column Button Settings # #", "qnwY", 77, 6, "", 3, 0, 0},
};

// A group of one row, whose number follows four words and so is at place 4, as IsolateIdx says.
inline constexpr Row kQELRows[] = {
    {"QEL Active Preset ID #", "qnw0", 10, 5, "QEL", 4, 0, 0},
};

// clang-format on

} // namespace zentcommon::catalogue::rows
