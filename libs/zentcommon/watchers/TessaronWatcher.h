#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/Void.h"
#include "ostrum/message/Geometry.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/database/CoreMapObjects.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/watchers/SharedWatcher.h"

#include <array>
#include <cstdint>

/// A local mirror of one Tessaron map of the processor's database, "default/maps/<n>/": its nodes, the links below
/// each node and its trisets (triangles of three nodes). On top of the mirror it answers what the map-based records
/// publish: the linear level of one output for a source position and spread (barycentric weights in the triset under
/// the position, a spread share over all output nodes, links that pass gains on), the name of the triset under a
/// position, and a status word that tells what is wrong with the map.
///
/// Records share one watcher per map index through a TessaronWatcherHolder each and their gateway's table. A watcher
/// outlives its last holder until the table's sweep drops it, so that a record that comes back to the same map finds
/// it loaded. Entries are stored as they arrive; nothing is announced until the server has answered the watcher's
/// ping, which it sends at the end of every update batch until then, so that holders first hear of a complete map.
/// From then on every holder is told once at the end of each batch that stored anything.
///
/// Derived data (the output-node count, the link lists, the hull) is rebuilt only when its inputs changed, and each
/// level or triset query is cached per row key until the position, the spread or the map changes, so that all
/// outputs of a row cost one solution. Everything received may be NaN or missing: levels are always finite and 0 or
/// more.
///
/// Dispatch thread only; no locks. A holder may attach, detach or be destroyed inside TessaronChanged.
namespace zentcommon
{

class TessaronWatcherHolder;

/// A node's position and number, ordered by x, then y, then number. A point with a NaN coordinate is never ordered
/// before another, so the order is not a strict weak one: sort only with Queue::Sort, which stays in range whatever
/// the comparison answers.
struct PointAndID
{
    float x = 0.0f;
    float y = 0.0f;
    int32_t id = -1;

    friend bool operator<(const PointAndID& a, const PointAndID& b);
};

/// What the map-based computations read from the settings folder, each once per process.
struct TessaronSolverSettings
{
    /// "enable_dbap": the spread share goes to the output nodes by their distance from the source.
    bool distanceBasedSpread = false;
    /// "bary_power": the power that shapes the barycentric weights; 1 leaves them linear, 0 or more.
    float baryPower = 1.0f;
};

/// Reads both settings from the settings folder now; a "bary_power" that is negative or no number counts as 0, and a
/// custom one is printed to standard output.
TessaronSolverSettings ReadTessaronSolverSettings();

/// The process's settings, read on first use.
const TessaronSolverSettings& GetTessaronSolverSettings();

class TessaronWatcher : public SharedWatcher, public IAutomationSubscriber
{
public:
    /// The tag of the ping that tells the watcher that the server has sent the whole map.
    static constexpr const char* kLoadedPingTag = "tq_dld";

    /// A node's role in the computations, by its "sn_type".
    enum NodeType : int32_t
    {
        kOutputNode = 1,       ///< drives its output; takes triset weights, spread and link shares
        kDistributingNode = 2, ///< passes the gain that its triset gives it on to its link targets
        kDerivedNode = 3,      ///< drives its output with the weighted gains of its link targets; never in the hull
        kSilentNode = 4,       ///< its triset weight is dropped
    };

    /// Status bits, each set when the map has the fault.
    enum StatusBit : uint32_t
    {
        kNoOutputNodeWithOutput = 1u << 0,
        kOutputNodeWithoutOutput = 1u << 1, ///< a negative output, or a category other than Output
        kNoTrisets = 1u << 2,
        kTrisetsOverlap = 1u << 3,   ///< the trisets cover more than the hull
        kTrisetsLeaveGaps = 1u << 4, ///< the trisets leave parts of the hull uncovered
        kDerivedNodeWithoutLinks = 1u << 5,
        kOutputUsedTwice = 1u << 6,
    };

    /// The links of one distributing or derived node, in links-table order.
    struct NodeLinks
    {
        float totalWeight = 0.0f;
        Queue<int32_t> linkNumbers;
    };

    /// The solution for one row: where and how wide the source was, the triset it lay in with its weights
    /// (thousandths), and the linear level of every output fed, by output number.
    struct PanningResult
    {
        float x = 0.0f;
        float y = 0.0f;
        float spread = 0.0f;
        std::array<float, 3> weights{-1.0f, -1.0f, -1.0f};
        int32_t triset = -1;
        Hashtable<int16_t, float> auxGains;
        Hashtable<int16_t, float> outputGains;
    };

    /// The triset under one row's position; number -1, name "none" and weights -1 when there is none.
    struct TrisetHit
    {
        float x = 0.0f;
        float y = 0.0f;
        String name;
        int32_t triset = -1;
        std::array<float, 3> weights{-1.0f, -1.0f, -1.0f};
    };

    /// With a gateway, registers with it and subscribes to the map's nodes, links and trisets; a failed subscription
    /// is logged and leaves that kind of object empty. The gateway may call back from inside the subscriptions.
    TessaronWatcher(uint32_t mapIndex, IAutomationUpdateGateway* gateway);
    ~TessaronWatcher() override;

    TessaronWatcher(const TessaronWatcher&) = delete;
    TessaronWatcher& operator=(const TessaronWatcher&) = delete;

    uint32_t GetMapIndex() const { return mMapIndex; }

    /// Whether the server has answered the ping since the last connection change.
    bool IsLoaded() const { return mLoaded; }

    /// For tests and other computations: replaces the settings that the process read.
    void SetSolverSettings(const TessaronSolverSettings& settings) { mSettings = settings; }

    /// Rebuilds what changed since the last time and, when an entry was stored, tells every holder.
    void ApplyPendingChanges();

    /// The linear level of output `output` of `category` (Aux, or any other token for the ordinary outputs) for a
    /// source at `position` with `spread`: finite, 0 or more, 0 when the output receives nothing. `triset` is the
    /// caller's last triset, tried first, and on return the triset used (-1 for none). One solution serves every
    /// output of `rowKey` until the position, the spread or the map changes.
    float GetOutputLevel(Point position, float spread, int16_t category, int16_t rowKey, int16_t output,
                         int32_t& triset);

    /// The triset under `position`, cached for `rowKey`; `hint` is tried first, so that a position on a shared edge
    /// stays where it was. Applies pending changes first. Null only when the cache has no room.
    const TrisetHit* FindTriset(Point position, int16_t rowKey, int32_t hint);

    /// Whether `position` lies in `triset`, within a tolerance of a thousandth; when it does and `weights` is given,
    /// they become its barycentric weights in thousandths, shaped by "bary_power".
    bool ComputeBarycentricWeights(const CoreTriset& triset, Point position, std::array<float, 3>* weights) const;

    /// The status bits; recomputed only after a change.
    uint32_t GetMapStatus();

    /// Rebuilds the convex hull of the nodes that take part in it. "Out of Memory" leaves it partial.
    [[nodiscard]] status_t BuildConvexHull();

    /// Whether `position` lies inside the hull or on its boundary; false for a hull of fewer than three nodes.
    bool IsInsideHull(Point position) const;

    /// The point of the segment from node `from` to node `to` nearest to `position`; both coordinates the largest
    /// float when a node is missing.
    Point ClosestPointOnHullEdge(int32_t from, int32_t to, Point position) const;

    /// The area of the polygon through the nodes of `ring`; 0, after a debug line, when one is missing.
    double CalculateAreaOfConvexHull(const Queue<int32_t>& ring) const;

    /// The sum of the areas of all trisets.
    double CalculateTotalTrisetArea() const;

    const Queue<int32_t>& GetHull() const { return mHull; }
    uint32_t GetOutputNodeCount() const { return mOutputNodeCount; }
    uint32_t GetNumHolders() const { return mHolders.GetCount(); }
    uint32_t GetNumNodes() const { return mNodes.GetCount(); }
    uint32_t GetNumTrisets() const { return mTrisets.GetCount(); }
    uint32_t GetNumLinks() const { return mLinks.GetCount(); }

    /// How many full solutions GetOutputLevel has computed; for tests of the caching.
    uint64_t GetNumSolutions() const { return mNumSolutions; }

    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override;
    void AutomationUpdateBatchEnding() override;

    /// Either way the mirror empties without telling the holders; they hear again once the map has come back and
    /// the next ping has been answered.
    void AutomationGatewayConnectionStateChanged() override;
    void ServerPongReceived(const String& tag) override;

private:
    friend class TessaronWatcherHolder;

    using NodeTable = Hashtable<int32_t, Ref<CoreSpaceNode>>;
    using TrisetTable = Hashtable<int32_t, Ref<CoreTriset>>;
    using LinkTable = Hashtable<int64_t, Ref<CoreSpaceLink>>;
    using LinkListTable = Hashtable<int32_t, NodeLinks>;

    /// The node number in the upper half, the link number in the lower; a negative link number stays in its half.
    static int64_t LinkKey(int32_t node, int32_t link)
    {
        return static_cast<int64_t>((uint64_t{static_cast<uint32_t>(node)} << 32) | static_cast<uint32_t>(link));
    }

    [[nodiscard]] status_t AddHolder(TessaronWatcherHolder* holder);

    /// True when `holder` was attached.
    bool RemoveHolder(TessaronWatcherHolder* holder);

    void Subscribe();
    IAutomationUpdateGateway& Gateway() const;
    void NotifyHolders();
    void RecountOutputNodes();
    void RebuildLinkLists();

    const CoreSpaceNode* FindNode(int32_t number) const;
    const CoreSpaceLink* FindLink(int32_t node, int32_t link) const;

    void ComputeNodeGains(PanningResult& result);
    void ComputeDistanceBasedGains(const PanningResult& result);
    void AddTrisetShare(const CoreTriset& triset, const PanningResult& result);
    void AddDerivedShares();
    void SumOutputGains(PanningResult& result);
    void AddNodeGain(int32_t node, float gain);

    const uint32_t mMapIndex;
    TessaronSolverSettings mSettings;
    bool mLoaded = false;
    bool mChanged = false;
    bool mNodesChanged = false;
    bool mHullStale = false;
    bool mLinksChanged = false;
    bool mStatusStale = true;
    uint32_t mStatus = 0;
    uint32_t mOutputNodeCount = 0;
    uint64_t mNumSolutions = 0;
    NodeTable mNodes;
    TrisetTable mTrisets;
    LinkTable mLinks;
    Queue<int32_t> mHull;
    Hashtable<int32_t, float> mDistanceScratch;
    LinkListTable mDistributingLinks;
    LinkListTable mDerivedLinks;
    Hashtable<int16_t, PanningResult> mResultCache;
    Hashtable<int16_t, TrisetHit> mTrisetCache;
    Hashtable<int32_t, float> mNodeGains;
    Hashtable<TessaronWatcherHolder*, Void> mHolders;
};

/// The name under which callers know the shared watcher; the watcher is its own counted object.
using RefCountableTessaronWatcher = TessaronWatcher;
using TessaronWatcherRef = Ref<TessaronWatcher>;

/// What a map change is told to.
class ITessaronChangeWatcher
{
public:
    virtual ~ITessaronChangeWatcher() = default;
    virtual void TessaronChanged() = 0;
};

/// Attaches its owner to the shared watcher of one map index, made on first use and kept in `watchers`, the gateway's
/// table of map watchers (when there is none, the holder's watcher is its own and goes when the holder lets go).
/// Without a gateway the holder's watchers subscribe through the null gateway and hear nothing. The queries keep the
/// watcher alive for their whole length, also when a holder lets go of it during the notification that they may
/// cause. Dispatch thread only.
class TessaronWatcherHolder : public IAutomationSubscriber, public ITessaronChangeWatcher
{
public:
    /// Registers with `gateway` when it is not null; `watchers` may be null. Attached to nothing.
    TessaronWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* watchers);

    /// Detaches, then unregisters from the gateway.
    ~TessaronWatcherHolder() override;

    /// Attaches to the watcher of map `index`, or to none when it is negative. The same index changes nothing. When
    /// memory runs out the holder ends attached to nothing.
    void SetTessaronIndex(int32_t index);

    /// The attached map's index, -1 when none.
    int32_t GetTessaronIndex() const { return mWatcher ? static_cast<int32_t>(mWatcher->GetMapIndex()) : -1; }

    /// The attached watcher, null when none.
    TessaronWatcher* GetWatcher() const { return mWatcher.GetItemPointer(); }

    bool IsLoaded() const { return mWatcher && mWatcher->IsLoaded(); }

    /// The attached watcher's level (see TessaronWatcher::GetOutputLevel); 0 without a watcher.
    float GetOutputLevel(Point position, float spread, int16_t category, int16_t rowKey, int16_t output,
                         int32_t& triset);

    /// The name of the triset under `position`: "none" without a watcher or a triset there, "default" for a triset
    /// without a name. `triset` is tried first and becomes the triset found (-1 for none).
    String GetTrisetName(Point position, int16_t rowKey, int32_t& triset);

    /// The attached watcher's status word; 0 without a watcher.
    uint32_t GetMapStatus();

private:
    friend class TessaronWatcher;

    void Detach();
    void Attach(int32_t index);
    TessaronWatcherRef FindOrMakeWatcher(int32_t index);

    TessaronWatcherRef mWatcher;
    SharedWatcherTable* mWatchers = nullptr;
    uint64_t mLastToldRound = 0; ///< the watchers' notification round that last reached this holder
};

/// A holder that passes its changes on to the object that owns it.
class ProxyTessaronWatcherHolder : public TessaronWatcherHolder
{
public:
    ProxyTessaronWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* watchers,
                               ITessaronChangeWatcher* target = nullptr)
        : TessaronWatcherHolder(gateway, watchers), mTarget(target)
    {
    }

    void SetTarget(ITessaronChangeWatcher* target) { mTarget = target; }

    void TessaronChanged() override
    {
        if (mTarget)
            mTarget->TessaronChanged();
    }

private:
    ITessaronChangeWatcher* mTarget = nullptr;
};

} // namespace zentcommon
