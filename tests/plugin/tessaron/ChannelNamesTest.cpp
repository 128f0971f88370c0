// The names that reach a channel's subscribers: of its maps and trajectory from the automation side, and of the first
// 32 channels.

#include "ChannelRig.h"
#include "support/SpdLogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

namespace
{

using namespace rig;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Packs a CoreStub that has only its name set into a fresh message, the form in which
// AutomationEntryUpdated is given an entry. A failed save marks the calling test as failed but
// does not stop it.
ostrum::MessageRef archivedStub(const char* name)
{
    zentcommon::CoreStub stub;
    stub.name = ostrum::String(name);
    ostrum::MessageRef entry = ostrum::ObtainMessage();
    EXPECT_TRUE(stub.SaveToArchive(*entry).IsSuccess());
    return entry;
}

TEST(ChannelNames, TheIdIsReadAfterTheLastSlashAndKeptToThirtyTwoBits)
{
    struct Case
    {
        const char* path;
        bool parsed;
        int id;
    };
    // The fifth row is 2^32 + 5: cut to its low 32 bits it would pass for the ordinary id 5, so
    // the table expects it held at INT_MAX, and its negative at INT_MIN. The bare "12" fails
    // because it has no slash.
    static constexpr Case kCases[] = {
        {"default/maps/12", true, 12},
        {"default/maps/ 7x", true, 7},
        {"default/maps/+3", true, 3},
        {"default/maps/-2", true, -2},
        {"default/maps/4294967301", true, INT_MAX},
        {"default/maps/-4294967301", true, INT_MIN},
        {"default/maps/", false, 0},
        {"default/maps/abc", false, 0},
        {"default/maps/-", false, 0},
        {"12", false, 0},
    };
    for (const Case& c : kCases)
    {
        const auto [parsed, id] = TessaronSingleChannelSubscriber::parseIdAfterLastSlash(c.path);
        EXPECT_EQ(parsed, c.parsed) << c.path;
        // The 0 in the failing rows is only a filler; what the id holds after a failed parse is
        // not checked.
        if (c.parsed)
        {
            EXPECT_EQ(id, c.id) << c.path;
        }
    }
}

TEST(ChannelNames, EntriesNameTheChannelsMapsAndTrajectory)
{
    struct Case
    {
        const char* path;
        std::vector<std::string> calls;
        const char* logged;
    };
    // Both sides select map 4 below, so one entry for it yields two calls, A first. 4294967300 is
    // 2^32 + 4 and must not be taken for that map. An id of -2 parses but is refused, hence its
    // different message. A null in the last column demands an empty log.
    const std::vector<Case> cases = {
        {"default/maps/4", {"mapName A Hall", "mapName B Hall"}, nullptr},
        {"default/maps/5", {}, nullptr},
        {"default/traj/7", {"trajectoryName Hall"}, nullptr},
        {"default/trajectories/7", {"trajectoryName Hall"}, nullptr},
        {"default/maps/4294967300", {}, nullptr},
        {"default/maps", {}, "error: Failed to parse tessaron ID from path"},
        {"default/maps/abc", {}, "error: Failed to parse tessaron ID from path"},
        {"default/maps/-2", {}, "error: Invalid tessaron ID from path"},
        {"default/traj/-2", {}, "error: Invalid tessaron ID from path"},
        {"default/cues/4", {}, nullptr},
        {"defaul", {}, nullptr},
    };
    for (const Case& c : cases)
    {
        support::SpdLogCapture log;
        ChannelRig r(0);
        r.connect(true);
        r.change(Points::mapA(0), ControlPointValue(int32_t{4}));
        r.change(Points::mapB(0), ControlPointValue(int32_t{4}));
        r.change(Points::trajectoryId(0), ControlPointValue(int32_t{7}));
        // Selecting the maps and the trajectory makes calls of its own; these and the log so far
        // are dropped, so that only the entry's effects are compared.
        r.subscriber->takeCalls();
        log.Clear();
        r.subscriber->AutomationEntryUpdated(ostrum::String(c.path), archivedStub("Hall"));
        EXPECT_EQ(r.subscriber->takeCalls(), c.calls) << c.path;
        if (c.logged)
        {
            EXPECT_THAT(log.Lines(), ElementsAre(c.logged)) << c.path;
        }
        else
        {
            EXPECT_THAT(log.Lines(), IsEmpty()) << c.path;
        }
    }
}

TEST(ChannelNames, ANameKnownBeforeItsMapIsSelectedComesAtOnceAndARemovalChangesNothing)
{
    ChannelRig r(3);
    r.connect(true);
    // The single byte FC is not valid UTF-8, so the name is expected below with U+FFFD (EF BF BD)
    // in its place.
    r.subscriber->AutomationEntryUpdated(ostrum::String("default/maps/2"), archivedStub("B\xFChne"));
    r.subscriber->AutomationEntryUpdated(ostrum::String("default/traj/1"), archivedStub("Circle"));
    EXPECT_THAT(r.subscriber->takeCalls(), IsEmpty());

    r.change(Points::mapB(3), ControlPointValue(int32_t{2}));
    r.change(Points::trajectoryId(3), ControlPointValue(int32_t{1}));
    EXPECT_THAT(r.subscriber->takeCalls(),
                ElementsAre("selection -1 2", "mapName B B\xEF\xBF\xBDhne", "trajectory 1", "trajectoryName Circle"));

    // A null message stands for the removal of the entry. Selecting map 2 again must still bring
    // its name, which shows that the subscriber kept it.
    r.subscriber->AutomationEntryUpdated(ostrum::String("default/maps/2"), ostrum::MessageRef());
    r.change(Points::mapB(3), ControlPointValue(int32_t{2}));
    EXPECT_THAT(r.subscriber->takeCalls(), ElementsAre("selection -1 2", "mapName B B\xEF\xBF\xBDhne"));
}

TEST(ChannelNames, ChannelNamesArePassedOnByRowAndAsText)
{
    support::SpdLogCapture log;
    TessaronClient client(std::make_unique<ostrum::JUCECallbackMechanism>());
    RecordingNames names(client);
    // The updates are handed straight to the subscriber, with no gateway between. A value that is
    // not a string gives an empty name ("0 "), each of the two invalid bytes becomes one U+FFFD,
    // row -3 is logged and dropped, and an address that is no channel name is passed over without
    // a log line.
    names.ControlPointValueUpdated(Points::channelName(5), ControlPointValue("Vocals"));
    names.ControlPointValueUpdated(Points::channelName(0), ControlPointValue(int32_t{3}));
    names.ControlPointValueUpdated(Points::channelName(7), ControlPointValue("\xC0\xAF"));
    names.ControlPointValueUpdated(Points::channelName(-3), ControlPointValue("Ghost"));
    names.ControlPointValueUpdated(Points::position(1), ControlPointValue("Not a name"));
    EXPECT_THAT(names.names, ElementsAre("5 Vocals", "0 ", "7 \xEF\xBF\xBD\xEF\xBF\xBD"));
    EXPECT_THAT(log.Lines(), ElementsAre("error: Invalid channel index: -3"));
}

} // namespace
