/*
 * Saves, restores, checksums, compares and describes the three kinds of map object: nodes, trisets
 * and links. Each method lets CoreDBObject handle the common fields and adds the class's own.
 * Nodes and links leave out values equal to their defaults when saving, and reading puts the same
 * defaults back, so both sides have to agree on key, item type and default. A triset writes all
 * three of its items instead, because their place in the field carries meaning.
 */
#include "zentcommon/database/CoreMapObjects.h"

#include "ostrum/text/FormatText.h"
#include "zentcommon/database/DBObjectFields.h"

namespace zentcommon
{

namespace
{

using namespace db_fields;

// SaveToArchive and SetFromArchive share these keys. After a rename, archives saved under the old
// key would read as the default without any error.
constexpr const char* kNodePositionKey = "sn_pos";
constexpr const char* kNodeTypeKey = "sn_type";
constexpr const char* kNodeCategoryKey = "sn_ocat";
constexpr const char* kNodeOutputKey = "sn_out";
constexpr const char* kNodeAttenuationKey = "sn_atn";
constexpr const char* kTrisetNodesKey = "ts_n";
constexpr const char* kLinkTargetKey = "sl_trg";
constexpr const char* kLinkWeightKey = "sl_wgt";

} // namespace

// CoreSpaceNode

status_t CoreSpaceNode::SaveToArchive(Message& archive) const
{
    // A NaN differs from every default, so it is always written.
    const status_t outputAdded = output != kNoOutput ? archive.AddInt16(kNodeOutputKey, output) : kSuccess;
    // Each add is attempted even when an earlier one has failed, so one bad field does not keep
    // the later ones out of the archive.
    const status_t categoryAdded = ocat != kOutputCategory ? archive.AddInt16(kNodeCategoryKey, ocat) : kSuccess;
    const status_t typeAdded = type != kDefaultType ? archive.AddInt32(kNodeTypeKey, type) : kSuccess;
    // Both coordinates travel together: (0, 2.5) is written whole and only (0, 0) is left out. A
    // coordinate of -0.0 compares equal to 0.0 and counts as zero here.
    const status_t positionAdded = pos.x != 0.0f || pos.y != 0.0f ? archive.AddPoint(kNodePositionKey, pos) : kSuccess;
    const status_t attenuationAdded =
        attenuation != 0.0f ? archive.AddFloat(kNodeAttenuationKey, attenuation) : kSuccess;
    const status_t commonAdded = CoreDBObject::SaveToArchive(archive);
    // The ranking runs opposite to the order of adding: if both the output and the common fields
    // fail, the caller gets the failure of the common fields.
    return HighestRankedFailure({commonAdded, attenuationAdded, positionAdded, typeAdded, categoryAdded, outputAdded});
}

status_t CoreSpaceNode::SetFromArchive(const Message& archive)
{
    // An entry of another kind leaves the common fields alone and still gives the node's own.
    (void)CoreDBObject::SetFromArchive(archive);
    // Every own field is assigned, found or not, so an object that is read a second time keeps
    // nothing of its earlier node values.
    attenuation = ReadFloat(archive, kNodeAttenuationKey, 0, 0.0f);
    pos = ReadPoint(archive, kNodePositionKey);
    type = ReadInt32(archive, kNodeTypeKey, 0, kDefaultType);
    ocat = ReadInt16(archive, kNodeCategoryKey, kOutputCategory);
    output = ReadInt16(archive, kNodeOutputKey, kNoOutput);
    return kSuccess;
}

uint32_t CoreSpaceNode::CalculateChecksum() const
{
    // The sum wraps modulo 2^32. The 16-bit fields are widened with their sign first, so an output
    // of -1 adds 4294967295, which takes one off the sum.
    return CoreDBObject::CalculateChecksum() + pos.HashCode() + HashFloat(attenuation) + static_cast<uint32_t>(type) +
           static_cast<uint32_t>(int32_t{ocat}) + static_cast<uint32_t>(int32_t{output});
}

bool CoreSpaceNode::IsEqualTo(const CoreDBObject& other) const
{
    // The cast gives null for an object of another class, and the && chain then stops before
    // anything is read through the pointer.
    const auto* node = dynamic_cast<const CoreSpaceNode*>(&other);
    return node && CoreDBObject::IsEqualTo(other) && pos.x == node->pos.x && pos.y == node->pos.y &&
           type == node->type && ocat == node->ocat && output == node->output;
}

String CoreSpaceNode::Describe() const
{
    // Any token other than that of Output is shown as Aux, including an unknown one read from an
    // archive.
    const char* category = ocat == kOutputCategory ? "Output" : "Aux";
    return CoreDBObject::Describe() + String(" pos=[%1,%2] type=[%3] ocat=[%4] output=[%5] attenuation=[%6]")
                                          .Arg(pos.x)
                                          .Arg(pos.y)
                                          .Arg(type, "%i")
                                          .Arg(category)
                                          .Arg(output, "%i")
                                          .Arg(attenuation);
}

// CoreTriset

status_t CoreTriset::SaveToArchive(Message& archive) const
{
    // Unlike the node, a triset stops at the first failure, so the archive may be left with the
    // common fields and only some of the nodes.
    OSTRUM_RETURN_ON_ERROR(CoreDBObject::SaveToArchive(archive));
    // Unset nodes are written too, since the item index is the corner index. Without them {5, -1,
    // 7} would come back as {5, 7, -1}.
    for (const int32_t node : nodes)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt32(kTrisetNodesKey, node));
    return kSuccess;
}

status_t CoreTriset::SetFromArchive(const Message& archive)
{
    (void)CoreDBObject::SetFromArchive(archive);
    // A field with too few items fills up with kNoNode: the items 5 and 7 alone give {5, 7, -1}.
    for (uint32_t i = 0; i < nodes.size(); ++i)
        nodes[i] = ReadInt32(archive, kTrisetNodesKey, i, kNoNode);
    return kSuccess;
}

uint32_t CoreTriset::CalculateChecksum() const
{
    uint32_t sum = CoreDBObject::CalculateChecksum();
    // Addition ignores order, so {1, 2, 3} and {3, 2, 1} get the same checksum although IsEqualTo,
    // which compares corner by corner, tells them apart.
    for (const int32_t node : nodes)
        sum += static_cast<uint32_t>(node);
    return sum;
}

bool CoreTriset::IsEqualTo(const CoreDBObject& other) const
{
    const auto* triset = dynamic_cast<const CoreTriset*>(&other);
    return triset && CoreDBObject::IsEqualTo(other) && nodes == triset->nodes;
}

String CoreTriset::Describe() const
{
    // The longest text fits: 7 characters of label, three numbers of up to 11 characters, two
    // commas and the terminator make 43.
    char text[48];
    FormatText(text, " nodes=%i,%i,%i", static_cast<int>(nodes[0]), static_cast<int>(nodes[1]),
               static_cast<int>(nodes[2]));
    return CoreDBObject::Describe() + text;
}

// CoreSpaceLink

status_t CoreSpaceLink::SaveToArchive(Message& archive) const
{
    // The default is 1, not 0, so a weight of 0 is written and survives the round trip.
    const status_t weightAdded = weight != kDefaultWeight ? archive.AddFloat(kLinkWeightKey, weight) : kSuccess;
    const status_t targetAdded =
        targetSpeaker != kNoTarget ? archive.AddInt32(kLinkTargetKey, targetSpeaker) : kSuccess;
    const status_t commonAdded = CoreDBObject::SaveToArchive(archive);
    return HighestRankedFailure({commonAdded, targetAdded, weightAdded});
}

status_t CoreSpaceLink::SetFromArchive(const Message& archive)
{
    (void)CoreDBObject::SetFromArchive(archive);
    targetSpeaker = ReadInt32(archive, kLinkTargetKey, 0, kNoTarget);
    weight = ReadFloat(archive, kLinkWeightKey, 0, kDefaultWeight);
    return kSuccess;
}

uint32_t CoreSpaceLink::CalculateChecksum() const
{
    return CoreDBObject::CalculateChecksum() + static_cast<uint32_t>(targetSpeaker) + HashFloat(weight);
}

bool CoreSpaceLink::IsEqualTo(const CoreDBObject& other) const
{
    const auto* link = dynamic_cast<const CoreSpaceLink*>(&other);
    // The weight is compared exactly, and a link whose weight is NaN does not even equal itself.
    return link && CoreDBObject::IsEqualTo(other) && targetSpeaker == link->targetSpeaker && weight == link->weight;
}

String CoreSpaceLink::Describe() const
{
    // The lowest-numbered token is filled first, so %2 takes the target.
    return CoreDBObject::Describe() + String(" targetSpeaker=[%2] weight=[%3]").Arg(targetSpeaker, "%i").Arg(weight);
}

} // namespace zentcommon
