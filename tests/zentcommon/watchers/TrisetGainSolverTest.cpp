#include "MapFixture.h"
#include "ostrum/files/ScratchFolder.h"
#include "zentcommon/settings/CoreSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace zentcommon
{
namespace
{

using testing::kAux;
using testing::kOutput;
using testing::LoadedMap;
using testing::NodeFields;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// A jittered grid of output nodes, each cell split into two trisets along a random diagonal; node numbers, outputs,
/// triset numbers, the order of the entries and of each triset's vertices are shuffled.
struct RandomGridMap
{
    struct Triangle
    {
        std::array<size_t, 3> corners;
    };

    explicit RandomGridMap(std::mt19937& random)
    {
        std::uniform_int_distribution<int> size(2, 5);
        std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
        const int columns = size(random);
        const int rows = size(random);
        // Small cells too, where single precision would lose a position on an edge.
        const float scale = std::uniform_int_distribution<int>(0, 1)(random) ? 0.003f : 1.7f;
        const float offset = std::uniform_real_distribution<float>(-50.0f, 50.0f)(random);
        for (int j = 0; j <= rows; ++j)
        {
            for (int i = 0; i <= columns; ++i)
                points.push_back(Point{offset + scale * (static_cast<float>(i) + jitter(random)),
                                       -offset + scale * (static_cast<float>(j) + jitter(random))});
        }
        const auto at = [columns](int i, int j) { return static_cast<size_t>(j * (columns + 1) + i); };
        for (int j = 0; j < rows; ++j)
        {
            for (int i = 0; i < columns; ++i)
            {
                const size_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                if (random() % 2)
                {
                    triangles.push_back({{a, b, c}});
                    triangles.push_back({{a, c, d}});
                }
                else
                {
                    triangles.push_back({{a, b, d}});
                    triangles.push_back({{b, c, d}});
                }
            }
        }
        for (Triangle& triangle : triangles)
            std::shuffle(triangle.corners.begin(), triangle.corners.end(), random);
        numbers.resize(points.size());
        std::iota(numbers.begin(), numbers.end(), 100);
        std::shuffle(numbers.begin(), numbers.end(), random);
        outputs.resize(points.size());
        std::iota(outputs.begin(), outputs.end(), int16_t{0});
        std::shuffle(outputs.begin(), outputs.end(), random);
        trisetOrder.resize(triangles.size());
        std::iota(trisetOrder.begin(), trisetOrder.end(), size_t{0});
        std::shuffle(trisetOrder.begin(), trisetOrder.end(), random);
    }

    void FeedTo(const testing::MapFeed& feed) const
    {
        for (const size_t t : trisetOrder)
        {
            const auto& c = triangles[t].corners;
            feed.Triset(static_cast<int32_t>(t) * 3 + 1, numbers[c[0]], numbers[c[1]], numbers[c[2]]);
        }
        for (size_t i = 0; i < points.size(); ++i)
            feed.Node(numbers[i], NodeFields{.x = points[i].x, .y = points[i].y, .output = outputs[i]});
        feed.EndBatch();
    }

    /// The point with barycentric coordinates (a, b, 1 - a - b) in triangle t, computed in float as a source would.
    Point PointIn(size_t t, float a, float b) const
    {
        const auto& c = triangles[t].corners;
        const Point& p = points[c[0]];
        const Point& q = points[c[1]];
        const Point& r = points[c[2]];
        const float rest = 1.0f - a - b;
        return Point{a * p.x + b * q.x + rest * r.x, a * p.y + b * q.y + rest * r.y};
    }

    /// The edges that two triangles share, with the two triangles.
    std::vector<std::array<size_t, 4>> SharedEdges() const
    {
        std::map<std::pair<size_t, size_t>, std::vector<size_t>> owners;
        for (size_t t = 0; t < triangles.size(); ++t)
        {
            const auto& c = triangles[t].corners;
            for (size_t k = 0; k < 3; ++k)
                owners[std::minmax(c[k], c[(k + 1) % 3])].push_back(t);
        }
        std::vector<std::array<size_t, 4>> shared;
        for (const auto& [edge, ts] : owners)
        {
            if (ts.size() == 2)
                shared.push_back({edge.first, edge.second, ts[0], ts[1]});
        }
        return shared;
    }

    std::vector<Point> points;
    std::vector<Triangle> triangles;
    std::vector<int32_t> numbers;
    std::vector<int16_t> outputs;
    std::vector<size_t> trisetOrder;
};

double PowerSum(LoadedMap& map, const RandomGridMap& grid, Point p, float spread, int16_t row = 0)
{
    double sum = 0.0;
    for (size_t i = 0; i < grid.points.size(); ++i)
    {
        const float level = map.Level(p.x, p.y, spread, grid.outputs[i], kOutput, row);
        sum += double{level} * level;
    }
    return sum;
}

TEST(TrisetGainSolver, ThePowerOfAllOutputsAddsUpToOneAnywhereOnRandomTriangulatedMaps)
{
    std::mt19937 random(1229);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 24; ++round)
    {
        const RandomGridMap grid(random);
        for (const bool distanceBased : {false, true})
        {
            // Shaped weights too: a weight just below 0 on an edge, raised to a fractional power, must not go silent.
            for (const float power : {1.0f, 0.5f, 2.0f, 0.0f})
            {
                SCOPED_TRACE(::testing::Message()
                             << "round " << round << " dbap " << distanceBased << " power " << power);
                LoadedMap map({.distanceBasedSpread = distanceBased, .baryPower = power});
                grid.FeedTo(map.feed);

                for (int sample = 0; sample < 20; ++sample)
                {
                    const float a = unit(random);
                    const float b = unit(random) * (1.0f - a);
                    const Point p = grid.PointIn(random() % grid.triangles.size(), a, b);
                    const float spread = sample % 4 == 0 ? 0.0f : (sample % 4 == 1 ? 1.0f : unit(random));
                    ASSERT_NEAR(PowerSum(map, grid, p, spread), 1.0, 1e-4) << p.x << ", " << p.y << " s " << spread;
                }

                // A vertex alone, at spread 0, unless a power of 0 shares alike.
                for (size_t i = 0; i < grid.points.size() && power != 0.0f; ++i)
                {
                    ASSERT_NEAR(map.Level(grid.points[i].x, grid.points[i].y, 0.0f, grid.outputs[i]), 1.0f, 1e-5);
                }

                // Along each shared edge and across it, from one triset's middle into the other's.
                for (const auto& [from, to, first, second] : grid.SharedEdges())
                {
                    const Point& p = grid.points[from];
                    const Point& q = grid.points[to];
                    const Point c1 = grid.PointIn(first, 1.0f / 3, 1.0f / 3);
                    const Point c2 = grid.PointIn(second, 1.0f / 3, 1.0f / 3);
                    for (int step = 0; step <= 8; ++step)
                    {
                        const float f = static_cast<float>(step) / 8.0f;
                        const Point along{p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)};
                        const Point across{c1.x + f * (c2.x - c1.x), c1.y + f * (c2.y - c1.y)};
                        ASSERT_NEAR(PowerSum(map, grid, along, 0.0f, 1), 1.0, 1e-4) << along.x << ", " << along.y;
                        ASSERT_NEAR(PowerSum(map, grid, across, 0.25f, 2), 1.0, 1e-4) << across.x << ", " << across.y;
                    }
                }
            }
        }
    }
}

/// Triset 0 of nodes 1 (output 0), 2 (distributing to nodes 5 and 6, weights 1 and 3) and 3 (silent), the right
/// triangle (0, 0), (1, 0), (0, 1). Node 5 feeds output 1 at -3 dB, node 6 Aux 1, derived node 7 output 2 from half of
/// node 5 (and from itself), node 8 output 3 at -90 dB, and derived nodes 10 (output 4, from node 11) and 11 (output 5,
/// from node 1): four output nodes share a spread.
void BuildHandMap(LoadedMap& map)
{
    const testing::MapFeed& feed = map.feed;
    feed.Link(2, 0, 5, 1.0f);
    feed.Link(2, 1, 6, 3.0f);
    feed.Link(7, 0, 5, 0.5f);
    feed.Link(7, 1, 7, 1.0f);   // walked last to first: node 7 has no gain yet when its own link comes
    feed.Link(10, 0, 11, 1.0f); // one pass: node 11 comes later in the derived lists, so node 10 hears nothing
    feed.Link(11, 0, 1, 1.0f);
    feed.Node(1, {.x = 0, .y = 0, .output = 0});
    feed.Node(2, {.x = 1, .y = 0, .type = TessaronWatcher::kDistributingNode});
    feed.Node(3, {.x = 0, .y = 1, .type = TessaronWatcher::kSilentNode});
    feed.Node(5, {.x = 3, .y = 3, .output = 1, .attenuation = -3.0f});
    feed.Node(6, {.x = 3, .y = 4, .output = 1, .category = kAux});
    feed.Node(7, {.x = 4, .y = 4, .type = TessaronWatcher::kDerivedNode, .output = 2});
    feed.Node(8, {.x = 5, .y = 5, .output = 3, .attenuation = -90.0f});
    feed.Node(10, {.x = 6, .y = 6, .type = TessaronWatcher::kDerivedNode, .output = 4});
    feed.Node(11, {.x = 6, .y = 7, .type = TessaronWatcher::kDerivedNode, .output = 5});
    feed.Triset(0, 1, 2, 3, "front");
    feed.EndBatch();
}

TEST(TrisetGainSolver, AgreesWithAHandComputedMapOfEveryNodeType)
{
    LoadedMap map;
    BuildHandMap(map);
    const float minus3dB = std::pow(10.0f, -0.3f); // attenuation counts in tenths

    // At (0.25, 0.25) the weights are 500, 250 and 250; the silent node's 250 is dropped and the rest scaled by 0.75.
    // Node 1 gets 375, node 2 passes 187.5 on: a quarter to node 5 and three quarters to node 6.
    struct Expected
    {
        float spread;
        int16_t output;
        int16_t category;
        float level;
    };
    const Expected cases[] = {
        {0.0f, 0, kOutput, std::sqrt(0.375f)},
        {0.0f, 1, kOutput, std::sqrt(0.046875f * minus3dB)},
        {0.0f, 1, kAux, std::sqrt(0.140625f)},
        {0.0f, 2, kOutput, std::sqrt(0.0234375f)},
        {0.0f, 3, kOutput, 0.0f},
        {0.0f, 0, kAux, 0.0f},
        {0.0f, 9, kOutput, 0.0f},
        {0.0f, 4, kOutput, 0.0f},
        {0.0f, 5, kOutput, std::sqrt(0.375f)},
        // Spread 0.2: 50 to each of the four output nodes, and 0.8 of the triset's share.
        {0.2f, 0, kOutput, std::sqrt(0.35f)},
        {0.2f, 1, kOutput, std::sqrt(0.0875f * minus3dB)},
        {0.2f, 1, kAux, std::sqrt(0.1625f)},
        {0.2f, 2, kOutput, std::sqrt(0.04375f)},
        {0.2f, 3, kOutput, 0.0f},
    };
    for (const Expected& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "spread " << c.spread << " output " << c.output << " aux " << (c.category == kAux));
        EXPECT_NEAR(map.Level(0.25f, 0.25f, c.spread, c.output, c.category), c.level, 1e-6);
    }
    int32_t triset = -1;
    EXPECT_EQ(map.watcher.FindTriset(Point{0.25f, 0.25f}, 0, triset)->name, "front");

    // Outside every triset the map plays nothing, whatever the spread.
    for (const float spread : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(map.Level(2.0f, 2.0f, spread, 0), 0.0f);

    // An output node without an output takes no spread share but counts among those that divide it: 40 each.
    map.feed.Node(9, {.x = 7, .y = 7});
    map.feed.EndBatch();
    EXPECT_NEAR(map.Level(0.25f, 0.25f, 0.2f, 0), std::sqrt(0.34f), 1e-6);
}

TEST(TrisetGainSolver, SolvesARowOnceForAllItsOutputsUntilItsSourceOrTheMapChanges)
{
    LoadedMap map;
    BuildHandMap(map);
    const auto askAll = [&](float x, float spread, int16_t row)
    {
        for (int16_t output = 0; output < 4; ++output)
        {
            (void)map.Level(x, 0.25f, spread, output, kOutput, row);
            (void)map.Level(x, 0.25f, spread, output, kAux, row);
        }
    };
    askAll(0.25f, 0.0f, 1);
    EXPECT_EQ(map.watcher.GetNumSolutions(), 1u);
    askAll(0.25f, 0.0f, 1);
    askAll(0.25f, 0.0f, 2); // another row solves for itself
    EXPECT_EQ(map.watcher.GetNumSolutions(), 2u);
    askAll(0.3f, 0.0f, 1);
    askAll(0.3f, 0.1f, 1);
    EXPECT_EQ(map.watcher.GetNumSolutions(), 4u);

    // An entry stored but not yet applied changes nothing; applied, it is a new map.
    const float before = map.Level(0.3f, 0.25f, 0.1f, 0, kOutput, 1);
    map.feed.Node(1, {.x = 0, .y = 0, .output = 0, .attenuation = -6.0f});
    EXPECT_EQ(map.Level(0.3f, 0.25f, 0.1f, 0, kOutput, 1), before);
    EXPECT_EQ(map.watcher.GetNumSolutions(), 4u);
    map.feed.EndBatch();
    EXPECT_LT(map.Level(0.3f, 0.25f, 0.1f, 0, kOutput, 1), before);
    EXPECT_EQ(map.watcher.GetNumSolutions(), 5u);
}

TEST(TrisetGainSolver, LocatesPositionsWithinAThousandthAndMovesSmallWeights)
{
    LoadedMap map;
    const testing::MapFeed& feed = map.feed;
    feed.Node(0, {.x = 0, .y = 0, .output = 0});
    feed.Node(1, {.x = 1, .y = 0, .output = 1});
    feed.Node(2, {.x = 0, .y = 1, .output = 2});
    feed.Node(3, {.x = 1, .y = 1, .output = 3});
    feed.Node(4, {.x = 2, .y = 0, .output = 4});
    feed.Node(5, {.x = 3, .y = 3, .output = 5});
    feed.EndBatch();
    const auto weightsOf = [&](std::array<int32_t, 3> nodes, Point p) -> std::array<float, 3>
    {
        CoreTriset triset;
        triset.nodes = nodes;
        std::array<float, 3> weights{};
        return map.watcher.ComputeBarycentricWeights(triset, p, &weights) ? weights : std::array<float, 3>{-9, -9, -9};
    };
    using ::testing::ElementsAre;
    using ::testing::FloatNear;
    EXPECT_THAT(weightsOf({0, 1, 2}, {0.25f, 0.25f}),
                ElementsAre(FloatNear(500, 1e-3), FloatNear(250, 1e-3), FloatNear(250, 1e-3)));
    // Just outside the hypotenuse: the opposite vertex keeps its slightly negative weight.
    EXPECT_THAT(weightsOf({0, 1, 2}, {0.5f, 0.5000005f}),
                ElementsAre(FloatNear(-0.0005f, 2e-4), FloatNear(500, 1e-3), FloatNear(500, 1e-3)));
    EXPECT_THAT(weightsOf({0, 1, 2}, {0.5f, 0.502f}), ElementsAre(-9, -9, -9));
    // A weight of 0.0004 goes, 0.0005 to each of the others.
    EXPECT_THAT(weightsOf({0, 1, 2}, {0.4999996f, 0.5f}),
                ElementsAre(0.0f, FloatNear(500.0001f, 2e-4), FloatNear(500.0005f, 2e-4)));
    // Vertices on one line, vertical or horizontal, or of no area, and a missing vertex hold nothing.
    EXPECT_THAT(weightsOf({0, 2, 2}, {0, 0.5f}), ElementsAre(-9, -9, -9));
    EXPECT_THAT(weightsOf({0, 1, 4}, {1, 0}), ElementsAre(-9, -9, -9));
    EXPECT_THAT(weightsOf({0, 3, 5}, {1, 1}), ElementsAre(-9, -9, -9));
    EXPECT_THAT(weightsOf({0, 1, 9}, {0.1f, 0.1f}), ElementsAre(-9, -9, -9));

    // A power of 0 shares alike; 2 squares and scales back to a thousand.
    map.watcher.SetSolverSettings({.baryPower = 0.0f});
    EXPECT_THAT(weightsOf({0, 1, 2}, {0.25f, 0.25f}),
                ElementsAre(FloatNear(1000.0f / 3, 1e-3), FloatNear(1000.0f / 3, 1e-3), FloatNear(1000.0f / 3, 1e-3)));
    // A fractional power of a weight just below 0 has no value: that weight counts as 0.
    map.watcher.SetSolverSettings({.baryPower = 0.5f});
    EXPECT_THAT(weightsOf({0, 1, 2}, {0.5f, 0.5000005f}),
                ElementsAre(FloatNear(0, 1e-4), FloatNear(500, 1e-3), FloatNear(500, 1e-3)));
    map.watcher.SetSolverSettings({.baryPower = 2.0f});
    EXPECT_THAT(weightsOf({0, 1, 2}, {0.25f, 0.25f}),
                ElementsAre(FloatNear(2000.0f / 3, 1e-3), FloatNear(1000.0f / 6, 1e-3), FloatNear(1000.0f / 6, 1e-3)));
    // So high a power that every shaped weight is 0 in single precision: the weights stay linear.
    map.watcher.SetSolverSettings({.baryPower = 200.0f});
    EXPECT_THAT(weightsOf({0, 1, 2}, {0.25f, 0.25f}),
                ElementsAre(FloatNear(500, 1e-3), FloatNear(250, 1e-3), FloatNear(250, 1e-3)));
}

TEST(TrisetGainSolver, APositionOnASharedEdgeStaysInTheTrisetThatHeldItLast)
{
    LoadedMap map;
    const testing::MapFeed& feed = map.feed;
    feed.Node(0, {.x = 0, .y = 0, .output = 0});
    feed.Node(1, {.x = 1, .y = 0, .output = 1});
    feed.Node(2, {.x = 1, .y = 1, .output = 2});
    feed.Node(3, {.x = 0, .y = 1, .output = 3});
    feed.Triset(7, 0, 1, 2, "lower");
    feed.Triset(4, 0, 2, 3);
    feed.EndBatch();

    int32_t triset = -1;
    EXPECT_EQ(map.watcher.FindTriset(Point{0.5f, 0.5f}, 0, triset)->triset, 7); // the first in table order
    EXPECT_EQ(map.watcher.FindTriset(Point{0.5f, 0.5f}, 1, 4)->triset, 4);
    const float level = map.Level(0.5f, 0.5f, 0.0f, 0, kOutput, 2);
    EXPECT_NEAR(level, std::sqrt(0.5f), 1e-6);

    ProxyTessaronWatcherHolder holder(nullptr, nullptr);
    EXPECT_EQ(holder.GetTrisetName(Point{0.5f, 0.5f}, 0, triset), "none");
}

TEST(TrisetGainSolver, WithDistanceBasedSpreadAPositionOutsideTheMapFadesWithTheRootOfItsDistance)
{
    for (const bool distanceBased : {false, true})
    {
        LoadedMap map({.distanceBasedSpread = distanceBased});
        const testing::MapFeed& feed = map.feed;
        feed.Node(0, {.x = 0, .y = 0, .output = 0});
        feed.Node(1, {.x = 1, .y = 0, .output = 1});
        feed.Node(2, {.x = 0, .y = 1, .output = 2});
        feed.Triset(0, 0, 1, 2);
        feed.EndBatch();
        const auto power = [&](float x, float y, float spread)
        {
            double sum = 0;
            for (int16_t output = 0; output < 3; ++output)
                sum += std::pow(double{map.Level(x, y, spread, output)}, 2);
            return sum;
        };
        // 4 and 16 to the right of the nearest corner, (1, 0).
        EXPECT_NEAR(power(5.0f, 0.0f, 0.5f), distanceBased ? 0.5 / 2 : 0.0, 1e-5);
        EXPECT_NEAR(power(17.0f, 0.0f, 0.5f), distanceBased ? 0.5 / 4 : 0.0, 1e-5);
        // Nearer than 1, the spread grows: a quarter away, it doubles.
        EXPECT_NEAR(power(1.25f, 0.0f, 0.25f), distanceBased ? 0.5 : 0.0, 1e-5);
        EXPECT_EQ(power(5.0f, 0.0f, 0.0f), 0.0);
        if (distanceBased)
        {
            // Nearer nodes louder.
            EXPECT_GT(map.Level(-3.0f, 0.0f, 1.0f, 0), map.Level(-3.0f, 0.0f, 1.0f, 1));
        }
    }
}

TEST(TrisetGainSolver, NaNsMissingNodesAndLinkCyclesGiveFiniteLevels)
{
    const std::vector<std::function<void(const testing::MapFeed&)>> damages = {
        [](const testing::MapFeed&) {},
        [](const testing::MapFeed& feed) { feed.Node(1, {.x = kNaN, .y = 0, .output = 1}); },
        [](const testing::MapFeed& feed) { feed.Node(2, {.x = kInfinity, .y = kNaN, .output = 2}); },
        [](const testing::MapFeed& feed) { feed.RemoveNode(0); },
        [](const testing::MapFeed& feed) { feed.Triset(9, 0, 44, 2); },
        [](const testing::MapFeed& feed) { feed.Node(3, {.x = 1, .y = 1, .output = 3, .attenuation = kNaN}); },
        [](const testing::MapFeed& feed) { feed.Node(3, {.x = 1, .y = 1, .output = 3, .attenuation = 1e30f}); },
        [](const testing::MapFeed& feed)
        {
            // Derived nodes that feed each other and themselves, with weights that overflow.
            feed.Node(5, {.x = 9, .y = 9, .type = TessaronWatcher::kDerivedNode, .output = 5});
            feed.Node(6, {.x = 9, .y = 8, .type = TessaronWatcher::kDerivedNode, .output = 6});
            feed.Link(5, 0, 0, 1e30f);
            feed.Link(5, 1, 5, 1e30f);
            feed.Link(6, 0, 5, 1e30f);
            feed.Link(5, 2, 6, kNaN);
        },
        [](const testing::MapFeed& feed)
        {
            feed.Node(0, {.x = 0, .y = 0, .type = TessaronWatcher::kDistributingNode});
            feed.Link(0, 0, 0, kInfinity);
            feed.Link(0, 1, 1, -kInfinity);
        },
    };
    const Point positions[] = {{0.2f, 0.2f},        {kNaN, 0.5f}, {0.5f, kNaN}, {kInfinity, 0},
                               {-kInfinity, 3e38f}, {1, 0},       {0.5f, 0.5f}, {-2, -2}};
    const float spreads[] = {0.0f, 0.5f, 1.0f, kNaN, -1.0f, kInfinity};
    for (size_t d = 0; d < damages.size(); ++d)
    {
        for (const bool distanceBased : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "damage " << d << " dbap " << distanceBased);
            LoadedMap map({.distanceBasedSpread = distanceBased});
            const testing::MapFeed& feed = map.feed;
            feed.Node(0, {.x = 0, .y = 0, .output = 0});
            feed.Node(1, {.x = 1, .y = 0, .output = 1});
            feed.Node(2, {.x = 0, .y = 1, .output = 2});
            feed.Node(3, {.x = 1, .y = 1, .output = 3});
            feed.Triset(0, 0, 1, 2);
            feed.Triset(1, 1, 3, 2);
            damages[d](feed);
            feed.EndBatch();
            for (const Point& p : positions)
            {
                for (const float spread : spreads)
                {
                    for (int16_t output = 0; output < 7; ++output)
                    {
                        const float level = map.Level(p.x, p.y, spread, output);
                        ASSERT_TRUE(std::isfinite(level) && level >= 0.0f)
                            << p.x << ", " << p.y << " spread " << spread << " output " << output << ": " << level;
                    }
                }
            }
            // A NaN position lies in no triset.
            int32_t triset = -1;
            EXPECT_EQ(map.watcher.FindTriset(Point{kNaN, 0.2f}, 3, 0)->triset, -1);
            (void)triset;
        }
    }
}

TEST(TrisetGainSolver, ReadsItsSettingsFromTheSettingsFolder)
{
    const ostrum::testing::ScratchFolder home;
    const ostrum::testing::ScopedEnvironment setHome("HOME", home.String().c_str());
    EXPECT_FALSE(ReadTessaronSolverSettings().distanceBasedSpread);
    EXPECT_EQ(ReadTessaronSolverSettings().baryPower, 1.0f);

    const Ref<Directory> folder = GetCoreSettingsDirectory(String(), true);
    ASSERT_TRUE(folder);
    const std::string path = GetCoreSettingsFolderPath().GetCharacters();
    std::ofstream(path + "enable_dbap") << "";
    const struct
    {
        const char* text;
        float power;
    } powers[] = {{"0.5", 0.5f}, {" 2 \n", 2.0f}, {"-3", 0.0f}, {"power", 0.0f}, {"nan", 0.0f}};
    for (const auto& c : powers)
    {
        std::ofstream(path + "bary_power") << c.text;
        ::testing::internal::CaptureStdout();
        const TessaronSolverSettings settings = ReadTessaronSolverSettings();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(settings.distanceBasedSpread);
        EXPECT_EQ(settings.baryPower, c.power) << c.text;
        EXPECT_THAT(printed, ::testing::StartsWith("Using custom bary_power value ")) << c.text;
    }
}

} // namespace
} // namespace zentcommon
