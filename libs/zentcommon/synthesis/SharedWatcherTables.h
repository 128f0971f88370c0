#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Ref.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/watchers/SharedWatcher.h"

#include <cstdint>

/// The watchers that callback records share through their gateway: one map watcher per map index, one trajectory
/// watcher per trajectory number, one deck watcher per unit and deck. A watcher stays in its table after its last
/// holder has let go, so that a record that comes back soon finds it loaded, and is dropped by the sweep once it
/// has been idle for more than two seconds. A deck watcher leaves its table with its last holder, so the sweep
/// leaves that table alone. Dispatch thread only.
namespace zentcommon
{

class SharedWatcherTables
{
public:
    static constexpr uint64_t kSweepIntervalMicros = 1000000;
    static constexpr uint64_t kMaxIdleMicros = 2000000;

    SharedWatcherTables() = default;
    SharedWatcherTables(const SharedWatcherTables&) = delete;
    SharedWatcherTables& operator=(const SharedWatcherTables&) = delete;

    SharedWatcherTable& GetTessaronWatchers() { return mTessaronWatchers; }
    SharedWatcherTable& GetTrajectoryWatchers() { return mTrajectoryWatchers; }

    /// Keyed by unit × 65536 + deck.
    SharedWatcherTable& GetDeckWatchers() { return mDeckWatchers; }

    /// At most once a second: drops the map and trajectory watchers idle for more than two seconds at `nowMicros`.
    /// A clock still short of two seconds expires nothing.
    void ExpireIdleWatchers(uint64_t nowMicros);

    /// Lets every watcher go.
    void Clear();

private:
    static void ExpireIn(SharedWatcherTable& table, uint64_t limit);

    SharedWatcherTable mTessaronWatchers;
    SharedWatcherTable mTrajectoryWatchers;
    SharedWatcherTable mDeckWatchers;
    uint64_t mLastSweepMicros = 0;
    bool mSwept = false;
};

} // namespace zentcommon
