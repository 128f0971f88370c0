/*
 * Keeps the nodes, links and trisets of one map in step with the entries its gateway sends, and
 * tells attached holders when they change. Entry updates store data and raise stale flags; the end
 * of an update batch, once a ping has been answered, works the flags off in ApplyPendingChanges,
 * which rebuilds derived lists and the hull, empties the caches and notifies holders. A lost or
 * new connection empties everything and waits for a new pong. Holders find a watcher in the
 * gateway's table or make one, keep it alive by a counted reference, and stamp its idle time as
 * they come and go.
 */
#include "zentcommon/watchers/TessaronWatcher.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/Log.h"
#include "ostrum/matching/PathMatcher.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/gateways/NullGateways.h"
#include "zentcommon/settings/CoreSettings.h"
#include "zentcommon/util/DatabaseObjectPaths.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>

namespace zentcommon
{

namespace
{

constexpr uint32_t kTableCapacity = 7;
constexpr uint32_t kNodePathSegments = 5; // "default", "maps", the index, "nodes" and the node number
constexpr uint32_t kLinkPathSegments = 6; // ... and the link number
// Depths count from zero: in "default/maps/2/nodes/7/3" depth 4 is the owning node 7 and depth 5
// the link 3.
constexpr int32_t kLinkOwnerDepth = 4;
constexpr int32_t kLinkNumberDepth = 5;

/// The number that the text after the last '/' of `path` begins with; 0 when it begins with none.
int32_t NumberAfterLastSlash(std::string_view path)
{
    // A path without a slash is parsed whole; "default/maps/2/nodes/12" gives 12.
    const size_t slash = path.rfind('/');
    return ParseInt32(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

int32_t NumberAfterSlash(const String& path, int32_t depth)
{
    // The segment pointer runs on to the end of the path, so at depth 4 of
    // "default/maps/2/nodes/7/3" the text is "7/3" and the parse takes the 7. A path too short for
    // the depth counts as number 0.
    const char* rest = GetPathSegment(depth, path.GetCharacters());
    return rest ? ParseInt32(rest) : 0;
}

/// Unique in the process, so that a holder that moved from one watcher to another is never taken as told.
uint64_t NextNotificationRound()
{
    static std::atomic<uint64_t> lastRound{0};
    return lastRound.fetch_add(1) + 1;
}

/// Stores an entry under `key`, updating a stored object in place; a null entry removes it.
template <typename Key, typename Object>
status_t UpdateEntry(Key key, int32_t numberForLog, Hashtable<Key, Ref<Object>>& table, const MessageRef& entry,
                     const char* kind)
{
    // An error from the removal goes back to the caller, which then marks nothing as changed.
    if (!entry)
        return table.Remove(key);

    status_t status = kSuccess;
    if (Ref<Object>* existing = table.GetValue(key); existing && *existing)
    {
        status = (*existing)->SetFromArchive(*entry);
    }
    else
    {
        // A new object enters the table only after its archive has been read, so a failed read
        // leaves no half-filled entry behind.
        Ref<Object> made(new (std::nothrow) Object);
        if (!made)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            status = kOutOfMemory;
        }
        else if (status = made->SetFromArchive(*entry); status.IsSuccess() && !table.Put(key, std::move(made)))
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            status = kOutOfMemory;
        }
    }
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Error, "TessaronWatcher:  Error storing %s #%i\n", kind, static_cast<int>(numberForLog));
        // Callers test only for an error, so running out of memory is reported as bad data too;
        // the log line names the entry.
        return kBadData;
    }
    return kSuccess;
}

} // namespace

// Orders by x, then y, then id, so points at the same place still have a fixed order: (1, 2) with
// id 3 comes before (1, 2) with id 5.
bool operator<(const PointAndID& a, const PointAndID& b)
{
    if (std::isnan(a.x) || std::isnan(a.y))
        return false;
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.id < b.id;
}

// Reads the settings afresh on each call. Without a "bary_power" entry the structure's own default
// power stays; a parsed 2.5 is kept and a parsed -1 becomes 0.
TessaronSolverSettings ReadTessaronSolverSettings()
{
    TessaronSolverSettings settings;
    settings.distanceBasedSpread = IsSettingFlagSet(String("enable_dbap"));
    String text;
    if (GetSettingString(String("bary_power"), text))
    {
        const double power = ParseDouble(text.View());
        settings.baryPower = power >= 0.0 ? static_cast<float>(power) : 0.0f; // NaN too
        std::printf("Using custom bary_power value %f\n", static_cast<double>(settings.baryPower));
    }
    return settings;
}

const TessaronSolverSettings& GetTessaronSolverSettings()
{
    // Read once, on the first call, and shared from then on; a setting changed later has no effect
    // on watchers in this process.
    static const TessaronSolverSettings settings = ReadTessaronSolverSettings();
    return settings;
}

TessaronWatcher::TessaronWatcher(uint32_t mapIndex, IAutomationUpdateGateway* gateway)
    : mMapIndex(mapIndex),
      mSettings(GetTessaronSolverSettings()),
      mNodes(kTableCapacity),
      mTrisets(kTableCapacity),
      mLinks(kTableCapacity),
      mDistanceScratch(kTableCapacity),
      mDistributingLinks(kTableCapacity),
      mDerivedLinks(kTableCapacity),
      mResultCache(kTableCapacity),
      mTrisetCache(kTableCapacity),
      mNodeGains(kTableCapacity),
      mHolders(kTableCapacity)
{
    // A new watcher has no holder yet, but the base class starts it as in use. Zero marks it as
    // idle until Attach sets kInUse.
    SetIdleSinceMicros(0);
    // Last: the gateway may call this watcher back from inside the registration and the subscriptions.
    if (gateway)
    {
        SetAutomationGateway(gateway);
        gateway->RegisterSubscriber(this);
        Subscribe();
    }
}

TessaronWatcher::~TessaronWatcher() = default;

// Falls back to the null gateway, so callers need no check even after the gateway has detached
// this watcher. Ask again for each call instead of keeping the reference across calls that may
// detach.
IAutomationUpdateGateway& TessaronWatcher::Gateway() const
{
    IAutomationUpdateGateway* gateway = GetAutomationGateway();
    return gateway ? *gateway : GetNullAutomationUpdateGateway();
}

void TessaronWatcher::Subscribe()
{
    const String mapPath = String("default/maps/%1/").Arg(mMapIndex);
    const ConstQueryFilterRef filter = GetPermissionsQueryFilter();

    // The gateway may detach this watcher inside any call; the later ones then go nowhere.
    Gateway().BeginRequestBatch(nullptr);
    // A failed subscription is logged and the remaining ones are still tried.
    const auto subscribe = [&](const char* pattern, const char* failureFormat)
    {
        if (const status_t status =
                Gateway().AddAutomationSubscription(mapPath.WithAppended(pattern), filter, this, false);
            status.IsError())
            OSTRUM_LOG(LogLevel::Error, failureFormat, static_cast<int>(mMapIndex), status.Describe());
    };
    subscribe("nodes/*", "TessaronWatcher could not subscribe to nodes of map #%i! [%s]\n");
    subscribe("nodes/*/*", "TessaronWatcher could not subscribe to links of map #%i! [%s]\n");
    subscribe("sets/*", "TessaronWatcher could not subscribe to trisets of map #%i! [%s]\n");
    Gateway().EndRequestBatch(nullptr);
}

// Only stores the entry and raises flags; the costly rebuilding waits for ApplyPendingChanges, so
// a batch of many entries causes one rebuild. An entry that fails to store, or a path of another
// shape, returns before mChanged is set and so causes no notification.
void TessaronWatcher::AutomationEntryUpdated(const String& path, const MessageRef& entry)
{
    const std::string_view text = path.View();
    if (text.find("nodes") != std::string_view::npos)
    {
        const uint32_t segments = CountPathSegments(path.GetCharacters());
        if (segments == kNodePathSegments)
        {
            const int32_t node = NumberAfterLastSlash(text);
            if (UpdateEntry(node, node, mNodes, entry, "node").IsError())
                return;
            // The link lists and the hull depend on the nodes' types, and the hull on their places.
            mNodesChanged = mLinksChanged = mHullStale = true;
        }
        else if (segments == kLinkPathSegments)
        {
            const int32_t link = NumberAfterSlash(path, kLinkNumberDepth);
            // Link numbers are unique only within their node, so the key joins both: link 3 of
            // node 7 and link 3 of node 8 are separate entries.
            if (UpdateEntry(LinkKey(NumberAfterSlash(path, kLinkOwnerDepth), link), link, mLinks, entry, "link")
                    .IsError())
                return;
            mLinksChanged = true;
        }
        else
        {
            return;
        }
    }
    else if (text.find("sets") != std::string_view::npos)
    {
        const int32_t triset = NumberAfterLastSlash(text);
        if (UpdateEntry(triset, triset, mTrisets, entry, "triset").IsError())
            return;
        mHullStale = true;
    }
    else
    {
        return;
    }
    mStatusStale = true;
    mChanged = true;
}

// Until the watcher is loaded, each batch end on a live connection sends a ping instead of
// applying the changes, so holders aren't told of a half-received map from here. A ping that fails
// is only logged; the next batch end tries again.
void TessaronWatcher::AutomationUpdateBatchEnding()
{
    if (mLoaded)
    {
        ApplyPendingChanges();
        return;
    }
    IAutomationUpdateGateway& gateway = Gateway();
    if (!gateway.IsConnected())
        return;
    if (const status_t status = gateway.PingServer(String(kLoadedPingTag), false, this); status.IsError())
        OSTRUM_LOG(LogLevel::Error, "TessaronWatcher could not ping the server for map #%i! [%s]\n",
                   static_cast<int>(mMapIndex), status.Describe());
}

void TessaronWatcher::ServerPongReceived(const String& tag)
{
    // Several batches may each have sent a ping before the first answer; the later answers are
    // ignored here.
    if (mLoaded || tag != kLoadedPingTag)
        return;
    mLoaded = true;
    ApplyPendingChanges();
}

void TessaronWatcher::AutomationGatewayConnectionStateChanged()
{
    // Cleared so that the call to ApplyPendingChanges below rebuilds the derived data without
    // telling the holders.
    mChanged = false;
    mNodes.Clear();
    mTrisets.Clear();
    mLinks.Clear();
    // The caches must be emptied here, because ApplyPendingChanges empties them only when mChanged
    // is set.
    mResultCache.Clear();
    mTrisetCache.Clear();
    mStatusStale = mNodesChanged = mHullStale = mLinksChanged = true;
    mLoaded = false;
    ApplyPendingChanges();
}

// The order matters: rebuilding the link lists marks the hull stale, so it has to come before the
// hull, and holders are told last, when their queries can see finished data. Each flag is cleared
// before its work starts.
void TessaronWatcher::ApplyPendingChanges()
{
    if (mNodesChanged)
    {
        mNodesChanged = false;
        RecountOutputNodes();
    }
    if (mLinksChanged)
    {
        mLinksChanged = false;
        RebuildLinkLists();
        mHullStale = mStatusStale = true;
    }
    // Without distance-based spread no hull is built here and the flag simply stays set.
    if (mHullStale && mSettings.distanceBasedSpread)
    {
        mHullStale = false;
        (void)BuildConvexHull();
    }
    if (mChanged)
    {
        // Before the holders hear, so that their queries do not tell them again.
        mChanged = false;
        mResultCache.Clear();
        mTrisetCache.Clear();
        NotifyHolders();
    }
}

void TessaronWatcher::NotifyHolders()
{
    if (mHolders.IsEmpty())
        return;

    // A holder may let go of this watcher inside its call, perhaps as the last one to hold it. Holders hold counted
    // references, so there is one to take here; while the constructor runs there are no holders and no count.
    const TessaronWatcherRef keepAlive(this);

    // A holder that leaves and comes back during the round goes to the end of the table; it is told only once, or
    // two such holders would pass each other for ever.
    const uint64_t round = NextNotificationRound();
    for (auto it = mHolders.GetIterator(); it.HasData(); it.Advance())
    {
        TessaronWatcherHolder* holder = it.GetKey();
        if (holder->mLastToldRound == round)
            continue;
        // Marked before the call, since the holder may detach, attach again or be destroyed inside
        // it; the pointer must not be used afterwards.
        holder->mLastToldRound = round;
        holder->TessaronChanged();
    }
}

// Counts afresh instead of adjusting the old count, because an update in place can change a node's
// type without adding or removing a node.
void TessaronWatcher::RecountOutputNodes()
{
    uint32_t count = 0;
    for (auto it = mNodes.GetIterator(); it.HasData(); it.Advance())
    {
        if (it.GetValue()->type == kOutputNode)
            ++count;
    }
    mOutputNodeCount = count;
}

void TessaronWatcher::RebuildLinkLists()
{
    mDistributingLinks.Clear();
    mDerivedLinks.Clear();
    for (auto it = mLinks.GetIterator(); it.HasData(); it.Advance())
    {
        // The upper half of the key is the owning node and the lower half the link:
        // 0x0000000700000003 is link 3 of node 7.
        const auto owner = static_cast<int32_t>(it.GetKey() >> 32);
        const auto link = static_cast<int32_t>(it.GetKey() & 0xFFFFFFFF);
        const CoreSpaceNode* node = FindNode(owner);
        // A link may arrive before its node. It stays in mLinks and is listed once the node
        // arrives, since a node update also sets mLinksChanged.
        if (!node || (node->type != kDistributingNode && node->type != kDerivedNode))
            continue;
        LinkListTable& lists = node->type == kDistributingNode ? mDistributingLinks : mDerivedLinks;
        NodeLinks* links = lists.FindOrInsert(owner);
        if (!links)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            continue;
        }
        // The weight counts only when the number was appended, so the total matches the list:
        // links of weight 1 and 3 give 4.
        if (links->linkNumbers.Append(link))
            links->totalWeight += it.GetValue()->weight;
    }
}

const CoreSpaceNode* TessaronWatcher::FindNode(int32_t number) const
{
    const Ref<CoreSpaceNode>* node = mNodes.GetValue(number);
    return node ? node->GetItemPointer() : nullptr;
}

const CoreSpaceLink* TessaronWatcher::FindLink(int32_t node, int32_t link) const
{
    const Ref<CoreSpaceLink>* found = mLinks.GetValue(LinkKey(node, link));
    return found ? found->GetItemPointer() : nullptr;
}

// Leaves the idle time alone; Attach and Detach keep it in step with the holders.
status_t TessaronWatcher::AddHolder(TessaronWatcherHolder* holder)
{
    return mHolders.AddKey(holder);
}

bool TessaronWatcher::RemoveHolder(TessaronWatcherHolder* holder)
{
    return mHolders.Remove(holder).IsSuccess();
}

// --- TessaronWatcherHolder ---

TessaronWatcherHolder::TessaronWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* watchers)
    : IAutomationSubscriber(gateway), mWatchers(watchers)
{
}

TessaronWatcherHolder::~TessaronWatcherHolder()
{
    // The watcher's table holds a plain pointer to this holder, which must be gone before the
    // object is, or the next notification would call a dead holder.
    SetTessaronIndex(-1);
}

// Lets go of the old watcher before looking for the new one, so when attaching fails the holder
// ends with none. Any negative index means none.
void TessaronWatcherHolder::SetTessaronIndex(int32_t index)
{
    if (index == GetTessaronIndex() || (index < 0 && !mWatcher))
        return;
    Detach();
    if (index >= 0)
        Attach(index);
}

void TessaronWatcherHolder::Detach()
{
    if (!mWatcher)
        return;
    // The last holder to leave stamps the time but does not remove the watcher from the table, so
    // a later holder can find it with its data still loaded.
    if (mWatcher->RemoveHolder(this) && mWatcher->GetNumHolders() == 0)
        mWatcher->SetIdleSinceMicros(GetRunTimeMicros());
    // Last: without a table this may be the watcher's end.
    mWatcher.Reset();
}

void TessaronWatcherHolder::Attach(int32_t index)
{
    TessaronWatcherRef watcher = FindOrMakeWatcher(index);
    if (!watcher)
        return;
    if (watcher->AddHolder(this).IsError())
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        // A watcher that nobody holds is taken out of the table again; one that other holders use
        // stays. The local reference keeps it alive until the return.
        if (mWatchers && watcher->GetNumHolders() == 0)
            (void)mWatchers->Remove(index);
        return;
    }
    // Replaces the idle time left by the constructor or by the last holder's Detach.
    watcher->SetIdleSinceMicros(SharedWatcher::kInUse);
    mWatcher = std::move(watcher);
}

TessaronWatcherRef TessaronWatcherHolder::FindOrMakeWatcher(int32_t index)
{
    if (mWatchers)
    {
        if (const Ref<SharedWatcher>* shared = mWatchers->GetValue(index))
        {
            // An entry of another watcher type counts as not found.
            if (auto* found = dynamic_cast<TessaronWatcher*>(shared->GetItemPointer()))
                return TessaronWatcherRef(found);
        }
    }

    IAutomationUpdateGateway* gateway = GetAutomationGateway();
    TessaronWatcherRef made(new (std::nothrow) TessaronWatcher(static_cast<uint32_t>(index),
                                                               gateway ? gateway : &GetNullAutomationUpdateGateway()));
    if (!made)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return made;
    }
    if (mWatchers && !mWatchers->Put(index, Ref<SharedWatcher>(made.GetItemPointer())))
        OSTRUM_WARN_OUT_OF_MEMORY(); // the holder keeps a watcher of its own
    return made;
}

float TessaronWatcherHolder::GetOutputLevel(Point position, float spread, int16_t category, int16_t rowKey,
                                            int16_t output, int32_t& triset)
{
    // A copy, since the holder may let go of the watcher inside a notification that the query causes.
    const TessaronWatcherRef watcher = mWatcher;
    // Without a watcher the level is 0 and `triset` keeps the caller's value.
    return watcher ? watcher->GetOutputLevel(position, spread, category, rowKey, output, triset) : 0.0f;
}

// Passes `triset` on to the search and then overwrites it with the result: -1 and "none" when
// nothing is found, the hit's own number otherwise. A hit with a negative number is also "none",
// and one without a name is "default". With no watcher `triset` is left as it was.
String TessaronWatcherHolder::GetTrisetName(Point position, int16_t rowKey, int32_t& triset)
{
    const TessaronWatcherRef watcher = mWatcher;
    if (!watcher)
        return String("none");
    const TessaronWatcher::TrisetHit* hit = watcher->FindTriset(position, rowKey, triset);
    if (!hit)
    {
        triset = -1;
        return String("none");
    }
    triset = hit->triset;
    if (hit->triset < 0)
        return String("none");
    return hit->name.IsEmpty() ? String("default") : hit->name;
}

uint32_t TessaronWatcherHolder::GetMapStatus()
{
    const TessaronWatcherRef watcher = mWatcher;
    return watcher ? watcher->GetMapStatus() : 0;
}

} // namespace zentcommon
