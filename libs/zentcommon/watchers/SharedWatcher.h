#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// The base of the map, trajectory and deck watchers that callback records share through their gateway's tables.
/// Dispatch thread only.
namespace zentcommon
{

/// What a table needs of a shared watcher: since when it has had no holder.
class SharedWatcher : public RefCountable
{
public:
    static constexpr uint64_t kInUse = UINT64_MAX;

    /// Run-time microseconds since the last holder let go; kInUse while a holder uses the watcher.
    uint64_t GetIdleSinceMicros() const { return mIdleSinceMicros; }
    void SetIdleSinceMicros(uint64_t micros) { mIdleSinceMicros = micros; }

private:
    uint64_t mIdleSinceMicros = kInUse;
};

/// The watchers of one kind that share a gateway, by map index, trajectory number or deck key.
using SharedWatcherTable = Hashtable<int32_t, Ref<SharedWatcher>>;

} // namespace zentcommon
