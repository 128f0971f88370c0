/*
 * Drops map and trajectory watchers that have been idle too long, at a limited rate.
 */
#include "zentcommon/synthesis/SharedWatcherTables.h"

namespace zentcommon
{

void SharedWatcherTables::ExpireIdleWatchers(uint64_t nowMicros)
{
    // The first call passes whatever the clock says, because mSwept is still false.
    if (mSwept && nowMicros - mLastSweepMicros < kSweepIntervalMicros)
        return;
    mSwept = true;
    mLastSweepMicros = nowMicros;
    // Without this return the unsigned subtraction below would wrap to a huge limit.
    if (nowMicros < kMaxIdleMicros)
        return;
    // At 5000000 the limit is 3000000; a watcher idle since exactly 3000000 stays.
    const uint64_t limit = nowMicros - kMaxIdleMicros;
    ExpireIn(mTessaronWatchers, limit);
    ExpireIn(mTrajectoryWatchers, limit);
}

void SharedWatcherTables::ExpireIn(SharedWatcherTable& table, uint64_t limit)
{
    for (auto it = table.GetIterator(); it.HasData(); it.Advance())
    {
        const Ref<SharedWatcher>& watcher = it.GetValue();
        if (!watcher || watcher->GetIdleSinceMicros() < limit)
            (void)table.Remove(it.GetKey());
    }
}

void SharedWatcherTables::Clear()
{
    mTessaronWatchers.Clear();
    mTrajectoryWatchers.Clear();
    mDeckWatchers.Clear();
}

} // namespace zentcommon
