/*
 * Compares the watcher's convex hull with one found by brute force over seeded random points, then
 * checks on small hand-made maps which nodes the hull takes in, how points are tested against it,
 * and which status bits a map earns. The tests feed entries into a LoadedMap and end the batch
 * before they ask; the hull also has to be built by BuildConvexHull first.
 */
#include "MapFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace zentcommon
{
namespace
{

using ::testing::ElementsAre;
using testing::kAux;
using testing::LoadedMap;
using testing::MapFeed;

using Coordinates = std::pair<float, float>;

// Twice the signed area of a, b, p: positive when p is left of the line from a to b, 0 when it is
// on it. For (0,0), (1,0), (0,1) it is 1.
double Cross(Coordinates a, Coordinates b, Coordinates p)
{
    return (double{b.first} - a.first) * (double{p.second} - a.second) -
           (double{b.second} - a.second) * (double{p.first} - a.first);
}

/// Whether p lies in the closed triangle a, b, c, which may be a segment.
bool InClosedTriangle(Coordinates p, Coordinates a, Coordinates b, Coordinates c)
{
    const double area = Cross(a, b, c);
    // The sign of the area tells which way round the corners run, so either order works. Equality
    // makes points on an edge count as covered.
    if (area != 0)
    {
        const double s1 = Cross(a, b, p), s2 = Cross(b, c, p), s3 = Cross(c, a, p);
        return area > 0 ? (s1 >= 0 && s2 >= 0 && s3 >= 0) : (s1 <= 0 && s2 <= 0 && s3 <= 0);
    }
    // Degenerate: p on a segment between two of them.
    for (const auto& [q, r] : {std::pair{a, b}, std::pair{b, c}, std::pair{a, c}})
    {
        // When q and r are the same point, Cross is 0 for any p and the range checks alone decide;
        // they then hold only for p == q.
        if (Cross(q, r, p) == 0 && std::min(q.first, r.first) <= p.first && p.first <= std::max(q.first, r.first) &&
            std::min(q.second, r.second) <= p.second && p.second <= std::max(q.second, r.second))
            return true;
    }
    return false;
}

/// The corners of the hull, by testing every point against every triangle of the others.
std::set<Coordinates> BruteForceCorners(const std::vector<Coordinates>& points)
{
    // Duplicates are dropped first; otherwise a doubled corner would be covered by its twin and
    // vanish.
    const std::set<Coordinates> distinct(points.begin(), points.end());
    std::set<Coordinates> corners;
    for (const Coordinates& p : distinct)
    {
        std::vector<Coordinates> others;
        for (const Coordinates& q : distinct)
        {
            if (q != p)
                others.push_back(q);
        }
        bool covered = false;
        // j starts at i and k at j, so segments and single points count as triangles too. Of
        // (0,0), (1,1), (2,2) the middle point has just two others, and only the segment between
        // them covers it.
        for (size_t i = 0; i < others.size() && !covered; ++i)
            for (size_t j = i; j < others.size() && !covered; ++j)
                for (size_t k = j; k < others.size() && !covered; ++k)
                    covered = InClosedTriangle(p, others[i], others[j], others[k]);
        if (!covered)
            corners.insert(p);
    }
    return corners;
}

std::vector<Coordinates> HullCoordinates(const TessaronWatcher& watcher, const std::vector<Coordinates>& byNode)
{
    std::vector<Coordinates> hull;
    for (const int32_t node : watcher.GetHull())
        hull.push_back(byNode[static_cast<size_t>(node)]);
    return hull;
}

TEST(MapHull, EqualsABruteForceHullOfRandomAndCollinearPoints)
{
    std::mt19937 random(2912);
    for (int round = 0; round < 400; ++round)
    {
        SCOPED_TRACE(round);
        // 4 to 12 points, because a map of three nodes or fewer keeps them all, as a later test
        // checks.
        const size_t count = 4 + random() % 9;
        std::vector<Coordinates> points;
        const int kind = round % 3;
        for (size_t i = 0; i < count; ++i)
        {
            // Few grid places, so that duplicates and points on edges are common; every third set on one line.
            const auto a = static_cast<float>(static_cast<int>(random() % 7) - 3);
            const auto b = static_cast<float>(static_cast<int>(random() % 7) - 3);
            // Halves, quarters and the line y = x / 2 + 1 are exact in float, so Cross can be
            // compared with 0 without a tolerance.
            points.push_back(kind == 2 ? Coordinates{a, 0.5f * a + 1} : Coordinates{a * 0.5f, b * 0.25f});
        }

        LoadedMap map;
        for (size_t i = 0; i < count; ++i)
            map.feed.Node(static_cast<int32_t>(i), {.x = points[i].first, .y = points[i].second});
        map.feed.EndBatch();
        ASSERT_TRUE(map.watcher.BuildConvexHull().IsSuccess());
        const std::vector<Coordinates> hull = HullCoordinates(map.watcher, points);

        const std::set<Coordinates> expected = BruteForceCorners(points);
        EXPECT_EQ(std::set<Coordinates>(hull.begin(), hull.end()), expected);
        ASSERT_EQ(hull.size(), expected.size()) << "a corner twice";
        // Counter-clockwise from the lowest x, then lowest y; each corner turns left.
        EXPECT_EQ(hull.front(), *expected.begin());
        // Points on one line leave two corners or one, which have no turns to check. The strict
        // comparison below also rules out a corner on the line between its neighbours.
        if (hull.size() >= 3)
        {
            for (size_t i = 0; i < hull.size(); ++i)
                EXPECT_GT(Cross(hull[i], hull[(i + 1) % hull.size()], hull[(i + 2) % hull.size()]), 0.0);
        }
    }
}

TEST(MapHull, LeavesOutDerivedNodesAndNodesOnlyBehindADistributor)
{
    LoadedMap map;
    const MapFeed& feed = map.feed;
    // A square with a centre node; three more far out: one derived, one behind a distributor, one behind a
    // distributor but also in a triset.
    feed.Node(0, {.x = 0, .y = 0});
    feed.Node(1, {.x = 2, .y = 0});
    feed.Node(2, {.x = 2, .y = 2});
    feed.Node(3, {.x = 0, .y = 2});
    feed.Node(4, {.x = 1, .y = 1, .type = TessaronWatcher::kDistributingNode});
    feed.Node(5, {.x = 9, .y = 9, .type = TessaronWatcher::kDerivedNode});
    feed.Node(6, {.x = -9, .y = 1});
    feed.Node(7, {.x = 1, .y = -9});
    feed.Link(4, 0, 6);
    feed.Link(4, 1, 7);
    // This triset brings node 7 back in; node 6, which only the distributor's link reaches, stays
    // out.
    feed.Triset(0, 0, 1, 7);
    feed.EndBatch();
    ASSERT_TRUE(map.watcher.BuildConvexHull().IsSuccess());
    // Nodes 0 and 3 share the lowest x and 0 has the lower y, so the hull starts there and goes on
    // to node 7 at (1, -9).
    EXPECT_THAT(std::vector<int32_t>(map.watcher.GetHull().begin(), map.watcher.GetHull().end()),
                ElementsAre(0, 7, 1, 2, 3));

    EXPECT_TRUE(map.watcher.IsInsideHull(Point{1, 1}));
    EXPECT_TRUE(map.watcher.IsInsideHull(Point{1, 2}));  // on an edge
    EXPECT_FALSE(map.watcher.IsInsideHull(Point{3, 2})); // on an edge's extension
    EXPECT_FALSE(map.watcher.IsInsideHull(Point{1, 2.001f}));
    // Ordered comparisons with NaN are false, so a check that only looks for a reason to reject
    // would let this point in.
    EXPECT_FALSE(map.watcher.IsInsideHull(Point{std::numeric_limits<float>::quiet_NaN(), 1}));

    // The arguments are node numbers, not places in the hull: the edge runs from (2,2) to (0,2).
    // The point (5,7) projects to (5,2), beyond the edge, so its end (2,2) is nearest.
    const Point nearest = map.watcher.ClosestPointOnHullEdge(2, 3, Point{5, 7});
    EXPECT_EQ(nearest, (Point{2, 2}));
    EXPECT_EQ(map.watcher.ClosestPointOnHullEdge(2, 3, Point{1, 7}), (Point{1, 2}));
    EXPECT_EQ(map.watcher.ClosestPointOnHullEdge(2, 44, Point{1, 7}), (Point{FLT_MAX, FLT_MAX}));

    // Three nodes or fewer stay as they are, in table order, whatever their places.
    LoadedMap three;
    // These lie on one line, so a true hull would drop node 1 in the middle.
    three.feed.Node(5, {.x = 0, .y = 0});
    three.feed.Node(1, {.x = 1, .y = 1});
    three.feed.Node(3, {.x = 2, .y = 2});
    three.feed.EndBatch();
    ASSERT_TRUE(three.watcher.BuildConvexHull().IsSuccess());
    EXPECT_THAT(std::vector<int32_t>(three.watcher.GetHull().begin(), three.watcher.GetHull().end()),
                ElementsAre(5, 1, 3));
}

/// Output nodes 0 to 3 at the corners of the unit square, split into two trisets.
void Square(const MapFeed& feed)
{
    feed.Node(0, {.x = 0, .y = 0, .output = 0});
    feed.Node(1, {.x = 1, .y = 0, .output = 1});
    feed.Node(2, {.x = 1, .y = 1, .output = 2});
    feed.Node(3, {.x = 0, .y = 1, .output = 3});
    // Both trisets use the diagonal from 0 to 2, so together they cover the square once and
    // without a gap.
    feed.Triset(0, 0, 1, 2);
    feed.Triset(1, 0, 2, 3);
}

TEST(MapStatus, EachBitComesFromASmallMap)
{
    using W = TessaronWatcher;
    // The cases after the first start from Square and change it within the same batch, where a
    // later entry for a path replaces the earlier one.
    const struct
    {
        const char* name;
        std::function<void(const MapFeed&)> build;
        uint32_t status;
    } cases[] = {
        {"empty", [](const MapFeed&) {}, W::kNoOutputNodeWithOutput | W::kNoTrisets},
        {"square", &Square, 0},
        {"gap",
         [](const MapFeed& feed)
         {
             Square(feed);
             feed.RemoveTriset(1);
         },
         W::kTrisetsLeaveGaps},
        {"overlap",
         [](const MapFeed& feed)
         {
             Square(feed);
             // The triangle 1, 2, 3 covers the half with x + y >= 1 and so overlaps both trisets.
             feed.Triset(2, 1, 2, 3);
         },
         W::kTrisetsOverlap},
        {"no outputs",
         [](const MapFeed& feed)
         {
             Square(feed);
             for (int32_t n = 0; n < 4; ++n)
                 feed.Node(n, {.x = float(n == 1 || n == 2), .y = float(n >= 2)});
         },
         W::kNoOutputNodeWithOutput | W::kOutputNodeWithoutOutput},
        {"one without output",
         [](const MapFeed& feed)
         {
             Square(feed);
             feed.Node(3, {.x = 0, .y = 1});
         },
         W::kOutputNodeWithoutOutput},
        {"aux",
         [](const MapFeed& feed)
         {
             Square(feed);
             feed.Node(3, {.x = 0, .y = 1, .output = 3, .category = kAux});
         },
         W::kOutputNodeWithoutOutput},
        {"derived without links",
         [](const MapFeed& feed)
         {
             Square(feed);
             feed.Node(4, {.x = 0.5f, .y = 0.5f, .type = W::kDerivedNode, .output = 4});
         },
         W::kDerivedNodeWithoutLinks},
        {"derived with a link",
         [](const MapFeed& feed)
         {
             Square(feed);
             feed.Node(4, {.x = 0.5f, .y = 0.5f, .type = W::kDerivedNode, .output = 4});
             feed.Link(4, 0, 1);
         },
         0},
        {"shared output",
         [](const MapFeed& feed)
         {
             Square(feed);
             feed.Node(3, {.x = 0, .y = 1, .output = 2});
         },
         W::kOutputUsedTwice},
        {"aux sharing an output",
         [](const MapFeed& feed)
         {
             Square(feed);
             // An aux output does not count as the node having an output, yet its number still
             // clashes with node 2's, so both bits are set.
             feed.Node(3, {.x = 0, .y = 1, .output = 2, .category = kAux});
         },
         W::kOutputNodeWithoutOutput | W::kOutputUsedTwice},
    };
    for (const auto& c : cases)
    {
        LoadedMap map;
        c.build(map.feed);
        map.feed.EndBatch();
        EXPECT_EQ(map.watcher.GetMapStatus(), c.status) << c.name;
    }
}

} // namespace
} // namespace zentcommon
