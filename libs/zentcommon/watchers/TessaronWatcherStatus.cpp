// The geometric side of the map watcher: the convex hull of the map's nodes, the point tests on it, areas, and the
// status word that tells whether the trisets tile the hull and the outputs are in order.

#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"
#include "zentcommon/watchers/TessaronWatcher.h"

#include <cfloat>
#include <cmath>

namespace zentcommon
{

namespace
{

/// Accepted deviation of the ratio of hull area to triset area from 1.
constexpr double kAreaRatioTolerance = 0.001;

/// (b - a) x (p - a); in double, where the products of float differences are exact, so its sign is exact too.
double Cross(const PointAndID& a, const PointAndID& b, const PointAndID& p)
{
    return (double{b.x} - a.x) * (double{p.y} - a.y) - (double{b.y} - a.y) * (double{p.x} - a.x);
}

int ComparePoints(const PointAndID& a, const PointAndID& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

/// Appends `point` to a chain, first removing the points that would not turn left; `floor` of the chain's points stay.
[[nodiscard]] bool ExtendChain(Queue<PointAndID>& chain, const PointAndID& point, uint32_t floor)
{
    while (chain.GetNumItems() >= floor + 2 &&
           Cross(chain[chain.GetNumItems() - 2], chain[chain.GetNumItems() - 1], point) <= 0.0)
        (void)chain.RemoveLast();
    return chain.Append(point) != nullptr;
}

} // namespace

status_t TessaronWatcher::BuildConvexHull()
{
    mHull.Clear();

    // Nodes that only stand behind a distributing node stay out of the hull, unless a triset names them.
    Hashtable<int32_t, Void> behindDistributors;
    for (auto it = mDistributingLinks.GetIterator(); it.HasData(); it.Advance())
    {
        const Queue<int32_t>& numbers = it.GetValue().linkNumbers;
        for (uint32_t k = numbers.GetNumItems(); k-- > 0;)
        {
            if (const CoreSpaceLink* link = FindLink(it.GetKey(), numbers[k]))
                OSTRUM_RETURN_ON_ERROR(behindDistributors.AddKey(link->targetSpeaker));
        }
    }
    Hashtable<int32_t, Void> inTrisets;
    for (auto it = mTrisets.GetIterator(); it.HasData(); it.Advance())
    {
        for (const int32_t node : it.GetValue()->nodes)
            OSTRUM_RETURN_ON_ERROR(inTrisets.AddKey(node));
    }

    Queue<PointAndID> points;
    for (auto it = mNodes.GetIterator(); it.HasData(); it.Advance())
    {
        const CoreSpaceNode& node = *it.GetValue();
        const int32_t number = it.GetKey();
        if (node.type == kDerivedNode || (behindDistributors.ContainsKey(number) && !inTrisets.ContainsKey(number)))
            continue;
        if (!points.Append(PointAndID{node.pos.x, node.pos.y, number}))
            return kOutOfMemory;
    }

    Queue<PointAndID> hull;
    const uint32_t count = points.GetNumItems();
    if (count > 3)
    {
        // The monotone chain: the lower chain left to right, then the upper one back, counter-clockwise. A point on
        // the straight segment between its neighbours goes.
        points.Sort(&ComparePoints);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!ExtendChain(hull, points[i], 0))
                return kOutOfMemory;
        }
        const uint32_t lower = hull.GetNumItems() - 1;
        for (uint32_t i = count - 1; i-- > 0;)
        {
            if (!ExtendChain(hull, points[i], lower))
                return kOutOfMemory;
        }
        (void)hull.RemoveLast(); // the first point again
    }
    else
    {
        hull = points;
    }

    OSTRUM_RETURN_ON_ERROR(mHull.EnsureCapacity(hull.GetNumItems()));
    for (const PointAndID& point : hull)
        (void)mHull.Append(point.id);
    return kSuccess;
}

bool TessaronWatcher::IsInsideHull(Point position) const
{
    const uint32_t count = mHull.GetNumItems();
    if (count < 3)
        return false;
    int orientation = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const CoreSpaceNode* from = FindNode(mHull[i]);
        const CoreSpaceNode* to = FindNode(mHull[(i + 1) % count]);
        if (!from || !to)
            return false;
        const double c = (double{position.y} - from->pos.y) * (double{to->pos.x} - from->pos.x) -
                         (double{to->pos.y} - from->pos.y) * (double{position.x} - from->pos.x);
        if (std::isnan(c))
            return false; // a NaN position or vertex lies nowhere
        if (c == 0.0)
            continue;
        const int side = c > 0.0 ? 1 : -1;
        if (orientation == 0)
            orientation = side;
        else if (side != orientation)
            return false;
    }
    return true;
}

Point TessaronWatcher::ClosestPointOnHullEdge(int32_t from, int32_t to, Point position) const
{
    const CoreSpaceNode* a = FindNode(from);
    const CoreSpaceNode* b = FindNode(to);
    if (!a || !b)
        return Point{FLT_MAX, FLT_MAX};
    const double dx = double{b->pos.x} - a->pos.x;
    const double dy = double{b->pos.y} - a->pos.y;
    const double lengthSquared = dx * dx + dy * dy;
    double along = 0.0;
    if (lengthSquared > 0.0)
    {
        along = ((double{position.x} - a->pos.x) * dx + (double{position.y} - a->pos.y) * dy) / lengthSquared;
        along = along < 0.0 ? 0.0 : (along > 1.0 ? 1.0 : along);
    }
    return Point{static_cast<float>(a->pos.x + along * dx), static_cast<float>(a->pos.y + along * dy)};
}

double TessaronWatcher::CalculateAreaOfConvexHull(const Queue<int32_t>& ring) const
{
    const uint32_t count = ring.GetNumItems();
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t previousNumber = ring[(i + count - 1) % count];
        const CoreSpaceNode* current = FindNode(ring[i]);
        const CoreSpaceNode* previous = FindNode(previousNumber);
        if (!current || !previous)
        {
            OSTRUM_LOG(LogLevel::Debug,
                       "CalculateAreaOfConvexHull:  Couldn't find node %u in Tessaron #%u! (map-node-count=%u, "
                       "hull-length=%u )\n",
                       static_cast<unsigned>(current ? previousNumber : ring[i]), static_cast<unsigned>(mMapIndex),
                       static_cast<unsigned>(mNodes.GetCount()), static_cast<unsigned>(count));
            return 0.0;
        }
        sum += (double{previous->pos.y} - current->pos.y) * (double{previous->pos.x} + current->pos.x);
    }
    return std::fabs(sum / 2.0);
}

double TessaronWatcher::CalculateTotalTrisetArea() const
{
    double total = 0.0;
    Queue<int32_t> ring;
    for (auto it = mTrisets.GetIterator(); it.HasData(); it.Advance())
    {
        ring.Clear();
        for (const int32_t node : it.GetValue()->nodes)
        {
            if (!ring.Append(node))
                return total;
        }
        total += CalculateAreaOfConvexHull(ring);
    }
    return total;
}

uint32_t TessaronWatcher::GetMapStatus()
{
    if (!mStatusStale)
        return mStatus;

    uint32_t status = 0;
    Hashtable<int16_t, uint32_t> nodesPerOutput;
    for (auto it = mNodes.GetIterator(); it.HasData(); it.Advance())
    {
        const CoreSpaceNode& node = *it.GetValue();
        if (node.type == kOutputNode)
        {
            if (node.output >= 0)
            {
                if (uint32_t* uses = nodesPerOutput.FindOrInsert(node.output))
                    ++*uses;
                else
                    OSTRUM_WARN_OUT_OF_MEMORY();
            }
            // An Aux node counts as one without an output.
            if (node.output < 0 || node.ocat != CoreSpaceNode::kOutputCategory)
                status |= kOutputNodeWithoutOutput;
        }
        else if (node.type == kDerivedNode)
        {
            const NodeLinks* links = mDerivedLinks.GetValue(it.GetKey());
            if (!links || links->linkNumbers.IsEmpty())
                status |= kDerivedNodeWithoutLinks;
        }
    }
    if (nodesPerOutput.IsEmpty())
        status |= kNoOutputNodeWithOutput;
    for (auto it = nodesPerOutput.GetIterator(); it.HasData(); it.Advance())
    {
        if (it.GetValue() > 1)
            status |= kOutputUsedTwice;
    }

    if (mTrisets.IsEmpty())
    {
        status |= kNoTrisets;
    }
    else
    {
        if (mHullStale)
        {
            mHullStale = false;
            (void)BuildConvexHull(); // a partial hull gives a ratio all the same
        }
        const double trisetArea = CalculateTotalTrisetArea();
        if (trisetArea > 0.0)
        {
            const double ratio = CalculateAreaOfConvexHull(mHull) / trisetArea;
            if (ratio > 1.0 + kAreaRatioTolerance)
                status |= kTrisetsLeaveGaps;
            else if (ratio < 1.0 - kAreaRatioTolerance)
                status |= kTrisetsOverlap;
        }
    }
    mStatusStale = false;
    mStatus = status;
    return status;
}

} // namespace zentcommon
