/*
 * Keeps the simulator's database as a sorted map from server path to entry, along with the order
 * of the nodes in a trajectory. Callers gather sets and removals in a `DatabaseChanges`; `Apply`
 * carries them out in turn and returns one `Update` that lists what changed in entries and orders.
 * Callers use paths without the project folder, which `ToServerPath` adds. Entries and orders must
 * change together, so the writes here go through `Store` and `RemoveOne`, the seed's included.
 */
#include "simulator/Database.h"

#include "zentcommon/database/CoreMapObjects.h"
#include "zentcommon/database/CoreTrajectoryNode.h"

#include <algorithm>
#include <array>

namespace simulator
{

using namespace ostrum;
using namespace zentcommon;

namespace
{

constexpr std::string_view kProjectFolder = "csproj/";
// Holds the project folder already, so it is compared with server paths and not with callers'
// paths.
constexpr std::string_view kTrajectoryFolder = "csproj/default/traj/";

std::string Joined(std::initializer_list<std::string> parts)
{
    std::string path;
    for (const std::string& part : parts)
        path += part;
    return path;
}

/// The trajectory whose node order lists the entry, and the entry's key there; empty for any other entry.
std::pair<std::string, std::string> IndexOf(const std::string& serverPath)
{
    // Only an entry directly below a trajectory counts: csproj/default/traj/1/I0 gives
    // csproj/default/traj/1 and I0, while a deeper path or one that ends in the slash gives two
    // empty strings.
    if (!serverPath.starts_with(kTrajectoryFolder))
        return {};
    const size_t slash = serverPath.find('/', kTrajectoryFolder.size());
    if (slash == std::string::npos || slash + 1 >= serverPath.size() ||
        serverPath.find('/', slash + 1) != std::string::npos)
        return {};
    return {serverPath.substr(0, slash), serverPath.substr(slash + 1)};
}

bool IsTrajectory(const std::string& serverPath)
{
    return serverPath.starts_with(kTrajectoryFolder) && serverPath.size() > kTrajectoryFolder.size() &&
           serverPath.find('/', kTrajectoryFolder.size()) == std::string::npos;
}

} // namespace

std::string MapPath(int32_t map)
{
    return "default/maps/" + std::to_string(map);
}

std::string MapNodePath(int32_t map, int32_t node)
{
    return Joined({MapPath(map), "/nodes/", std::to_string(node)});
}

std::string MapLinkPath(int32_t map, int32_t node, int32_t link)
{
    return Joined({MapNodePath(map, node), "/", std::to_string(link)});
}

std::string MapTrisetPath(int32_t map, int32_t triset)
{
    return Joined({MapPath(map), "/sets/", std::to_string(triset)});
}

std::string TrajectoryPath(int32_t trajectory)
{
    return "default/traj/" + std::to_string(trajectory);
}

std::string TrajectoryNodePath(int32_t trajectory, int32_t node)
{
    return Joined({TrajectoryPath(trajectory), "/I", std::to_string(node)});
}

DatabaseChanges& DatabaseChanges::Set(std::string_view path, const CoreDBObject& object)
{
    MessageRef entry = ObtainMessage();
    // A change without a message stands for a removal in `Apply`, so a failed one is left out of
    // the batch instead of added empty.
    if (entry && object.SaveToArchive(*entry).IsSuccess())
        mChanges.push_back({std::string(path), entry});
    return *this;
}

DatabaseChanges& DatabaseChanges::Remove(std::string_view path)
{
    mChanges.push_back({std::string(path), {}});
    return *this;
}

std::string Database::ToServerPath(std::string_view path)
{
    return std::string(kProjectFolder) + std::string(path);
}

Database::Database()
{
    Seed();
}

Database::Update Database::Apply(const DatabaseChanges& changes)
{
    Update update;
    for (const DatabaseChanges::Change& change : changes.GetChanges())
    {
        const std::string serverPath = ToServerPath(change.path);
        if (change.entry)
            Store(serverPath, change.entry, update);
        else
            RemoveTree(serverPath, update);
    }
    return update;
}

MessageRef Database::Find(std::string_view path) const
{
    const auto found = mEntries.find(ToServerPath(path));
    return found != mEntries.end() ? found->second : MessageRef();
}

std::vector<std::string> Database::IndexItems(const std::string& serverPath) const
{
    // The list begins with "c", the item that also tells of an order's removal, and then gives
    // each key with its position. For the seeded trajectory 1 it is c, i0:I0, i1:I1, i2:I2, i3:I3;
    // a path without an order gives only c.
    std::vector<std::string> items{"c"};
    const auto found = mIndices.find(serverPath);
    if (found != mIndices.end())
        for (size_t position = 0; position < found->second.size(); ++position)
            items.push_back("i" + std::to_string(position) + ":" + found->second[position]);
    return items;
}

void Database::Store(const std::string& serverPath, const MessageRef& entry, Update& update)
{
    mEntries[serverPath] = entry;
    update.entries.emplace_back(serverPath, entry);
    // A trajectory gets its order, empty at first, even before it has nodes; one that exists is
    // left alone.
    if (IsTrajectory(serverPath))
        (void)mIndices[serverPath];
    const auto [indexPath, key] = IndexOf(serverPath);
    if (indexPath.empty())
        return;
    std::vector<std::string>& order = mIndices[indexPath];
    // An entry that is stored again keeps its place, and only its new content is told.
    if (std::find(order.begin(), order.end(), key) != order.end())
        return;
    // The size before the insertion is the new key's position, so the item has to be built first:
    // a fifth node I4 gives i4:I4.
    update.indexItems.emplace_back(indexPath, "i" + std::to_string(order.size()) + ":" + key);
    order.push_back(key);
}

void Database::RemoveTree(const std::string& serverPath, Update& update)
{
    // Deepest first, so that a trajectory's nodes leave its order before the order goes.
    std::vector<std::string> doomed{serverPath};
    // The slash keeps neighbours out: with default/maps/1 alone as prefix, default/maps/10 would
    // go too. Paths are collected first because `RemoveOne` erases from the map being walked.
    const std::string below = serverPath + "/";
    for (auto it = mEntries.lower_bound(below); it != mEntries.end() && it->first.starts_with(below); ++it)
        doomed.push_back(it->first);
    for (auto path = doomed.rbegin(); path != doomed.rend(); ++path)
        RemoveOne(*path, update);
}

void Database::RemoveOne(const std::string& serverPath, Update& update)
{
    if (mEntries.erase(serverPath) > 0)
        update.entries.emplace_back(serverPath, MessageRef());
    const auto [indexPath, key] = IndexOf(serverPath);
    if (const auto order = mIndices.find(indexPath); !indexPath.empty() && order != mIndices.end())
    {
        const auto position = std::find(order->second.begin(), order->second.end(), key);
        if (position != order->second.end())
        {
            // The position is the one before the erasure, and later keys move down by one.
            // Removing the seeded trajectory 1 gives r3:I3, r2:I2, r1:I1, r0:I0 and at last c.
            update.indexItems.emplace_back(indexPath,
                                           "r" + std::to_string(position - order->second.begin()) + ":" + key);
            order->second.erase(position);
        }
    }
    if (mIndices.erase(serverPath) > 0)
        update.indexItems.emplace_back(serverPath, "c");
}

void Database::Seed()
{
    const auto named = [](const char* name)
    {
        CoreStub stub;
        stub.name = String(name);
        return stub;
    };
    const auto node = [](float x, float y, int32_t type, int16_t output)
    {
        CoreSpaceNode result;
        result.pos = Point{x, y};
        result.type = type;
        result.output = output;
        return result;
    };
    const auto triset = [](std::array<int32_t, 3> nodes, const char* name)
    {
        CoreTriset result;
        result.nodes = nodes;
        result.name = String(name);
        return result;
    };
    DatabaseChanges seed;

    // Stage: the corners of the square from -1 to 1 and a node in front of its middle, cut into four trisets, so that
    // the middle of the map lies inside "Front".
    seed.Set(MapPath(1), named("Stage"));
    const float stage[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, 0.5f}};
    // Nodes count from 1 and outputs from 0, so node 1 has output 0 and node 5 output 4.
    for (int32_t n = 0; n < 5; ++n)
        seed.Set(MapNodePath(1, n + 1), node(stage[n][0], stage[n][1], 1, static_cast<int16_t>(n)));
    // At y = 0 this triangle reaches from about x = -0.33 to 0.33, so it holds the middle.
    seed.Set(MapTrisetPath(1, 1), triset({1, 2, 5}, "Front"));
    seed.Set(MapTrisetPath(1, 2), triset({2, 3, 5}, "Right"));
    seed.Set(MapTrisetPath(1, 3), triset({3, 4, 5}, "Back"));
    seed.Set(MapTrisetPath(1, 4), triset({4, 1, 5}, "Left"));

    // Surround: one triset whose rear node passes its share on to both front nodes through links.
    seed.Set(MapPath(2), named("Surround"));
    seed.Set(MapNodePath(2, 1), node(-1, -1, 1, 0));
    seed.Set(MapNodePath(2, 2), node(1, -1, 1, 1));
    seed.Set(MapNodePath(2, 3), node(0, 1, 2, CoreSpaceNode::kNoOutput));
    for (int32_t target = 1; target <= 2; ++target)
    {
        CoreSpaceLink link;
        link.targetSpeaker = target;
        seed.Set(MapLinkPath(2, 3, target), link);
    }
    seed.Set(MapTrisetPath(2, 1), triset({1, 2, 3}, "Wide"));

    // Circle: a square around the middle of the map, one second from corner to corner.
    seed.Set(TrajectoryPath(1), named("Circle"));
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Unlike the map nodes, these count from 0; their keys become I0 to I3 in that order.
    for (int32_t n = 0; n < 4; ++n)
    {
        CoreTrajectoryNode corner;
        corner.pos = Point{corners[n][0], corners[n][1]};
        corner.moveDur = 1000000000;
        seed.Set(TrajectoryNodePath(1, n), corner);
    }
    (void)Apply(seed);
}

} // namespace simulator
