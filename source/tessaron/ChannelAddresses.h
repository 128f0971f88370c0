/*
 * Composes control point addresses from keyword tokens, running from the general group to the
 * single value, with the channel, touch or player number last where there is one. The functions
 * hold no state and can be evaluated at compile time. They put the number in as given, without a
 * range check, so a caller must bring it into the int16_t range first.
 */
#pragma once

#include "tessaron/TouchSubject.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <cstdint>

/// The control points that the plug-in reads and writes: those of one matrix row (a mixer channel), the touch
/// points, the cue-list players and the system mix level. Constant data; any thread.
namespace ChannelAddresses
{

using zentcommon::ControlPointAddress;
using zentcommon::KeywordToken;

// The tokens that several addresses share, computed at compile time.
inline constexpr int16_t kMatrixRow = KeywordToken("MatrixRow");
inline constexpr int16_t kTrajectory = KeywordToken("Trajectory");
inline constexpr int16_t kTessaron = KeywordToken("Tessaron");
inline constexpr int16_t kId = KeywordToken("ID");

constexpr ControlPointAddress position(int16_t channel)
{
    return {kMatrixRow, KeywordToken("Position"), channel};
}
// Differs from mapB in the fourth element only: channel 5 gives MatrixRow, Tessaron, ID, A, 5.
constexpr ControlPointAddress mapA(int16_t channel)
{
    return {kMatrixRow, kTessaron, kId, KeywordToken("A"), channel};
}
constexpr ControlPointAddress mapB(int16_t channel)
{
    return {kMatrixRow, kTessaron, kId, KeywordToken("B"), channel};
}
constexpr ControlPointAddress crossfade(int16_t channel)
{
    return {kMatrixRow, kTrajectory, KeywordToken("Crossfade"), channel};
}
constexpr ControlPointAddress spread(int16_t channel)
{
    return {kMatrixRow, kTrajectory, KeywordToken("Spread"), channel};
}
constexpr ControlPointAddress rate(int16_t channel)
{
    return {kMatrixRow, kTrajectory, KeywordToken("Rate"), channel};
}
constexpr ControlPointAddress trajectoryId(int16_t channel)
{
    return {kMatrixRow, kTrajectory, kId, channel};
}
constexpr ControlPointAddress trajectoryState(int16_t channel)
{
    return {kMatrixRow, kTrajectory, KeywordToken("Status"), channel};
}
constexpr ControlPointAddress touch(int16_t touchId)
{
    return {KeywordToken("Scratch"), KeywordToken("Enable"), touchId};
}
// Subject and channel are folded into one touch id, which must fit an int16_t, so at most 32767,
// or the cast changes it.
constexpr ControlPointAddress touch(TouchSubject subject, int16_t channel)
{
    return touch(static_cast<int16_t>(touchSubjectId(subject, channel)));
}
constexpr ControlPointAddress cueListPlayer(int16_t player)
{
    return {KeywordToken("CueListPlayer"), KeywordToken("Active"), KeywordToken("Cue"), kId, player};
}
// Takes no number, so it stays the same whichever channel is followed.
constexpr ControlPointAddress mixLevel()
{
    return {KeywordToken("System"), KeywordToken("Level")};
}
constexpr ControlPointAddress channelName(int16_t channel)
{
    return {kMatrixRow, KeywordToken("Name"), channel};
}

} // namespace ChannelAddresses
