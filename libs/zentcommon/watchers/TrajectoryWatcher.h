#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/Void.h"
#include "ostrum/message/Geometry.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/database/CoreTrajectoryNode.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/watchers/SharedWatcher.h"

#include <cstdint>

/// A local mirror of one trajectory of the processor's database, "default/traj/<n>": the order of its nodes (the
/// entries of the trajectory's index, named "I" and the node number), the nodes themselves, and two tables of the
/// time at which each position of the order starts, which answer where the source is, and with which level,
/// crossfade and spread, at a time along the trajectory.
///
/// Records share one watcher per trajectory number through a TrajectoryWatcherHolder each and their gateway's
/// table. A watcher outlives its last holder until the table's sweep drops it, so that a record that comes back to
/// the same number finds it loaded. Every holder is told once at the end of an update batch that changed anything.
///
/// Times are nanoseconds from the trajectory's start, unsigned; every sum of received durations stops at INT64_MAX,
/// so that an end time always fits an int64. The time tables are rebuilt on demand, and only after a change of the
/// order, of the node set or of a node's timing. A lookup from the position found last costs a comparison or two.
///
/// Dispatch thread only; no locks. A holder may attach, detach or be destroyed inside TrajectoryChanged.
namespace zentcommon
{

class TrajectoryWatcherHolder;

/// The clock along which a time is read: the natural one, in which every position starts when the one before it
/// has waited and moved, or the time code, in which anchored nodes start at their time-code position and the
/// positions between two anchors are stretched or squeezed to fit.
enum class TrajectoryClock : int32_t
{
    kNatural = 0,
    kTimeCode = 1,
};

/// The clock that a record's time-code switch selects.
constexpr TrajectoryClock TrajectoryClockFor(bool timeCodeEnabled)
{
    return timeCodeEnabled ? TrajectoryClock::kTimeCode : TrajectoryClock::kNatural;
}

class TrajectoryWatcher : public SharedWatcher, public IAutomationSubscriber
{
public:
    /// Every time and sum of durations stops here.
    static constexpr uint64_t kMaxTime = static_cast<uint64_t>(INT64_MAX);

    /// A node's time-code position in frames at this rate.
    static constexpr uint64_t kTimeCodeFramesPerSecond = 30;

    /// With a gateway, registers with it and subscribes to the trajectory's entry and index, then to its nodes; a
    /// failed subscription is logged and leaves a watcher that hears nothing. The gateway may call back from inside
    /// the subscriptions.
    TrajectoryWatcher(int32_t trajectoryNumber, IAutomationUpdateGateway* gateway);
    ~TrajectoryWatcher() override;

    TrajectoryWatcher(const TrajectoryWatcher&) = delete;
    TrajectoryWatcher& operator=(const TrajectoryWatcher&) = delete;

    int32_t GetTrajectoryNumber() const { return mTrajectoryNumber; }

    /// Rebuilds both time tables when they are out of date.
    void RecalculateNodeTimes();

    /// The start time of the last position in `clock`, 0 for an empty trajectory. Rebuilds the tables first.
    uint64_t GetEndTime(TrajectoryClock clock);

    /// The node of the segment that is active at `time`, or null (empty trajectory, unlisted or missing node).
    /// Along the natural clock a time from the end time up to `bound` wraps round to the start (a time equal to
    /// `bound` is taken 1 ns earlier), and `time` is rewritten. `hint` is where the search starts, in any range; it
    /// is left on the position found.
    const CoreTrajectoryNode* FindNodeAtTime(TrajectoryClock clock, uint64_t& time, uint64_t bound, int32_t& hint);

    /// The level (decibels), crossfade or spread of the node at `position` of the order, by keyword token.
    /// "Data not Found" for a position outside the order or a missing node; "Bad Argument" for another keyword.
    [[nodiscard]] status_t GetNodeParameter(int16_t keyword, int32_t position, float& value) const;

    /// "Data not Found" as above.
    [[nodiscard]] status_t GetNodePosition(int32_t position, Point& point) const;

    /// The parameter at `time`: the node's own value while the source waits there, then a linear move to the next
    /// node's value, reached when that node starts. Levels move evenly in fader position. "Data not Found" when no
    /// node is active there.
    [[nodiscard]] status_t GetParameterAtTime(TrajectoryClock clock, int16_t keyword, uint64_t time, uint64_t bound,
                                              float& value, int32_t& hint);

    /// The position at `time`, likewise.
    [[nodiscard]] status_t GetPositionAtTime(TrajectoryClock clock, uint64_t time, uint64_t bound, Point& point,
                                             int32_t& hint);

    /// The node numbers in trajectory order.
    const Queue<int32_t>& GetNodeOrder() const { return mNodeOrder; }

    /// The start time of each position in `clock`, as last rebuilt.
    const Queue<uint64_t>& GetStartTimes(TrajectoryClock clock) const
    {
        return clock == TrajectoryClock::kTimeCode ? mTimeCodeStarts : mNaturalStarts;
    }

    /// Whether the next lookup rebuilds the time tables.
    bool AreTimesStale() const { return mTimesStale; }

    uint32_t GetNumHolders() const { return mHolders.GetCount(); }

    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override;
    void AutomationUpdateBatchEnding() override;

    /// Either way the mirror empties and fills again from what the gateway delivers afterwards; holders keep the
    /// watcher and are not told.
    void AutomationGatewayConnectionStateChanged() override;

    void AutomationIndexCleared(const String& path) override;
    void AutomationIndexEntryInserted(const String& path, uint32_t position, const String& key) override;
    void AutomationIndexEntryRemoved(const String& path, uint32_t position, const String& key) override;

private:
    friend class TrajectoryWatcherHolder;

    [[nodiscard]] status_t AddHolder(TrajectoryWatcherHolder* holder);

    /// True when `holder` was attached.
    bool RemoveHolder(TrajectoryWatcherHolder* holder);

    void Subscribe();
    void StoreNode(int32_t number, const MessageRef& entry);
    void RecalculateNaturalStarts();
    void RecalculateTimeCodeStarts();
    const CoreTrajectoryNode* NodeAtPosition(int32_t position) const;
    uint64_t DurationAtPosition(uint32_t position) const;

    /// The segment that starts at `row[hint]` and the bounds within which the source moves along it.
    struct Segment;
    Segment SegmentAt(const Queue<uint64_t>& row, const CoreTrajectoryNode& node, uint64_t time, int32_t hint) const;

    const int32_t mTrajectoryNumber;
    bool mTimesStale = false;
    bool mChangePending = false;
    Queue<int32_t> mNodeOrder;
    Queue<uint64_t> mNaturalStarts;
    Queue<uint64_t> mTimeCodeStarts;
    Hashtable<int32_t, ConstRef<CoreTrajectoryNode>> mNodes;
    Hashtable<TrajectoryWatcherHolder*, Void> mHolders;
};

/// The name under which callers know the shared watcher; the watcher is its own counted object.
using RefCountableTrajectoryWatcher = TrajectoryWatcher;
using TrajectoryWatcherRef = Ref<TrajectoryWatcher>;

/// Attaches its owner to the shared watcher of one trajectory number, made on first use and kept in `watchers`, the
/// gateway's table of trajectory watchers (when there is none, the holder's watcher is its own). The owner passes
/// the holder's segment hint to the lookups, so that lookups at times that move on stay cheap.
///
/// Without a gateway the holder's watchers subscribe through the null gateway: they hear nothing and every lookup
/// gives "Data not Found". Dispatch thread only.
class TrajectoryWatcherHolder : public IAutomationSubscriber
{
public:
    /// Registers with `gateway` when it is not null; `watchers` may be null. Attached to nothing.
    TrajectoryWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* watchers);

    /// Detaches, then unregisters from the gateway.
    ~TrajectoryWatcherHolder() override;

    /// Detaches, unregisters from the old gateway and registers with `gateway`, for owners that are set up again
    /// for other gateways.
    void SetGateways(IAutomationUpdateGateway* gateway, SharedWatcherTable* watchers);

    /// Attaches to the watcher of trajectory `number`, or to none when it is negative. The same number changes
    /// nothing. When memory runs out the holder ends attached to nothing.
    void SetTrajectoryIndex(int32_t number);

    /// The attached trajectory's number, -1 when none.
    int32_t GetTrajectoryIndex() const { return mWatcher ? mWatcher->GetTrajectoryNumber() : -1; }

    /// The attached watcher, null when none.
    TrajectoryWatcher* GetWatcher() const { return mWatcher.GetItemPointer(); }

    /// The end time of the attached trajectory in `clock`: 0 without a watcher or for an empty trajectory. This is
    /// what owners pass as the bound, so that a time at the end is read just before it and a time beyond it reads
    /// the last node.
    uint64_t GetEndTime(TrajectoryClock clock) const;

    /// Where the next lookup starts; the lookups leave in it the position they found.
    int32_t& GetSegmentHint() { return mSegmentHint; }
    int32_t GetSegmentHint() const { return mSegmentHint; }

    /// The attached watcher's lookups from the segment hint; "Data not Found" without a watcher.
    [[nodiscard]] status_t GetPositionAtTime(TrajectoryClock clock, uint64_t time, uint64_t bound, Point& point);
    [[nodiscard]] status_t GetParameterAtTime(TrajectoryClock clock, int16_t keyword, uint64_t time, uint64_t bound,
                                              float& value);

    /// The attached trajectory changed; called at the end of the update batch. Does nothing unless overridden.
    virtual void TrajectoryChanged() {}

private:
    friend class TrajectoryWatcher;

    void Detach();
    void Attach(int32_t number);
    TrajectoryWatcherRef FindOrMakeWatcher(int32_t number);

    TrajectoryWatcherRef mWatcher;
    SharedWatcherTable* mWatchers = nullptr;
    int32_t mSegmentHint = 0;
    uint64_t mLastToldRound = 0; ///< the watcher's notification round that last reached this holder
};

/// What a trajectory change is told to.
class ITrajectoryChangeWatcher
{
public:
    virtual ~ITrajectoryChangeWatcher() = default;
    virtual void TrajectoryChanged() = 0;
};

/// A holder that passes its changes on to the object that owns it.
class ProxyTrajectoryWatcherHolder : public TrajectoryWatcherHolder
{
public:
    ProxyTrajectoryWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* watchers,
                                 ITrajectoryChangeWatcher* target = nullptr)
        : TrajectoryWatcherHolder(gateway, watchers), mTarget(target)
    {
    }

    void SetTarget(ITrajectoryChangeWatcher* target) { mTarget = target; }

    void TrajectoryChanged() override
    {
        if (mTarget)
            mTarget->TrajectoryChanged();
    }

private:
    ITrajectoryChangeWatcher* mTarget = nullptr;
};

} // namespace zentcommon
