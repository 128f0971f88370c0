/*
 * Builds archived map entries, names them by their place in a map, and hands them straight to a
 * watcher's callbacks, with no gateway or server between. A test can make a LoadedMap, which is
 * loaded from the start, put nodes, links and trisets through its feed, end the batch and then ask
 * the watcher. A null entry put under a path removes what is there.
 */
#pragma once

#include "ostrum/base/FourCC.h"
#include "zentcommon/database/CoreMapObjects.h"
#include "zentcommon/watchers/TessaronWatcher.h"

#include <gtest/gtest.h>

#include <string>

/// Map entries as the processor archives them, and a watcher fed with them as the automation gateway would.
namespace zentcommon::testing
{

inline constexpr int16_t kOutput = CoreSpaceNode::kOutputCategory;
inline constexpr int16_t kAux = CoreSpaceNode::kAuxCategory;

// The defaults describe an output node at the origin with no output assigned. Designated
// initialisers have to name the fields in this order.
struct NodeFields
{
    float x = 0.0f;
    float y = 0.0f;
    int32_t type = TessaronWatcher::kOutputNode;
    int16_t output = -1;
    int16_t category = kOutput;
    float attenuation = 0.0f;
};

inline MessageRef NodeEntry(const NodeFields& fields)
{
    CoreSpaceNode node;
    node.pos = Point{fields.x, fields.y};
    node.type = fields.type;
    node.output = fields.output;
    node.ocat = fields.category;
    node.attenuation = fields.attenuation;
    MessageRef entry = ObtainMessage(CoreSpaceNode::kTypeCode);
    // A failed save fails the test, yet the entry is still returned.
    EXPECT_TRUE(node.SaveToArchive(*entry).IsSuccess());
    return entry;
}

inline MessageRef TrisetEntry(int32_t a, int32_t b, int32_t c, const char* name = "")
{
    CoreTriset triset;
    triset.nodes = {a, b, c};
    triset.name = name;
    MessageRef entry = ObtainMessage(CoreTriset::kTypeCode);
    EXPECT_TRUE(triset.SaveToArchive(*entry).IsSuccess());
    return entry;
}

inline MessageRef LinkEntry(int32_t target, float weight = 1.0f)
{
    CoreSpaceLink link;
    link.targetSpeaker = target;
    link.weight = weight;
    MessageRef entry = ObtainMessage(CoreSpaceLink::kTypeCode);
    EXPECT_TRUE(link.SaveToArchive(*entry).IsSuccess());
    return entry;
}

inline std::string MapPath(uint32_t map)
{
    return "default/maps/" + std::to_string(map) + "/";
}

inline std::string NodePath(int32_t node, uint32_t map = 1)
{
    return MapPath(map) + "nodes/" + std::to_string(node);
}

// A link lies one segment below its source node, so LinkPath(4, 1) gives default/maps/1/nodes/4/1;
// its target is in the entry, not in the path.
inline std::string LinkPath(int32_t node, int32_t link, uint32_t map = 1)
{
    return NodePath(node, map) + "/" + std::to_string(link);
}

inline std::string TrisetPath(int32_t triset, uint32_t map = 1)
{
    return MapPath(map) + "sets/" + std::to_string(triset);
}

/// Feeds one watcher; the entries take effect at EndBatch (once the watcher has loaded).
struct MapFeed
{
    // A reference, so the const methods can still feed the watcher, which has to outlive the feed.
    TessaronWatcher& watcher;

    void Put(const std::string& path, const MessageRef& entry) const
    {
        watcher.AutomationEntryUpdated(String(path.c_str()), entry);
    }
    void Node(int32_t number, const NodeFields& fields) const
    {
        Put(NodePath(number, watcher.GetMapIndex()), NodeEntry(fields));
    }
    void Triset(int32_t number, int32_t a, int32_t b, int32_t c, const char* name = "") const
    {
        Put(TrisetPath(number, watcher.GetMapIndex()), TrisetEntry(a, b, c, name));
    }
    void Link(int32_t node, int32_t link, int32_t target, float weight = 1.0f) const
    {
        Put(LinkPath(node, link, watcher.GetMapIndex()), LinkEntry(target, weight));
    }
    void RemoveNode(int32_t number) const { Put(NodePath(number, watcher.GetMapIndex()), MessageRef()); }
    void RemoveTriset(int32_t number) const { Put(TrisetPath(number, watcher.GetMapIndex()), MessageRef()); }
    void EndBatch() const { watcher.AutomationUpdateBatchEnding(); }
    // Plays the server's answer to the load ping; until it comes, ended batches are not announced.
    void Load() const { watcher.ServerPongReceived(String(TessaronWatcher::kLoadedPingTag)); }
};

/// A watcher of map 1 without a gateway, loaded, with the given settings.
struct LoadedMap
{
    explicit LoadedMap(TessaronSolverSettings settings = {}) : watcher(1, nullptr), feed{watcher}
    {
        watcher.SetSolverSettings(settings);
        feed.Load();
    }

    /// The level of one output for a source at (x, y), as a record of row `row` asks for it.
    float Level(float x, float y, float spread, int16_t output, int16_t category = kOutput, int16_t row = 0)
    {
        // Each of the eight slots keeps a row's hint from one call to the next. Rows that differ
        // by 8 share a slot, as 1 and 9 do (9 & 7 = 1).
        int32_t& hint = hints[row & 7];
        return watcher.GetOutputLevel(Point{x, y}, spread, category, row, output, hint);
    }

    TessaronWatcher watcher;
    MapFeed feed;
    int32_t hints[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace zentcommon::testing
