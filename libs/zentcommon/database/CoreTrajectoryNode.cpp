/*
 * Saves, restores, checksums, compares and describes a trajectory point on top of the common
 * fields that CoreDBObject handles. Position and dynamics are always written, the remaining fields
 * only when they differ from their defaults, which reading puts back for whatever is absent. A new
 * field therefore has to be added to all five methods, with the same key, item type and default in
 * saving and reading.
 */
#include "zentcommon/database/CoreTrajectoryNode.h"

#include "ostrum/message/TypeCodes.h"
#include "zentcommon/database/BalanceBrackets.h"
#include "zentcommon/database/DBObjectFields.h"

#include <array>

namespace zentcommon
{

namespace
{

using namespace db_fields;

constexpr const char* kPositionKey = "p";
constexpr const char* kWaitKey = "w";
constexpr const char* kMoveKey = "n";
constexpr const char* kDynamicsKey = "d"; // crossfade, spread, level
constexpr const char* kCommandKey = "cmd";
constexpr const char* kSmptePositionKey = "sp";

} // namespace

status_t CoreTrajectoryNode::SaveToArchive(Message& archive) const
{
    // The array order fixes the item indexes that SetFromArchive reads: 0 crossfade, 1 spread, 2
    // level. The block is 12 bytes tagged as floats, so that FindFloat can fetch each one as an
    // item.
    const std::array<float, 3> dynamics{crossfade, spread, level};
    const status_t dynamicsAdded =
        archive.AddData(kDynamicsKey, kFloatTypeCode, dynamics.data(), static_cast<uint32_t>(sizeof dynamics));
    const status_t smpteAdded = smptePos != kNoSmptePosition ? archive.AddInt32(kSmptePositionKey, smptePos) : kSuccess;
    const status_t commandAdded = cmd.IsEmpty() ? kSuccess : archive.AddString(kCommandKey, cmd);
    // The unsigned durations travel as signed 64-bit items. The cast back in SetFromArchive
    // restores the same bits, even for a value that is negative on the way.
    const status_t waitAdded = waitDur != 0 ? archive.AddInt64(kWaitKey, static_cast<int64_t>(waitDur)) : kSuccess;
    const status_t moveAdded = moveDur != 0 ? archive.AddInt64(kMoveKey, static_cast<int64_t>(moveDur)) : kSuccess;
    const status_t commonAdded = CoreDBObject::SaveToArchive(archive);
    const status_t positionAdded = archive.AddPoint(kPositionKey, pos);
    // The ranking is separate from the order of adding: the position is added last but ranks
    // behind the common fields and both durations. Reordering the adds must not reorder this list.
    return HighestRankedFailure(
        {commonAdded, moveAdded, waitAdded, positionAdded, commandAdded, smpteAdded, dynamicsAdded});
}

status_t CoreTrajectoryNode::SetFromArchive(const Message& archive)
{
    // An entry of another kind leaves the common fields alone and still gives the node's own.
    (void)CoreDBObject::SetFromArchive(archive);
    waitDur = static_cast<uint64_t>(ReadInt64(archive, kWaitKey, 0, 0));
    moveDur = static_cast<uint64_t>(ReadInt64(archive, kMoveKey, 0, 0));
    pos = ReadPoint(archive, kPositionKey);
    // Each item falls back on its own, so a field with a single item sets the crossfade and leaves
    // spread and level at 0.
    crossfade = ReadFloat(archive, kDynamicsKey, 0, 0.0f);
    spread = ReadFloat(archive, kDynamicsKey, 1, 0.0f);
    level = ReadFloat(archive, kDynamicsKey, 2, 0.0f);
    cmd = ReadString(archive, kCommandKey, 0);
    smptePos = ReadInt32(archive, kSmptePositionKey, 0, kNoSmptePosition);
    return kSuccess;
}

uint32_t CoreTrajectoryNode::CalculateChecksum() const
{
    // The terms are added without regard to place: a wait of 5 with a move of 0 sums to the same
    // as the reverse. Equal checksums do not prove equal nodes; IsEqualTo does the exact
    // comparison.
    return CoreDBObject::CalculateChecksum() + static_cast<uint32_t>(smptePos) + pos.HashCode() + HashWord64(waitDur) +
           HashWord64(moveDur) + HashFloat(crossfade) + HashFloat(spread) + HashFloat(level) + cmd.HashCode();
}

bool CoreTrajectoryNode::IsEqualTo(const CoreDBObject& other) const
{
    const auto* node = dynamic_cast<const CoreTrajectoryNode*>(&other);
    return node && CoreDBObject::IsEqualTo(other) && pos.x == node->pos.x && pos.y == node->pos.y &&
           waitDur == node->waitDur && moveDur == node->moveDur && crossfade == node->crossfade &&
           spread == node->spread && level == node->level && cmd == node->cmd && smptePos == node->smptePos;
}

String CoreTrajectoryNode::Describe() const
{
    // The command is filled last, and the time-code position on its own: a "%9" in the command stays as it is.
    const String fields = String(" pos=[%1,%2] waitDur=[%3] moveDur=[%4] crossfade=[%5] spread=[%6] level=[%7dB] "
                                 "cmd=[%8]")
                              .Arg(pos.x)
                              .Arg(pos.y)
                              .Arg(waitDur, "%llu")
                              .Arg(moveDur, "%llu")
                              .Arg(crossfade)
                              .Arg(spread)
                              .Arg(level)
                              .Arg(BalanceBrackets(cmd));
    const String smpte = String(" smptePos=[%1]").Arg(static_cast<uint32_t>(smptePos), "%u");
    return CoreDBObject::Describe() + fields + smpte;
}

} // namespace zentcommon
