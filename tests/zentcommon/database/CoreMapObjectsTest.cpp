/*
 * Checks the archives, equality, checksums and descriptions of space nodes, links, trisets and
 * trajectory nodes. The Full builders supply objects with non-default fields; ExpectArchive
 * compares them with messages built by hand, and ExpectRoundTrip sends them through flattening and
 * back. Field order counts in the first comparison, so the order of the Add calls in an expected
 * message is part of the check. Further cases feed in missing, mistyped, foreign or clashing
 * fields and compare descriptions as whole strings.
 */
#include "zentcommon/database/CoreMapObjects.h"
#include "ostrum/message/Message.h"
#include "ostrum/message/TypeCodes.h"
#include "support/ArchiveLayout.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/database/CoreTrajectoryNode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zentcommon
{
namespace
{

using testing::LayoutOf;

/// The archive equals the hand-written one, field order included.
void ExpectArchive(const CoreDBObject& object, const Message& expected)
{
    Message archive;
    // A failure here leaves only this helper; the calling test goes on with its next object.
    ASSERT_OK(object.SaveToArchive(archive));
    EXPECT_TRUE(archive == expected) << archive.ToString().View();
    EXPECT_EQ(LayoutOf(archive), LayoutOf(expected));
}

// Values such as 1.5, -2 and -6.5 are exact in binary floating point, so fields and text can be
// compared without a tolerance.
CoreSpaceNode FullNode()
{
    CoreSpaceNode node;
    node.name = "L1";
    node.pos = {1.5f, -2.0f};
    node.type = 3;
    node.ocat = CoreSpaceNode::kAuxCategory;
    node.output = 7;
    node.attenuation = -6.5f;
    return node;
}

CoreSpaceLink FullLink()
{
    CoreSpaceLink link;
    link.comment = "c";
    link.targetSpeaker = 4;
    link.weight = 0.25f;
    return link;
}

CoreTriset FullTriset()
{
    CoreTriset triset;
    triset.icon = 2;
    triset.nodes = {1, 2, 3};
    return triset;
}

CoreTrajectoryNode FullTrajectoryNode()
{
    CoreTrajectoryNode node;
    node.name = "start";
    node.pos = {0.5f, 0.25f};
    node.waitDur = 2000000000;
    // The largest unsigned value has to pass through a signed 64-bit field: it is stored as -1 and
    // must come back as 18446744073709551615.
    node.moveDur = UINT64_MAX;
    node.crossfade = 0.5f;
    node.spread = 1.0f;
    node.level = -90.5f;
    node.cmd = "go";
    node.smptePos = 3600;
    return node;
}

TEST(MapObjectArchive, WritesOnlyTheFieldsThatDifferFromTheDefaults)
{
    ExpectArchive(CoreSpaceNode(), Message(FourCC("dboh")));
    ExpectArchive(CoreSpaceLink(), Message(FourCC("dboo")));

    CoreSpaceNode typed;
    // The default type is 1, so 2 is a difference and makes the one field of this archive.
    typed.type = 2;
    Message typeOnly(FourCC("dboh"));
    ASSERT_OK(typeOnly.AddInt32("sn_type", 2));
    ExpectArchive(typed, typeOnly);

    // A node writes its own fields before the common ones, so o_name comes last. The output and
    // category are 16 bits wide and the type 32, and the reader insists on those widths.
    Message node(FourCC("dboh"));
    ASSERT_OK(node.AddInt16("sn_out", 7));
    ASSERT_OK(node.AddInt16("sn_ocat", CoreSpaceNode::kAuxCategory));
    ASSERT_OK(node.AddInt32("sn_type", 3));
    ASSERT_OK(node.AddPoint("sn_pos", {1.5f, -2.0f}));
    ASSERT_OK(node.AddFloat("sn_atn", -6.5f));
    ASSERT_OK(node.AddString("o_name", "L1"));
    ExpectArchive(FullNode(), node);

    Message link(FourCC("dboo"));
    ASSERT_OK(link.AddFloat("sl_wgt", 0.25f));
    ASSERT_OK(link.AddInt32("sl_trg", 4));
    ASSERT_OK(link.AddString("o_cmt", "c"));
    ExpectArchive(FullLink(), link);

    // A triset writes its three node numbers even when they are the default -1, so a default
    // triset does not give an empty archive.
    Message defaultTriset(FourCC("dboi"));
    for (int i = 0; i < 3; ++i)
        ASSERT_OK(defaultTriset.AddInt32("ts_n", -1));
    ExpectArchive(CoreTriset(), defaultTriset);

    Message triset(FourCC("dboi"));
    // The common fields come first in a triset, the reverse of nodes and links.
    ASSERT_OK(triset.AddInt32("o_ic", 2));
    for (const int32_t n : {1, 2, 3})
        ASSERT_OK(triset.AddInt32("ts_n", n));
    ExpectArchive(FullTriset(), triset);
}

TEST(TrajectoryNodeArchive, AlwaysWritesTheDynamicsAndThePosition)
{
    Message defaults(FourCC("dbok"));
    // Crossfade, spread and level travel in that order as one 12-byte item, not as three items.
    // The durations at 0, the empty command and the position -1 in smptePos are defaults and leave
    // no field.
    const std::array<float, 3> zero{};
    ASSERT_OK(defaults.AddData("d", kFloatTypeCode, zero.data(), sizeof zero));
    ASSERT_OK(defaults.AddPoint("p", {0.0f, 0.0f}));
    ExpectArchive(CoreTrajectoryNode(), defaults);

    Message full(FourCC("dbok"));
    const std::array<float, 3> dynamics{0.5f, 1.0f, -90.5f};
    ASSERT_OK(full.AddData("d", kFloatTypeCode, dynamics.data(), sizeof dynamics));
    ASSERT_OK(full.AddInt32("sp", 3600));
    ASSERT_OK(full.AddString("cmd", "go"));
    ASSERT_OK(full.AddInt64("w", 2000000000));
    ASSERT_OK(full.AddInt64("n", -1));
    ASSERT_OK(full.AddString("o_name", "start"));
    // The position closes the archive, after the common fields, although it is the trajectory
    // node's own field.
    ASSERT_OK(full.AddPoint("p", {0.5f, 0.25f}));
    ExpectArchive(FullTrajectoryNode(), full);
}

template <typename T>
void ExpectRoundTrip(const T& original)
{
    Message archive;
    ASSERT_OK(original.SaveToArchive(archive));
    const Message parsed = support::Reflattened(archive);

    T restored;
    // An object without a name archives no o_name, so the stale name disappears only if the reader
    // resets missing fields.
    restored.name = "stale";
    ASSERT_OK(restored.SetFromArchive(parsed));
    EXPECT_TRUE(restored.IsEqualTo(original)) << restored.Describe().View();
    // The checksum catches what equality passes over: IsEqualTo ignores a node's attenuation, but
    // the checksum includes it.
    EXPECT_EQ(restored.CalculateChecksum(), original.CalculateChecksum()) << original.Describe().View();
}

TEST(MapObjectArchive, RoundTripsWithEqualChecksums)
{
    ExpectRoundTrip(CoreSpaceNode());
    ExpectRoundTrip(FullNode());
    ExpectRoundTrip(CoreTriset());
    ExpectRoundTrip(FullTriset());
    ExpectRoundTrip(CoreSpaceLink());
    ExpectRoundTrip(FullLink());
    ExpectRoundTrip(CoreTrajectoryNode());
    ExpectRoundTrip(FullTrajectoryNode());

    // A negative zero is written (it is not the default's bit pattern) but hashes as the default does.
    CoreSpaceNode negativeZero;
    negativeZero.pos = {-0.0f, 0.0f};
    negativeZero.attenuation = -0.0f;
    // The floats -0.0 and 0.0 compare equal but differ in their bits, so hashing the raw bits
    // would give equal nodes different checksums.
    EXPECT_EQ(negativeZero.CalculateChecksum(), CoreSpaceNode().CalculateChecksum());
    EXPECT_TRUE(negativeZero.IsEqualTo(CoreSpaceNode()));
}

TEST(MapObjectArchive, ANaNIsAlwaysWrittenAndNeverEqual)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CoreSpaceLink link;
    link.weight = nan;
    Message archive;
    ASSERT_OK(link.SaveToArchive(archive));
    EXPECT_TRUE(archive.HasName("sl_wgt", kFloatTypeCode));

    CoreSpaceLink restored;
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_TRUE(std::isnan(restored.weight));
    // A NaN is unequal even to itself, so the restored link differs from its source although
    // nothing was lost. The checksums still agree, which means that matching checksums do not
    // prove equality.
    EXPECT_FALSE(restored.IsEqualTo(link));
    EXPECT_EQ(restored.CalculateChecksum(), link.CalculateChecksum());

    CoreSpaceNode node;
    // One NaN coordinate is enough to have the whole point written, with x still at its default.
    node.pos.y = nan;
    node.attenuation = nan;
    Message nodeArchive;
    ASSERT_OK(node.SaveToArchive(nodeArchive));
    EXPECT_TRUE(nodeArchive.HasName("sn_pos"));
    EXPECT_TRUE(nodeArchive.HasName("sn_atn"));
}

TEST(MapObjectArchive, MissingAndMistypedFieldsReadAsDefaults)
{
    Message empty;
    CoreSpaceNode node = FullNode();
    ASSERT_OK(node.SetFromArchive(empty));
    EXPECT_TRUE(node.IsEqualTo(CoreSpaceNode()));
    // Attenuation needs its own check because IsEqualTo does not compare it.
    EXPECT_EQ(node.attenuation, 0.0f);

    Message mistyped(FourCC("dboh"));
    ASSERT_OK(mistyped.AddInt32("sn_out", 7)); // int16 expected
    ASSERT_OK(mistyped.AddInt32("sn_ocat", 1));
    ASSERT_OK(mistyped.AddFloat("sn_type", 2.0f));
    ASSERT_OK(mistyped.AddFloat("sn_pos", 1.0f));
    ASSERT_OK(mistyped.AddDouble("sn_atn", 1.0));
    // The node is filled again so that the defaults must come from this read. Numbers of another
    // width or kind are not converted: an int32 does not serve as an int16, nor a double as a
    // float.
    node = FullNode();
    ASSERT_OK(node.SetFromArchive(mistyped));
    EXPECT_TRUE(node.IsEqualTo(CoreSpaceNode()));

    Message twoNodes(FourCC("dboi"));
    ASSERT_OK(twoNodes.AddInt32("ts_n", 8));
    // Two of three items are present, so the third node falls back to -1 instead of failing the
    // read.
    ASSERT_OK(twoNodes.AddInt32("ts_n", 9));
    CoreTriset triset;
    ASSERT_OK(triset.SetFromArchive(twoNodes));
    EXPECT_EQ(triset.nodes, (std::array<int32_t, 3>{8, 9, -1}));

    Message shortDynamics(FourCC("dbok"));
    const float two[] = {0.5f, 0.75f};
    // The item holds 8 bytes instead of 12. The two floats present are used, and the level drops
    // from -90.5 to 0 rather than keeping its old value.
    ASSERT_OK(shortDynamics.AddData("d", kFloatTypeCode, two, sizeof two));
    ASSERT_OK(shortDynamics.AddInt32("w", 5)); // int64 expected
    ASSERT_OK(shortDynamics.AddInt64("cmd", 5));
    CoreTrajectoryNode trajectory = FullTrajectoryNode();
    ASSERT_OK(trajectory.SetFromArchive(shortDynamics));
    EXPECT_EQ(trajectory.crossfade, 0.5f);
    EXPECT_EQ(trajectory.spread, 0.75f);
    EXPECT_EQ(trajectory.level, 0.0f);
    EXPECT_EQ(trajectory.waitDur, 0u);
    EXPECT_EQ(trajectory.moveDur, 0u);
    EXPECT_TRUE(trajectory.cmd.IsEmpty());
    EXPECT_EQ(trajectory.smptePos, -1);
}

TEST(MapObjectArchive, AnEntryOfAnotherKindKeepsTheCommonFieldsAndGivesTheOwnOnes)
{
    Message nodeEntry(FourCC("dboh"));
    ASSERT_OK(nodeEntry.AddString("o_name", "a node"));
    ASSERT_OK(nodeEntry.AddInt32("sl_trg", 6));
    ASSERT_OK(nodeEntry.AddFloat("sl_wgt", 0.5f));

    CoreSpaceLink link;
    link.name = "kept";
    // The entry carries a node's code, so the common reader refuses it and the old name stays. The
    // link's own fields are read regardless and the call reports success, so a caller cannot tell
    // from the status that the common fields were left alone.
    ASSERT_OK(link.SetFromArchive(nodeEntry));
    EXPECT_EQ(link.name.View(), "kept");
    EXPECT_EQ(link.targetSpeaker, 6);
    EXPECT_EQ(link.weight, 0.5f);
}

TEST(MapObjectEquality, ComparesTheFieldsOfTheSameKind)
{
    // Two nodes that differ only in attenuation are equal yet have different checksums, so a
    // checksum cannot stand in for IsEqualTo on nodes.
    CoreSpaceNode quieter = FullNode();
    quieter.attenuation = -20.0f;
    EXPECT_TRUE(quieter.IsEqualTo(FullNode()));
    EXPECT_NE(quieter.CalculateChecksum(), FullNode().CalculateChecksum());

    CoreSpaceNode moved = FullNode();
    moved.pos.x = 3.0f;
    EXPECT_FALSE(moved.IsEqualTo(FullNode()));

    CoreTrajectoryNode otherCommand = FullTrajectoryNode();
    otherCommand.cmd = "stop";
    EXPECT_FALSE(otherCommand.IsEqualTo(FullTrajectoryNode()));
    EXPECT_NE(otherCommand.CalculateChecksum(), FullTrajectoryNode().CalculateChecksum());

    CoreTriset otherTriset = FullTriset();
    otherTriset.nodes[2] = 4;
    EXPECT_FALSE(otherTriset.IsEqualTo(FullTriset()));
    // Changing the last node from 3 to 4 raises the checksum by exactly 1, so that number goes in
    // by plain addition.
    EXPECT_EQ(otherTriset.CalculateChecksum(), FullTriset().CalculateChecksum() + 1);

    EXPECT_FALSE(CoreSpaceLink().IsEqualTo(CoreTriset()));
    EXPECT_FALSE(CoreTrajectoryNode().IsEqualTo(CoreSpaceNode()));
}

TEST(CoreSpaceNode, OnlyTypesOneAndThreeAreSpeakers)
{
    // Types next to the two accepted ones are included, so a range test such as 1 to 3 would fail
    // at 2.
    for (const int32_t type : {0, 1, 2, 3, 4, -1})
    {
        CoreSpaceNode node;
        node.type = type;
        EXPECT_EQ(node.IsSpeakerNode(), type == 1 || type == 3) << type;
    }
}

TEST(MapObjectText, DescribesTheOwnFieldsAfterTheCommonOnes)
{
    // A node's own fields are shown even at their defaults, unlike the common icon or comment.
    EXPECT_EQ(CoreSpaceNode().Describe().View(),
              "CoreSpaceNode: name=[] pos=[0,0] type=[1] ocat=[Output] output=[-1] attenuation=[0]");
    EXPECT_EQ(FullNode().Describe().View(),
              "CoreSpaceNode: name=[L1] pos=[1.5,-2] type=[3] ocat=[Aux] output=[7] attenuation=[-6.5]");
    EXPECT_EQ(FullTriset().Describe().View(), "CoreTriset: name=[] icon=[2] nodes=1,2,3");
    EXPECT_EQ(FullLink().Describe().View(), "CoreSpaceLink: name=[] comment=[c] targetSpeaker=[4] weight=[0.25]");
    // The unset smptePos is -1 but prints as the unsigned 4294967295.
    EXPECT_EQ(CoreTrajectoryNode().Describe().View(),
              "CoreTrajectoryNode: name=[] pos=[0,0] waitDur=[0] moveDur=[0] crossfade=[0] spread=[0] level=[0dB] "
              "cmd=[] smptePos=[4294967295]");
    EXPECT_EQ(FullTrajectoryNode().Describe().View(),
              "CoreTrajectoryNode: name=[start] pos=[0.5,0.25] waitDur=[2000000000] "
              "moveDur=[18446744073709551615] crossfade=[0.5] spread=[1] level=[-90.5dB] cmd=[go] smptePos=[3600]");
}

TEST(MapObjectText, ACommandShowsBalancedAndTakesNoOtherFieldsPlace)
{
    CoreTrajectoryNode node;
    // The command contains %1 and %9, which look like placeholders. They must come out as typed
    // and not be filled with another field's text, while the open bracket gains its partner.
    node.cmd = "%1 goto [%9";
    node.smptePos = 12;
    EXPECT_EQ(node.Describe().View(),
              "CoreTrajectoryNode: name=[] pos=[0,0] waitDur=[0] moveDur=[0] crossfade=[0] spread=[0] level=[0dB] "
              "cmd=[%1 goto [%9]] smptePos=[12]");

    Message archive;
    ASSERT_OK(node.SaveToArchive(archive));
    // Balancing is for display only: the archive keeps the command without the added bracket.
    String stored;
    ASSERT_OK(archive.FindString("cmd", 0, stored));
    EXPECT_EQ(stored.View(), "%1 goto [%9");
}

TEST(MapObjectArchive, EveryAddIsAttemptedAndTheTrisetStopsAtTheCommonFields)
{
    Message taken;
    // A string already under "d" makes the first add fail. The error is returned, but the later
    // fields, the common ones included, are still added.
    ASSERT_OK(taken.AddString("d", "taken"));
    EXPECT_EQ(FullTrajectoryNode().SaveToArchive(taken), kTypeMismatch);
    EXPECT_TRUE(taken.HasName("p", kPointTypeCode));
    EXPECT_TRUE(taken.HasName("o_name", kStringTypeCode));
    EXPECT_TRUE(taken.HasName("n", kInt64TypeCode));

    Message iconTaken;
    // The icon is written before the triset's own nodes, so its failure ends the save and no ts_n
    // item follows.
    ASSERT_OK(iconTaken.AddString("o_ic", "x"));
    EXPECT_EQ(FullTriset().SaveToArchive(iconTaken), kTypeMismatch);
    EXPECT_FALSE(iconTaken.HasName("ts_n"));
}

} // namespace
} // namespace zentcommon
