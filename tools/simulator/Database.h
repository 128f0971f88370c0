#pragma once

#include "ostrum/message/Message.h"
#include "zentcommon/database/CoreDBObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The simulated system's database: its maps (nodes, the links below each node, trisets) and trajectories (nodes in
/// an ordered index), each object an archived entry under its path. Paths are written as clients name them, below the
/// project: "default/maps/1/nodes/3". On the wire they carry the project folder and two segments of the system's own
/// in front.
///
/// Plain data without a lock; the simulator guards its one database.
namespace simulator
{

std::string MapPath(int32_t map);
std::string MapNodePath(int32_t map, int32_t node);
std::string MapLinkPath(int32_t map, int32_t node, int32_t link);
std::string MapTrisetPath(int32_t map, int32_t triset);
std::string TrajectoryPath(int32_t trajectory);
/// Trajectory nodes are named "I" and their number, which is also their key in the trajectory's node order.
std::string TrajectoryNodePath(int32_t trajectory, int32_t node);

/// Changes that the subscribers hear of together, in one update per client. Objects are archived when they are set,
/// so a later change of the object is not seen.
class DatabaseChanges
{
public:
    struct Change
    {
        std::string path;
        ostrum::MessageRef entry; ///< null removes the entry and everything below it
    };

    /// An object that cannot be archived is left out.
    DatabaseChanges& Set(std::string_view path, const zentcommon::CoreDBObject& object);
    DatabaseChanges& Remove(std::string_view path);

    const std::vector<Change>& GetChanges() const { return mChanges; }
    bool IsEmpty() const { return mChanges.empty(); }

private:
    std::vector<Change> mChanges;
};

class Database
{
public:
    /// What the subscribers must hear of an applied change, in order: entries by server path (null for a removal),
    /// and node-order items ("c" cleared, "i<position>:<key>" inserted, "r<position>:<key>" removed) by the server
    /// path of their trajectory.
    struct Update
    {
        std::vector<std::pair<std::string, ostrum::MessageRef>> entries;
        std::vector<std::pair<std::string, std::string>> indexItems;

        bool IsEmpty() const { return entries.empty() && indexItems.empty(); }
    };

    /// Two maps, "Stage" and "Surround", and one trajectory, "Circle".
    Database();

    Update Apply(const DatabaseChanges& changes);

    /// The entry under a path below the project; null when none.
    ostrum::MessageRef Find(std::string_view path) const;

    /// Every entry, by server path, in path order.
    const std::map<std::string, ostrum::MessageRef>& GetEntries() const { return mEntries; }

    /// Whether the server path is a trajectory with a node order.
    bool HasIndex(const std::string& serverPath) const { return mIndices.contains(serverPath); }

    /// The items that tell a new subscriber the whole node order: "c", then one insertion per node.
    std::vector<std::string> IndexItems(const std::string& serverPath) const;

    /// The project folder in front of every path on the wire.
    static std::string ToServerPath(std::string_view path);

private:
    void Store(const std::string& serverPath, const ostrum::MessageRef& entry, Update& update);
    void RemoveTree(const std::string& serverPath, Update& update);
    void RemoveOne(const std::string& serverPath, Update& update);
    void Seed();

    std::map<std::string, ostrum::MessageRef> mEntries;
    /// Each trajectory's node keys, in order.
    std::map<std::string, std::vector<std::string>> mIndices;
};

} // namespace simulator
