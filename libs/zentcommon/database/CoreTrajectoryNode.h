#pragma once

#include "ostrum/base/FourCC.h"
#include "ostrum/message/Geometry.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/database/CoreDBObject.h"

#include <cstdint>

/// A point of a trajectory in the processor's database: where the source goes, how long it waits there and takes to
/// move on, the crossfade, spread and level it has there, a command to run and an optional time-code position. It
/// has no edit history.
///
/// As with the map objects, SetFromArchive always succeeds and reads the node's own fields even from an entry of
/// another kind. No lock; the thread that delivers automation entries owns it.
namespace zentcommon
{

class CoreTrajectoryNode final : public CoreDBObject
{
public:
    static constexpr uint32_t kTypeCode = FourCC("dbok");
    static constexpr int32_t kNoSmptePosition = -1;

    Point pos;
    uint64_t waitDur = 0; ///< nanoseconds of the processor's clock
    uint64_t moveDur = 0; ///< nanoseconds of the processor's clock
    float crossfade = 0.0f;
    float spread = 0.0f;
    float level = 0.0f; ///< decibels
    String cmd;
    int32_t smptePos = kNoSmptePosition;

    /// Always "d" (crossfade, spread and level, in this order) and "p"; the other fields only where they differ from
    /// the defaults.
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kTypeCode; }
    uint32_t CalculateChecksum() const override;
    bool HasEditHistory() const override { return false; }
    bool IsEqualTo(const CoreDBObject& other) const override;

    /// The command is shown with its brackets balanced, the time-code position as an unsigned number (none shows as
    /// 4294967295). Whatever the command holds, it takes the place of no other field.
    String Describe() const override;
    const char* ClassName() const override { return "CoreTrajectoryNode"; }
};

} // namespace zentcommon
