#include "ostrum/io/PulseNode.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace ostrum
{
namespace
{

using ::testing::ElementsAre;

/// Answers `next` until it is pulsed, then never; records what it was told.
class ScriptedNode : public PulseNode
{
public:
    explicit ScriptedNode(uint64_t time = kTimeNever, std::vector<uint64_t>* pulseLog = nullptr)
        : next(time), mPulseLog(pulseLog)
    {
    }

    uint64_t GetPulseTime(const PulseCallInfo& info) override
    {
        askedWith.push_back(info.scheduledTime);
        return next;
    }

    void Pulse(const PulseCallInfo& info) override
    {
        pulsedFor.push_back(info.scheduledTime);
        next = kTimeNever;
        if (mPulseLog)
            mPulseLog->push_back(info.scheduledTime);
    }

    uint64_t next;
    std::vector<uint64_t> askedWith;
    std::vector<uint64_t> pulsedFor;

private:
    std::vector<uint64_t>* mPulseLog;
};

/// One cycle of an event loop on a root: refresh, then deliver what is due.
uint64_t RunCycle(PulseNode& root, uint64_t now)
{
    uint64_t minimum = kTimeNever;
    root.RefreshPulseTime(now, minimum);
    if (root.GetAggregatePulseTime() <= now)
        root.DeliverDuePulses(now);
    return minimum;
}

TEST(PulseNode, ANodeThatAsksForNothingIsNeverPulsedAndLeavesTheMinimum)
{
    ScriptedNode node;
    uint64_t minimum = 50;
    node.RefreshPulseTime(10, minimum);
    EXPECT_EQ(minimum, 50u);
    node.DeliverDuePulses(kTimeNever - 1);
    EXPECT_TRUE(node.pulsedFor.empty());
}

TEST(PulseNode, IsPulsedOnceItsTimeHasComeAndThenToldTheTimeItHadAskedFor)
{
    ScriptedNode node(100);
    EXPECT_EQ(RunCycle(node, 40), 100u);
    EXPECT_TRUE(node.pulsedFor.empty());
    EXPECT_EQ(RunCycle(node, 40), 100u);
    EXPECT_THAT(node.askedWith, ElementsAre(kTimeNever)); // the cached answer served the second cycle

    RunCycle(node, 120);
    EXPECT_THAT(node.pulsedFor, ElementsAre(100u));
    node.next = 30; // already past at the next cycle
    RunCycle(node, 121);
    EXPECT_THAT(node.askedWith, ElementsAre(kTimeNever, 100u));
    EXPECT_THAT(node.pulsedFor, ElementsAre(100u, 30u));
}

TEST(PulseNode, InvalidationAsksAgainOnceAndOnlyAClearingOneForgetsThePreviousAnswer)
{
    ScriptedNode node(100);
    RunCycle(node, 0);
    node.InvalidatePulseTime(false);
    node.InvalidatePulseTime(true); // already stale: changes nothing, not even the previous answer
    RunCycle(node, 0);
    node.InvalidatePulseTime(true);
    RunCycle(node, 0);
    EXPECT_THAT(node.askedWith, ElementsAre(kTimeNever, 100u, kTimeNever));
}

TEST(PulseNode, ChildrenComeDueInTimeOrderWhateverTheirFilingOrder)
{
    std::array<uint64_t, 3> times = {5, 7, 9};
    do
    {
        std::vector<uint64_t> pulseLog;
        PulseNode parent;
        ScriptedNode first(times[0], &pulseLog);
        ScriptedNode second(times[1], &pulseLog);
        ScriptedNode third(times[2], &pulseLog);
        ScriptedNode idle(kTimeNever, &pulseLog);
        for (PulseNode* child : {static_cast<PulseNode*>(&idle), static_cast<PulseNode*>(&first),
                                 static_cast<PulseNode*>(&second), static_cast<PulseNode*>(&third)})
            ASSERT_OK(parent.AttachPulseChild(child));

        EXPECT_EQ(RunCycle(parent, 0), 5u);
        EXPECT_EQ(parent.GetAggregatePulseTime(), 5u);
        for (const uint64_t now : {5, 6, 8, 9, 10})
            RunCycle(parent, now);
        EXPECT_THAT(pulseLog, ElementsAre(5u, 7u, 9u));
    } while (std::next_permutation(times.begin(), times.end()));
}

TEST(PulseNode, AChildThatChangesItsTimeMovesItsParent)
{
    PulseNode root;
    PulseNode middle;
    ScriptedNode leaf(50);
    ASSERT_OK(root.AttachPulseChild(&middle));
    ASSERT_OK(middle.AttachPulseChild(&leaf));
    EXPECT_EQ(RunCycle(root, 0), 50u);

    leaf.next = 20;
    leaf.InvalidatePulseTime();
    EXPECT_EQ(RunCycle(root, 0), 20u);
    EXPECT_EQ(RunCycle(root, 20), 20u);
    EXPECT_THAT(leaf.pulsedFor, ElementsAre(20u));
    EXPECT_EQ(leaf.GetCycleStartTime(), 0u);
    root.SetCycleStartTime(77);
    EXPECT_EQ(leaf.GetCycleStartTime(), 77u);

    leaf.next = kTimeNever;
    leaf.InvalidatePulseTime();
    EXPECT_EQ(RunCycle(root, 21), kTimeNever);
}

TEST(PulseNode, DetachingTheEarliestChildOrDestroyingItUnschedulesIt)
{
    PulseNode parent;
    ScriptedNode stranger(1);
    EXPECT_EQ(parent.DetachPulseChild(&stranger), kBadArgument);
    EXPECT_EQ(parent.AttachPulseChild(&parent), kBadArgument);

    ScriptedNode late(30);
    ASSERT_OK(parent.AttachPulseChild(&late));
    {
        ScriptedNode early(10);
        ASSERT_OK(parent.AttachPulseChild(&early));
        EXPECT_EQ(RunCycle(parent, 0), 10u);
        EXPECT_EQ(stranger.GetPulseParent(), nullptr);
    }
    EXPECT_EQ(RunCycle(parent, 0), 30u);
    ASSERT_OK(parent.DetachPulseChild(&late));
    EXPECT_EQ(late.GetPulseParent(), nullptr);
    EXPECT_EQ(RunCycle(parent, 0), kTimeNever);
    RunCycle(parent, 100);
    EXPECT_TRUE(late.pulsedFor.empty());
}

} // namespace
} // namespace ostrum
