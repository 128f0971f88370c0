#include "ostrum/containers/ObjectManager.h"

#include "ostrum/base/Immortal.h"
#include "ostrum/base/Mutex.h"

namespace ostrum
{
namespace
{

// Built on first use and never destroyed, so that recyclers that are statics of any source file can still unlink.
struct RecyclerList
{
    Mutex lock{true};
    AbstractObjectRecycler* first = nullptr;
};

RecyclerList& GetRecyclerList()
{
    static Immortal<RecyclerList> list;
    return *list;
}

} // namespace

void AbstractObjectRecycler::LinkIntoRecyclerList()
{
    RecyclerList& list = GetRecyclerList();
    MutexGuard guard(list.lock);
    if (mIsLinked)
        return;
    mIsLinked = true;
    mPrevRecycler = nullptr;
    mNextRecycler = list.first;
    if (mNextRecycler)
        mNextRecycler->mPrevRecycler = this;
    list.first = this;
}

void AbstractObjectRecycler::UnlinkFromRecyclerList()
{
    RecyclerList& list = GetRecyclerList();
    MutexGuard guard(list.lock);
    if (!mIsLinked)
        return;
    mIsLinked = false;
    if (mPrevRecycler)
        mPrevRecycler->mNextRecycler = mNextRecycler;
    else
        list.first = mNextRecycler;
    if (mNextRecycler)
        mNextRecycler->mPrevRecycler = mPrevRecycler;
    mPrevRecycler = mNextRecycler = nullptr;
}

uint32_t AbstractObjectRecycler::DropAllCachedObjects()
{
    RecyclerList& list = GetRecyclerList();
    MutexGuard guard(list.lock);
    uint32_t total = 0;
    AbstractObjectRecycler* recycler = list.first;
    while (recycler)
    {
        const uint32_t dropped = recycler->DropCachedObjects();
        total += dropped;
        recycler = dropped > 0 ? list.first : recycler->mNextRecycler;
    }
    return total;
}

void AbstractObjectRecycler::PrintAllStatistics()
{
    RecyclerList& list = GetRecyclerList();
    MutexGuard guard(list.lock);
    for (const AbstractObjectRecycler* recycler = list.first; recycler; recycler = recycler->mNextRecycler)
        recycler->PrintStatistics();
}

const AbstractObjectRecycler* AbstractObjectRecycler::GetFirstRecycler()
{
    RecyclerList& list = GetRecyclerList();
    MutexGuard guard(list.lock);
    return list.first;
}

} // namespace ostrum
