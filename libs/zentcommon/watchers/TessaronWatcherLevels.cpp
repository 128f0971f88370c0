// The triset gain solver of the map watcher: where a source lies on the map and how loud each output plays it.

#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"
#include "zentcommon/watchers/TessaronWatcher.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zentcommon
{

namespace
{

/// The tolerance, in map units and in thousandths, within which a position still lies in a triset.
constexpr double kTolerance = 0.001;
/// A weight below this (and above 0) is moved to the other vertices.
constexpr float kSmallWeight = 0.001f;
/// What each of two large weights gets from a small one, whatever its size.
constexpr float kSmallWeightShare = 0.0005f;
constexpr float kFullWeight = 1000.0f;
/// At or below this attenuation a node is silent.
constexpr float kSilentAttenuationDecibels = -90.0f;

bool AllEqual(double a, double b, double c)
{
    return a == b && b == c;
}

/// Twice the signed area of the triangle a, b, c; 0 when the three lie on one vertical or horizontal line.
double Area(const Point& a, const Point& b, const Point& c)
{
    if (AllEqual(a.x, b.x, c.x) || AllEqual(a.y, b.y, c.y))
        return 0.0;
    return double{a.x} * (double{b.y} - c.y) + double{b.x} * (double{c.y} - a.y) + double{c.x} * (double{a.y} - b.y);
}

/// Hands a weight that is above 0 but below a thousandth to the other weights that are not small.
void MoveSmallWeight(float& small, float& other1, float& other2)
{
    if (!(small > 0.0f && small < kSmallWeight))
        return;
    const bool large1 = other1 >= kSmallWeight;
    const bool large2 = other2 >= kSmallWeight;
    if (large1 && large2)
    {
        other1 += kSmallWeightShare;
        other2 += kSmallWeightShare;
        small = 0.0f;
    }
    else if (large1 || large2)
    {
        (large1 ? other1 : other2) += small;
        small = 0.0f;
    }
}

/// The weights raised to `power` and scaled back to a thousand. A weight slightly below 0, as on an edge, counts as
/// 0, since a fractional power of it has no value; when the shaped weights are not finite the linear ones stay.
void ShapeWeights(std::array<float, 3>& weights, float power)
{
    std::array<float, 3> shaped{};
    float sum = 0.0f;
    for (size_t i = 0; i < 3; ++i)
    {
        const double share = std::max(weights[i], 0.0f) / kFullWeight;
        shaped[i] = static_cast<float>(std::pow(share, double{power}));
        sum += shaped[i];
    }
    const float scale = kFullWeight / sum;
    for (float& weight : shaped)
    {
        weight *= scale;
        if (!std::isfinite(weight))
            return;
    }
    weights = shaped;
}

float AttenuationFactor(float decibels)
{
    if (decibels <= kSilentAttenuationDecibels)
        return 0.0f;
    // Tenths, not twentieths: the processor's own law, which these levels stand in for.
    return static_cast<float>(std::pow(10.0, double{decibels} / 10.0));
}

/// The linear level of a power sum; 0 for anything that is not a finite positive sum.
float LevelOfPower(float power)
{
    if (!(power > 0.0f) || !std::isfinite(power))
        return 0.0f;
    const float level = std::sqrt(power);
    return std::isfinite(level) ? level : 0.0f;
}

} // namespace

bool TessaronWatcher::ComputeBarycentricWeights(const CoreTriset& triset, Point position,
                                                std::array<float, 3>* weights) const
{
    std::array<Point, 3> v;
    for (size_t i = 0; i < 3; ++i)
    {
        const CoreSpaceNode* node = FindNode(triset.nodes[i]);
        if (!node)
            return false;
        v[i] = node->pos;
    }
    if (AllEqual(v[0].x, v[1].x, v[2].x) || AllEqual(v[0].y, v[1].y, v[2].y))
        return false;

    // In double: in single precision a position on the edge between two small trisets can lie in neither.
    const double d = double{v[0].x} * (double{v[1].y} - v[2].y) + double{v[1].x} * (double{v[2].y} - v[0].y) +
                     double{v[2].x} * (double{v[0].y} - v[1].y);
    if (d == 0.0)
        return false;
    const double minX = std::min({double{v[0].x}, double{v[1].x}, double{v[2].x}});
    const double maxX = std::max({double{v[0].x}, double{v[1].x}, double{v[2].x}});
    const double minY = std::min({double{v[0].y}, double{v[1].y}, double{v[2].y}});
    const double maxY = std::max({double{v[0].y}, double{v[1].y}, double{v[2].y}});
    if (position.x < minX - kTolerance || position.x > maxX + kTolerance || position.y < minY - kTolerance ||
        position.y > maxY + kTolerance)
        return false;

    const double scale = kFullWeight / d;
    const double t = Area(position, v[1], v[2]) * scale;
    const double u = Area(v[0], position, v[2]) * scale;
    const double w = kFullWeight - (u + t);
    // Every test is a comparison, which NaN passes: weights that are not finite mean that the position is not here.
    if (!std::isfinite(t) || !std::isfinite(u) || !std::isfinite(w) || t < -kTolerance || u < -kTolerance ||
        w < -kTolerance)
        return false;
    if (!weights)
        return true;

    std::array<float, 3>& out = *weights;
    out = {static_cast<float>(t), static_cast<float>(u), static_cast<float>(w)};
    MoveSmallWeight(out[0], out[1], out[2]);
    MoveSmallWeight(out[1], out[0], out[2]);
    MoveSmallWeight(out[2], out[0], out[1]);
    if (mSettings.baryPower != 1.0f)
        ShapeWeights(out, mSettings.baryPower);
    return true;
}

const TessaronWatcher::TrisetHit* TessaronWatcher::FindTriset(Point position, int16_t rowKey, int32_t hint)
{
    ApplyPendingChanges();
    if (const TrisetHit* cached = mTrisetCache.GetValue(rowKey);
        cached && cached->x == position.x && cached->y == position.y)
        return cached;

    TrisetHit hit;
    hit.x = position.x;
    hit.y = position.y;
    const auto store = [&](const CoreTriset* triset, int32_t number) -> const TrisetHit*
    {
        hit.triset = number;
        hit.name = triset ? triset->name : String("none");
        const auto* entry = mTrisetCache.Put(rowKey, hit);
        if (!entry)
            OSTRUM_WARN_OUT_OF_MEMORY();
        return entry ? &entry->GetValue() : nullptr;
    };

    // On a shared edge the position stays in the triset that it was in.
    if (const Ref<CoreTriset>* triset = mTrisets.GetValue(hint);
        triset && ComputeBarycentricWeights(**triset, position, &hit.weights))
    {
        return store(triset->GetItemPointer(), hint);
    }
    for (auto it = mTrisets.GetIterator(); it.HasData(); it.Advance())
    {
        if (!ComputeBarycentricWeights(*it.GetValue(), position, &hit.weights))
            continue;
        if (const TrisetHit* stored = store(it.GetValue().GetItemPointer(), it.GetKey()))
            return stored;
    }
    hit.weights = {-1.0f, -1.0f, -1.0f};
    return store(nullptr, -1);
}

float TessaronWatcher::GetOutputLevel(Point position, float spread, int16_t category, int16_t rowKey, int16_t output,
                                      int32_t& triset)
{
    const PanningResult* result = mResultCache.GetValue(rowKey);
    if (!result || result->x != position.x || result->y != position.y || result->spread != spread)
    {
        // Finding the triset may tell the holders of changes, and they may query this watcher again: nothing found
        // in the caches before it is used after it.
        PanningResult fresh;
        fresh.x = position.x;
        fresh.y = position.y;
        fresh.spread = spread;
        const TrisetHit* hit = FindTriset(position, rowKey, triset);
        if (hit)
        {
            fresh.triset = hit->triset;
            fresh.weights = hit->weights;
        }
        auto* entry = mResultCache.Put(rowKey, std::move(fresh));
        if (!entry)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            triset = -1;
            return 0.0f;
        }
        if (hit)
            ComputeNodeGains(entry->GetValue());
        result = &entry->GetValue();
    }
    triset = result->triset;
    const Hashtable<int16_t, float>& gains =
        category == CoreSpaceNode::kAuxCategory ? result->auxGains : result->outputGains;
    return gains.ValueOrDefault(output);
}

void TessaronWatcher::AddNodeGain(int32_t node, float gain)
{
    if (float* stored = mNodeGains.FindOrInsert(node))
        *stored += gain;
    else
        OSTRUM_WARN_OUT_OF_MEMORY();
}

void TessaronWatcher::ComputeNodeGains(PanningResult& result)
{
    ++mNumSolutions;
    result.auxGains.Clear();
    result.outputGains.Clear();
    const Ref<CoreTriset>* found = result.triset >= 0 ? mTrisets.GetValue(result.triset) : nullptr;
    const CoreTriset* triset = found ? found->GetItemPointer() : nullptr;
    if (!triset && !mSettings.distanceBasedSpread)
        return;

    mNodeGains.Clear();
    if (mOutputNodeCount > 0 && result.spread > 0.0f)
    {
        if (mSettings.distanceBasedSpread)
        {
            ComputeDistanceBasedGains(result);
        }
        else
        {
            // Shared by the nodes with an output, although the count includes those without one.
            const float share = result.spread * kFullWeight / static_cast<float>(mOutputNodeCount);
            for (auto it = mNodes.GetIterator(); it.HasData(); it.Advance())
            {
                if (it.GetValue()->type == kOutputNode && it.GetValue()->output >= 0)
                    AddNodeGain(it.GetKey(), share);
            }
        }
    }
    if (triset)
        AddTrisetShare(*triset, result);
    AddDerivedShares();
    SumOutputGains(result);
    mNodeGains.Clear();
}

void TessaronWatcher::AddTrisetShare(const CoreTriset& triset, const PanningResult& result)
{
    float remaining = kFullWeight;
    int sounding = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        if (const CoreSpaceNode* node = FindNode(triset.nodes[i]))
        {
            if (node->type == kSilentNode)
                remaining -= result.weights[i];
            else
                ++sounding;
        }
    }
    if (sounding > 0)
    {
        const float scale = (1.0f - result.spread) * (sounding == 3 ? 1.0f : remaining * 0.001f);
        for (size_t i = 0; i < 3; ++i)
        {
            const int32_t number = triset.nodes[i];
            const CoreSpaceNode* node = FindNode(number);
            if (!node)
                continue;
            const float gain = result.weights[i] * scale;
            if (node->type == kOutputNode)
            {
                AddNodeGain(number, gain);
                continue;
            }
            const NodeLinks* links = node->type == kDistributingNode ? mDistributingLinks.GetValue(number) : nullptr;
            if (!links || !(links->totalWeight > 0.0f))
                continue;
            for (uint32_t k = links->linkNumbers.GetNumItems(); k-- > 0;)
            {
                const CoreSpaceLink* link = FindLink(number, links->linkNumbers[k]);
                const CoreSpaceNode* target = link ? FindNode(link->targetSpeaker) : nullptr;
                if (target && target->IsSpeakerNode())
                    AddNodeGain(link->targetSpeaker, gain / links->totalWeight * link->weight);
            }
        }
    }
}

void TessaronWatcher::AddDerivedShares()
{
    // One pass: a derived node that links to one listed later does not see that one's gain, so cycles end.
    for (auto it = mDerivedLinks.GetIterator(); it.HasData(); it.Advance())
    {
        const int32_t owner = it.GetKey();
        const Queue<int32_t>& numbers = it.GetValue().linkNumbers;
        for (uint32_t k = numbers.GetNumItems(); k-- > 0;)
        {
            const CoreSpaceLink* link = FindLink(owner, numbers[k]);
            if (!link)
                continue;
            const float* targetGain = mNodeGains.GetValue(link->targetSpeaker);
            if (!targetGain)
                continue;
            const float gain = link->weight * *targetGain; // read before the table may grow
            AddNodeGain(owner, gain);
        }
    }
}

void TessaronWatcher::SumOutputGains(PanningResult& result)
{
    for (auto it = mNodeGains.GetIterator(); it.HasData(); it.Advance())
    {
        const CoreSpaceNode* node = FindNode(it.GetKey());
        if (!node || !node->IsSpeakerNode() || node->output < 0)
            continue;
        Hashtable<int16_t, float>& gains =
            node->ocat == CoreSpaceNode::kAuxCategory ? result.auxGains : result.outputGains;
        if (float* sum = gains.FindOrInsert(node->output))
            *sum += it.GetValue() / kFullWeight * AttenuationFactor(node->attenuation);
        else
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    for (Hashtable<int16_t, float>* gains : {&result.auxGains, &result.outputGains})
    {
        for (auto it = gains->GetIterator(); it.HasData(); it.Advance())
            it.GetValue() = LevelOfPower(it.GetValue());
    }
}

void TessaronWatcher::ComputeDistanceBasedGains(const PanningResult& result)
{
    const Point position{result.x, result.y};
    Point reference = position;
    double distanceSquared = 0.0;
    if (!IsInsideHull(position))
    {
        // The nearest point of the hull; the first edge wins a tie.
        reference = Point{0.0f, 0.0f};
        distanceSquared = FLT_MAX;
        const uint32_t count = mHull.GetNumItems();
        for (uint32_t i = 0; i < count; ++i)
        {
            const Point nearest = ClosestPointOnHullEdge(mHull[i], mHull[(i + 1) % count], position);
            const double dx = double{nearest.x} - position.x;
            const double dy = double{nearest.y} - position.y;
            const double candidate = dx * dx + dy * dy;
            if (candidate < distanceSquared)
            {
                distanceSquared = candidate;
                reference = nearest;
            }
        }
    }
    float spread = result.spread;
    if (distanceSquared > 0.0)
        spread = static_cast<float>(spread / std::pow(distanceSquared, 0.25));

    mDistanceScratch.Clear();
    double inverseSum = 0.0;
    for (auto it = mNodes.GetIterator(); it.HasData(); it.Advance())
    {
        const CoreSpaceNode& node = *it.GetValue();
        if (node.type != kOutputNode || node.output < 0)
            continue;
        const double dx = double{node.pos.x} - reference.x;
        const double dy = double{node.pos.y} - reference.y;
        const double t = dx * dx + dy * dy + 1.0;
        inverseSum += 1.0 / t;
        if (!mDistanceScratch.Put(it.GetKey(), static_cast<float>(std::sqrt(t))))
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    if (!(inverseSum > 0.0))
        return;

    // Gains whose squares add up to 1, nearer nodes louder.
    const double root = std::sqrt(inverseSum);
    double total = 0.0;
    for (auto it = mDistanceScratch.GetIterator(); it.HasData(); it.Advance())
        total += 1.0 / (it.GetValue() * root);
    if (!(total > 0.0))
        return;
    const double share = spread * kFullWeight / total;
    for (auto it = mDistanceScratch.GetIterator(); it.HasData(); it.Advance())
        AddNodeGain(it.GetKey(), static_cast<float>(share / (it.GetValue() * root)));
}

} // namespace zentcommon
