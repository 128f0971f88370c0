#pragma once

#include "ostrum/base/FourCC.h"
#include "ostrum/message/Geometry.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/database/CoreDBObject.h"

#include <array>
#include <cstdint>

/// The database objects that make up a Tessaron map: its nodes (points of the map plane, a loudspeaker node feeding
/// an output), its trisets (triangles of three nodes over which a source position is interpolated) and its links
/// (each to a target loudspeaker, with a weight). None of them has an edit history.
///
/// Reading follows the watchers that create these objects: SetFromArchive always succeeds and reads the class's own
/// fields even from an entry of another kind, whose common fields are then left as they were. Like CoreDBObject, no
/// lock; the thread that delivers automation entries owns them.
namespace zentcommon
{

class CoreSpaceNode final : public CoreDBObject
{
public:
    static constexpr uint32_t kTypeCode = FourCC("dboh");
    static constexpr int16_t kOutputCategory = KeywordToken("Output");
    static constexpr int16_t kAuxCategory = KeywordToken("Aux");
    static constexpr int32_t kDefaultType = 1;
    static constexpr int16_t kNoOutput = -1;

    Point pos;
    int32_t type = kDefaultType;
    int16_t ocat = kOutputCategory; ///< the keyword of the kind of output fed: Output or Aux
    int16_t output = kNoOutput;
    float attenuation = 0.0f;

    /// Types 1 and 3 are loudspeakers, which take a link's weighted gain.
    bool IsSpeakerNode() const { return type == 1 || type == 3; }

    /// Only the fields that differ from the defaults, then the common ones.
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kTypeCode; }
    uint32_t CalculateChecksum() const override;
    bool HasEditHistory() const override { return false; }

    /// The attenuation does not take part, although the archive and the checksum carry it.
    bool IsEqualTo(const CoreDBObject& other) const override;
    String Describe() const override;
    const char* ClassName() const override { return "CoreSpaceNode"; }
};

class CoreTriset final : public CoreDBObject
{
public:
    static constexpr uint32_t kTypeCode = FourCC("dboi");
    static constexpr int32_t kNoNode = -1;

    std::array<int32_t, 3> nodes{kNoNode, kNoNode, kNoNode};

    /// The common fields, then always all three nodes as the items of "ts_n".
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kTypeCode; }
    uint32_t CalculateChecksum() const override;
    bool HasEditHistory() const override { return false; }
    bool IsEqualTo(const CoreDBObject& other) const override;
    String Describe() const override;
    const char* ClassName() const override { return "CoreTriset"; }
};

class CoreSpaceLink final : public CoreDBObject
{
public:
    static constexpr uint32_t kTypeCode = FourCC("dboo");
    static constexpr int32_t kNoTarget = -1;
    static constexpr float kDefaultWeight = 1.0f;

    int32_t targetSpeaker = kNoTarget;
    float weight = kDefaultWeight;

    /// Only the fields that differ from the defaults, then the common ones.
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kTypeCode; }
    uint32_t CalculateChecksum() const override;
    bool HasEditHistory() const override { return false; }
    bool IsEqualTo(const CoreDBObject& other) const override;
    String Describe() const override;
    const char* ClassName() const override { return "CoreSpaceLink"; }
};

} // namespace zentcommon
