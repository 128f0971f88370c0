#include "zentcommon/watchers/TrajectoryWatcher.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/Log.h"
#include "ostrum/matching/PathMatcher.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/gateways/NullGateways.h"
#include "zentcommon/normalizers/NormalizerLookup.h"
#include "zentcommon/util/DatabaseObjectPaths.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string_view>

namespace zentcommon
{

namespace
{

constexpr uint32_t kNodePathSegments = 4; // "default", "traj", the number and the node name
constexpr uint32_t kNoTimeCodeFrames = UINT32_MAX;
constexpr uint64_t kNanosPerSecond = 1000000000;

constexpr int16_t kLevelKeyword = KeywordToken("Level");
constexpr int16_t kCrossfadeKeyword = KeywordToken("Crossfade");
constexpr int16_t kSpreadKeyword = KeywordToken("Spread");

uint64_t AddTimes(uint64_t a, uint64_t b)
{
    return std::min(SaturatingAdd(a, b), TrajectoryWatcher::kMaxTime);
}

uint64_t DurationOf(const CoreTrajectoryNode& node)
{
    return AddTimes(node.waitDur, node.moveDur);
}

bool HasTimeCode(const CoreTrajectoryNode& node)
{
    return static_cast<uint32_t>(node.smptePos) != kNoTimeCodeFrames;
}

uint64_t TimeCodeStartOf(const CoreTrajectoryNode& node)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(node.smptePos)) * kNanosPerSecond /
           TrajectoryWatcher::kTimeCodeFramesPerSecond;
}

/// Whether a changed node still starts every later position where it did.
bool KeepsTiming(const CoreTrajectoryNode& before, const CoreTrajectoryNode& after)
{
    return DurationOf(before) == DurationOf(after) && before.smptePos == after.smptePos;
}

/// The node number that an index entry or a node entry is named by: "I" and the number; -1 for another name.
int32_t NodeNumberOfName(std::string_view name)
{
    return !name.empty() && name.front() == 'I' ? ParseInt32(name.substr(1)) : -1;
}

std::string_view LastSegmentOf(std::string_view path)
{
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// Unique in the process, so that a holder that moved from one watcher to another is never taken as told.
uint64_t NextNotificationRound()
{
    static std::atomic<uint64_t> lastRound{0};
    return lastRound.fetch_add(1) + 1;
}

/// The fader position of a level, and back, on the level normaliser's law; -1 where it gives no float.
float LevelToPosition(const NormalizerRef& normalizer, float decibels)
{
    return normalizer ? normalizer->NormalizeValue(ControlPointValue(decibels), 0).GetFloat(-1.0f) : decibels;
}

float PositionToLevel(const NormalizerRef& normalizer, float position)
{
    return normalizer ? normalizer->DenormalizeValue(ControlPointValue(position), 0).GetFloat(-1.0f) : position;
}

} // namespace

/// The part of a segment in which the source moves: it rests on the first node from `start` to `moveStart`, and
/// reaches the next node at `end`. `time` is the lookup's time within start..end.
struct TrajectoryWatcher::Segment
{
    uint64_t start = 0;
    uint64_t moveStart = 0;
    uint64_t end = 0;
    uint64_t time = 0;

    bool IsEmpty() const { return end <= start; }

    /// How far the move has come, 0 to 1.
    double Fraction() const
    {
        return moveStart < end ? static_cast<double>(time - moveStart) / static_cast<double>(end - moveStart) : 1.0;
    }
};

TrajectoryWatcher::TrajectoryWatcher(int32_t trajectoryNumber, IAutomationUpdateGateway* gateway)
    : mTrajectoryNumber(trajectoryNumber), mNodes(7), mHolders(7)
{
    // Last: the gateway may call this watcher back from inside the registration and the subscriptions.
    if (gateway)
    {
        SetAutomationGateway(gateway);
        gateway->RegisterSubscriber(this);
        Subscribe();
    }
}

TrajectoryWatcher::~TrajectoryWatcher() = default;

void TrajectoryWatcher::Subscribe()
{
    const String path = String("default/traj/%1").Arg(mTrajectoryNumber);
    const ConstQueryFilterRef filter = GetPermissionsQueryFilter();

    // The gateway may detach this watcher inside the first call; the second then goes nowhere.
    const auto subscribe = [&](const String& pattern, const char* failureFormat)
    {
        IAutomationUpdateGateway* current = GetAutomationGateway();
        IAutomationUpdateGateway& target = current ? *current : GetNullAutomationUpdateGateway();
        if (const status_t status = target.AddAutomationSubscription(pattern, filter, this, false); status.IsError())
            OSTRUM_LOG(LogLevel::Error, failureFormat, mTrajectoryNumber, status.Describe());
    };
    subscribe(path, "TrajectoryWatcher could not subscribe to index of trajectory #%i! [%s]\n");
    subscribe(path.WithAppended("/*"), "TrajectoryWatcher could not subscribe to contents of trajectory #%i! [%s]\n");
}

void TrajectoryWatcher::AutomationEntryUpdated(const String& path, const MessageRef& entry)
{
    // The trajectory's own entry changes nothing here, but its holders are told all the same.
    mChangePending = true;
    if (CountPathSegments(path.GetCharacters()) != kNodePathSegments)
        return;
    StoreNode(NodeNumberOfName(LastSegmentOf(path.View())), entry);
}

void TrajectoryWatcher::StoreNode(int32_t number, const MessageRef& entry)
{
    if (!entry)
    {
        if (mNodes.Remove(number).IsSuccess())
            mTimesStale = true;
        return;
    }

    Ref<CoreTrajectoryNode> node(new (std::nothrow) CoreTrajectoryNode);
    if (!node || node->SetFromArchive(*entry).IsError())
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    const ConstRef<CoreTrajectoryNode>* existing = mNodes.GetValue(number);
    const bool keepsTiming = existing && *existing && KeepsTiming(**existing, *node);
    if (!mNodes.Put(number, ConstRef<CoreTrajectoryNode>(node)))
    {
        // Only a new number needs room, so the table is as it was.
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    if (!keepsTiming)
        mTimesStale = true;
}

void TrajectoryWatcher::AutomationIndexCleared(const String& /*path*/)
{
    if (mNodeOrder.IsEmpty())
        return;
    mNodeOrder.Clear();
    mTimesStale = true;
    mChangePending = true;
}

void TrajectoryWatcher::AutomationIndexEntryInserted(const String& /*path*/, uint32_t position, const String& key)
{
    const int32_t number = NodeNumberOfName(key.View());
    if (number < 0 || mNodeOrder.InsertItemAt(position, number).IsError())
        return;
    mTimesStale = true;
    mChangePending = true;
}

void TrajectoryWatcher::AutomationIndexEntryRemoved(const String& /*path*/, uint32_t position, const String& /*key*/)
{
    if (mNodeOrder.RemoveItemAt(position).IsError())
        return;
    mTimesStale = true;
    mChangePending = true;
}

void TrajectoryWatcher::AutomationGatewayConnectionStateChanged()
{
    mTimesStale = false;
    mNodeOrder.Clear();
    mNaturalStarts.Clear();
    mTimeCodeStarts.Clear();
    mNodes.Clear();
}

void TrajectoryWatcher::AutomationUpdateBatchEnding()
{
    if (!mChangePending)
        return;
    mChangePending = false;
    if (mHolders.IsEmpty())
        return;

    // A holder may let go of this watcher inside its call, perhaps as the last one to hold it. Holders hold counted
    // references, so there is one to take here; while the constructor runs there are no holders and no count.
    const TrajectoryWatcherRef keepAlive(this);

    // A holder that leaves and comes back during the round goes to the end of the table; it is told only once, or
    // two such holders would pass each other for ever.
    const uint64_t round = NextNotificationRound();
    for (auto it = mHolders.GetIterator(); it.HasData(); it.Advance())
    {
        TrajectoryWatcherHolder* holder = it.GetKey();
        if (holder->mLastToldRound == round)
            continue;
        holder->mLastToldRound = round;
        holder->TrajectoryChanged();
    }
}

status_t TrajectoryWatcher::AddHolder(TrajectoryWatcherHolder* holder)
{
    return mHolders.AddKey(holder);
}

bool TrajectoryWatcher::RemoveHolder(TrajectoryWatcherHolder* holder)
{
    return mHolders.Remove(holder).IsSuccess();
}

const CoreTrajectoryNode* TrajectoryWatcher::NodeAtPosition(int32_t position) const
{
    if (position < 0 || static_cast<uint32_t>(position) >= mNodeOrder.GetNumItems())
        return nullptr;
    const ConstRef<CoreTrajectoryNode>* node = mNodes.GetValue(mNodeOrder[static_cast<uint32_t>(position)]);
    return node ? node->GetItemPointer() : nullptr;
}

uint64_t TrajectoryWatcher::DurationAtPosition(uint32_t position) const
{
    const CoreTrajectoryNode* node = NodeAtPosition(static_cast<int32_t>(position));
    return node ? DurationOf(*node) : 0;
}

void TrajectoryWatcher::RecalculateNodeTimes()
{
    if (!mTimesStale)
        return;
    mTimesStale = false;
    const uint32_t count = mNodeOrder.GetNumItems();
    if (mNaturalStarts.SetNumItems(count).IsError() || mTimeCodeStarts.SetNumItems(count).IsError())
    {
        // Without tables every lookup finds nothing; the next one tries again.
        OSTRUM_WARN_OUT_OF_MEMORY();
        mNaturalStarts.Clear();
        mTimeCodeStarts.Clear();
        mTimesStale = true;
        return;
    }
    RecalculateNaturalStarts();
    RecalculateTimeCodeStarts();
}

void TrajectoryWatcher::RecalculateNaturalStarts()
{
    uint64_t start = 0;
    for (uint32_t i = 0; i < mNodeOrder.GetNumItems(); ++i)
    {
        mNaturalStarts[i] = start;
        start = AddTimes(start, DurationAtPosition(i));
    }
}

void TrajectoryWatcher::RecalculateTimeCodeStarts()
{
    Queue<uint64_t>& starts = mTimeCodeStarts;
    uint32_t anchor = 0;      // position of the last anchor
    uint64_t time = 0;        // where the next position starts, running on from the last anchor
    uint64_t anchorStart = 0; // where the last anchor starts
    for (uint32_t j = 0; j < mNodeOrder.GetNumItems(); ++j)
    {
        const CoreTrajectoryNode* node = NodeAtPosition(static_cast<int32_t>(j));
        if (!node || !HasTimeCode(*node))
        {
            starts[j] = time;
            if (node)
                time = AddTimes(time, DurationOf(*node));
            continue;
        }

        // An anchor never starts before the previous one. The positions since the previous anchor keep their
        // proportions and are stretched or squeezed to end where this one starts.
        const uint64_t start = std::max(TimeCodeStartOf(*node), anchorStart);
        starts[j] = start;
        const double factor = time == anchorStart
                                  ? 0.0
                                  : static_cast<double>(start - anchorStart) / static_cast<double>(time - anchorStart);
        for (uint32_t i = anchor + 1; i < j; ++i)
        {
            // Rounding may not carry a position past the anchor, or the table would run backwards.
            const double offset = static_cast<double>(starts[i] - anchorStart) * factor;
            starts[i] = std::min(AddTimes(anchorStart, SaturatingCast<uint64_t>(offset)), start);
        }
        anchor = j;
        time = AddTimes(start, DurationOf(*node));
        anchorStart = start;
    }
}

uint64_t TrajectoryWatcher::GetEndTime(TrajectoryClock clock)
{
    RecalculateNodeTimes();
    return GetStartTimes(clock).LastOrDefault();
}

const CoreTrajectoryNode* TrajectoryWatcher::FindNodeAtTime(TrajectoryClock clock, uint64_t& time, uint64_t bound,
                                                            int32_t& hint)
{
    RecalculateNodeTimes();
    const Queue<uint64_t>& starts = GetStartTimes(clock);
    const uint32_t count = starts.GetNumItems();
    if (count == 0)
    {
        hint = 0;
        return nullptr;
    }

    // Along the natural clock a playback that runs on to the bound loops.
    const uint64_t end = starts.Last();
    if (clock == TrajectoryClock::kNatural && end != 0 && end <= time && time <= bound)
    {
        if (time == bound)
            --time;
        time %= end;
    }

    if (time == 0)
        hint = 0;
    else if (time >= end)
        hint = static_cast<int32_t>(count - 1);

    uint32_t k = static_cast<uint32_t>(std::clamp<int64_t>(hint, 0, count - 1));
    if (time >= starts[k])
    {
        while (k + 1 < count && time >= starts[k + 1])
            ++k;
    }
    else
    {
        while (k > 1 && time < starts[k - 1])
            --k;
        k = k > 0 ? k - 1 : 0;
    }
    hint = static_cast<int32_t>(k);
    return NodeAtPosition(hint);
}

status_t TrajectoryWatcher::GetNodeParameter(int16_t keyword, int32_t position, float& value) const
{
    const CoreTrajectoryNode* node = NodeAtPosition(position);
    if (!node)
        return kDataNotFound;
    if (keyword == kLevelKeyword)
        value = node->level;
    else if (keyword == kCrossfadeKeyword)
        value = node->crossfade;
    else if (keyword == kSpreadKeyword)
        value = node->spread;
    else
        return kBadArgument;
    return kSuccess;
}

status_t TrajectoryWatcher::GetNodePosition(int32_t position, Point& point) const
{
    const CoreTrajectoryNode* node = NodeAtPosition(position);
    if (!node)
        return kDataNotFound;
    point = node->pos;
    return kSuccess;
}

TrajectoryWatcher::Segment TrajectoryWatcher::SegmentAt(const Queue<uint64_t>& starts, const CoreTrajectoryNode& node,
                                                        uint64_t time, int32_t hint) const
{
    const auto h = static_cast<uint32_t>(hint);
    Segment segment;
    segment.start = starts[h];
    segment.end = std::max(starts[h + 1], segment.start);
    segment.moveStart = std::min(std::max(AddTimes(segment.start, node.waitDur), segment.start), segment.end);
    segment.time = std::clamp(time, segment.start, segment.end);
    return segment;
}

status_t TrajectoryWatcher::GetParameterAtTime(TrajectoryClock clock, int16_t keyword, uint64_t time, uint64_t bound,
                                               float& value, int32_t& hint)
{
    const CoreTrajectoryNode* node = FindNodeAtTime(clock, time, bound, hint);
    if (!node)
        return kDataNotFound;
    const Queue<uint64_t>& starts = GetStartTimes(clock);
    if (static_cast<uint32_t>(hint) + 1 == starts.GetNumItems())
        return GetNodeParameter(keyword, hint, value);

    float from = 0.0f;
    float to = 0.0f;
    OSTRUM_RETURN_ON_ERROR(GetNodeParameter(keyword, hint, from));
    OSTRUM_RETURN_ON_ERROR(GetNodeParameter(keyword, hint + 1, to));
    const Segment segment = SegmentAt(starts, *node, time, hint);
    if (segment.IsEmpty() || segment.time < segment.moveStart)
    {
        value = from;
        return kSuccess;
    }

    // Levels move evenly along the fader, not in decibels.
    const double fraction = segment.Fraction();
    const bool isLevel = keyword == kLevelKeyword;
    const NormalizerRef normalizer = isLevel ? GetLevelNormalizer(false) : NormalizerRef();
    if (isLevel)
    {
        from = LevelToPosition(normalizer, from);
        to = LevelToPosition(normalizer, to);
    }
    value = static_cast<float>((1.0 - fraction) * from + fraction * to);
    if (isLevel)
        value = PositionToLevel(normalizer, value);
    return kSuccess;
}

status_t TrajectoryWatcher::GetPositionAtTime(TrajectoryClock clock, uint64_t time, uint64_t bound, Point& point,
                                              int32_t& hint)
{
    const CoreTrajectoryNode* node = FindNodeAtTime(clock, time, bound, hint);
    if (!node)
        return kDataNotFound;
    const Queue<uint64_t>& starts = GetStartTimes(clock);
    if (static_cast<uint32_t>(hint) + 1 == starts.GetNumItems())
        return GetNodePosition(hint, point);

    Point from;
    Point to;
    OSTRUM_RETURN_ON_ERROR(GetNodePosition(hint, from));
    OSTRUM_RETURN_ON_ERROR(GetNodePosition(hint + 1, to));
    const Segment segment = SegmentAt(starts, *node, time, hint);
    if (segment.IsEmpty() || segment.time <= segment.moveStart)
    {
        point = from;
        return kSuccess;
    }
    const auto fraction = static_cast<float>(segment.Fraction());
    point.x = fraction * to.x + (1.0f - fraction) * from.x;
    point.y = fraction * to.y + (1.0f - fraction) * from.y;
    return kSuccess;
}

// --- TrajectoryWatcherHolder ---

TrajectoryWatcherHolder::TrajectoryWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* watchers)
    : IAutomationSubscriber(gateway), mWatchers(watchers)
{
}

TrajectoryWatcherHolder::~TrajectoryWatcherHolder()
{
    SetTrajectoryIndex(-1);
}

void TrajectoryWatcherHolder::SetGateways(IAutomationUpdateGateway* gateway, SharedWatcherTable* watchers)
{
    Detach();
    mWatchers = watchers;
    if (gateway == GetAutomationGateway())
        return;
    if (IAutomationUpdateGateway* old = GetAutomationGateway())
        old->UnregisterSubscriber(this);
    SetAutomationGateway(gateway);
    if (gateway)
        gateway->RegisterSubscriber(this);
}

void TrajectoryWatcherHolder::SetTrajectoryIndex(int32_t number)
{
    if (number == GetTrajectoryIndex())
        return;
    Detach();
    if (number >= 0)
        Attach(number);
}

void TrajectoryWatcherHolder::Detach()
{
    if (!mWatcher)
        return;
    if (mWatcher->RemoveHolder(this) && mWatcher->GetNumHolders() == 0)
        mWatcher->SetIdleSinceMicros(GetRunTimeMicros());
    // Last: without a table this may be the watcher's end.
    mWatcher.Reset();
}

void TrajectoryWatcherHolder::Attach(int32_t number)
{
    TrajectoryWatcherRef watcher = FindOrMakeWatcher(number);
    if (!watcher)
        return;
    if (watcher->AddHolder(this).IsError())
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        if (mWatchers && watcher->GetNumHolders() == 0)
            (void)mWatchers->Remove(number);
        return;
    }
    watcher->SetIdleSinceMicros(SharedWatcher::kInUse);
    mWatcher = std::move(watcher);
}

TrajectoryWatcherRef TrajectoryWatcherHolder::FindOrMakeWatcher(int32_t number)
{
    if (mWatchers)
    {
        if (const Ref<SharedWatcher>* shared = mWatchers->GetValue(number))
        {
            if (auto* found = dynamic_cast<TrajectoryWatcher*>(shared->GetItemPointer()))
                return TrajectoryWatcherRef(found);
        }
    }

    IAutomationUpdateGateway* gateway = GetAutomationGateway();
    TrajectoryWatcherRef made(new (std::nothrow)
                                  TrajectoryWatcher(number, gateway ? gateway : &GetNullAutomationUpdateGateway()));
    if (!made)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return made;
    }
    if (mWatchers && !mWatchers->Put(number, Ref<SharedWatcher>(made.GetItemPointer())))
        OSTRUM_WARN_OUT_OF_MEMORY(); // the holder keeps a watcher of its own
    return made;
}

uint64_t TrajectoryWatcherHolder::GetEndTime(TrajectoryClock clock) const
{
    return mWatcher ? mWatcher->GetEndTime(clock) : 0;
}

status_t TrajectoryWatcherHolder::GetPositionAtTime(TrajectoryClock clock, uint64_t time, uint64_t bound, Point& point)
{
    return mWatcher ? mWatcher->GetPositionAtTime(clock, time, bound, point, mSegmentHint) : kDataNotFound;
}

status_t TrajectoryWatcherHolder::GetParameterAtTime(TrajectoryClock clock, int16_t keyword, uint64_t time,
                                                     uint64_t bound, float& value)
{
    return mWatcher ? mWatcher->GetParameterAtTime(clock, keyword, time, bound, value, mSegmentHint) : kDataNotFound;
}

} // namespace zentcommon
