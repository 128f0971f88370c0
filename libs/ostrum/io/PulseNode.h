#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/base/NotCopyable.h"
#include "ostrum/base/Status.h"

#include <array>
#include <cstdint>

/// The base of everything that wants to be called back at a time of its own choosing. A node tells the absolute
/// run-time (GetRunTimeMicros) of its next wanted call with GetPulseTime and is called with Pulse once that time has
/// come. The answer is cached: GetPulseTime is asked again only after a pulse or after InvalidatePulseTime, so an
/// event loop can refresh many nodes each cycle at no cost.
///
/// Nodes form trees: a parent folds its children's times into its own, keeping them in three intrusive lists
/// (scheduled, sorted by time; unscheduled, whose time is kTimeNever; and those to recompute). An event loop drives
/// only roots: RefreshPulseTime before it waits, DeliverDuePulses after. kTimeNever means never and sorts last.
///
/// A node, its parent and its children belong to the thread whose loop drives them; nothing is locked, nothing
/// allocated. A node detaches itself from its parent and its children when it is destroyed.
namespace ostrum
{

/// What a pulse node is told when it is asked for its time or pulsed.
struct PulseCallInfo
{
    /// The time of the current cycle.
    uint64_t now;

    /// For GetPulseTime the previous answer (kTimeNever after a clearing invalidation); for Pulse the time that the
    /// node had asked for.
    uint64_t scheduledTime;
};

class PulseNode : NotCopyable
{
public:
    PulseNode() = default;
    virtual ~PulseNode();

    /// The absolute time of the next wanted pulse; kTimeNever for none.
    virtual uint64_t GetPulseTime(const PulseCallInfo& info);

    /// Called once the asked-for time has come.
    virtual void Pulse(const PulseCallInfo& info);

    /// Makes the cached answer stale, so that GetPulseTime is asked at the next refresh; with `clearPrevious` the
    /// previous answer that it will be told becomes kTimeNever. Nothing when the answer is stale already.
    void InvalidatePulseTime(bool clearPrevious = true);

    /// Brings the cached times of this node and its stale children up to date and lowers `minimum` to the earliest.
    void RefreshPulseTime(uint64_t now, uint64_t& minimum);

    /// Pulses this node and its children whose times are not later than `now`.
    void DeliverDuePulses(uint64_t now);

    /// The earlier of this node's time and its children's, as of the last refresh.
    uint64_t GetAggregatePulseTime() const { return mAggregatePulseTime; }

    /// Makes `child` a child of this node, taking it from any other parent. "Bad Argument" for null, this node or one
    /// of its ancestors.
    [[nodiscard]] status_t AttachPulseChild(PulseNode* child);

    /// "Bad Argument" when `child` is not a child of this node, which then changes nothing.
    [[nodiscard]] status_t DetachPulseChild(PulseNode* child);

    PulseNode* GetPulseParent() const { return mParent; }

    /// The time of the current cycle, which the loop sets on a root before it delivers pulses; a child reads its
    /// root's.
    uint64_t GetCycleStartTime() const;
    void SetCycleStartTime(uint64_t now) { mCycleStartTime = now; }

private:
    enum ListIndex : int32_t
    {
        kNoList = -1,
        kScheduled = 0,
        kUnscheduled = 1,
        kRecompute = 2,
        kNumLists = 3,
    };

    void FilePulseChild(PulseNode* child, ListIndex list);
    void UnlinkPulseChild(PulseNode* child);
    void FileIntoParentRecomputeList();

    PulseNode* mParent = nullptr;
    uint64_t mAggregatePulseTime = kTimeNever;
    uint64_t mMyPulseTime = kTimeNever;
    uint64_t mCycleStartTime = 0;
    bool mMyPulseTimeValid = false;
    ListIndex mListIndex = kNoList;
    PulseNode* mPrevSibling = nullptr;
    PulseNode* mNextSibling = nullptr;
    std::array<PulseNode*, kNumLists> mListHeads{};
    std::array<PulseNode*, kNumLists> mListTails{};
};

} // namespace ostrum
