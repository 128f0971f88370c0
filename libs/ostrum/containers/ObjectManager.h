#pragma once

#include "ostrum/base/NotCopyable.h"

#include <cstdint>

/// The interfaces through which a reference-counted object goes back to whatever handed it out, and the process-wide
/// list through which every recycler can be reached (for instance to drop all idle pool memory at teardown).
///
/// A recycler is in the list from construction to destruction. One that a drain on another thread may reach while it
/// is built or destroyed (a pool, made on first use by any thread) defers the link to the end of its constructor and
/// unlinks at the start of its destructor, so that no drain calls into a half-built or half-destroyed object. The list
/// has a lock of its own that exists from first use until the process ends, so recyclers may be built and destroyed by
/// statics of any source file and on any thread. Lock order: whatever the caller holds, then the list lock, then a
/// pool's lock.

namespace ostrum
{

class RefCountable;

/// Hands out new objects.
class AbstractObjectGenerator
{
public:
    virtual ~AbstractObjectGenerator() = default;

    /// A new object with no references, or null when none could be had.
    virtual RefCountable* GenerateObject() = 0;

protected:
    AbstractObjectGenerator() = default;
    AbstractObjectGenerator(const AbstractObjectGenerator&) = default;
    AbstractObjectGenerator& operator=(const AbstractObjectGenerator&) = default;
};

/// Takes objects back; a member of the process-wide recycler list for as long as it exists.
class AbstractObjectRecycler : NotCopyable
{
public:
    /// Unlinks this recycler if it is still linked.
    virtual ~AbstractObjectRecycler() { UnlinkFromRecyclerList(); }

    /// Takes back an object whose last counted reference has gone.
    virtual void ReturnObject(RefCountable* object) = 0;

    /// Frees what is kept for reuse and not in use; returns the number of objects destroyed.
    virtual uint32_t DropCachedObjects() = 0;

    /// Prints one line about this recycler to standard output.
    virtual void PrintStatistics() const = 0;

    /// Calls DropCachedObjects on every recycler, newest first, and starts again from the newest whenever one of them
    /// destroyed anything (destroying objects may leave slabs of other pools idle), until a whole pass destroys
    /// nothing. Returns the number of objects destroyed. For the process teardown; any thread.
    static uint32_t DropAllCachedObjects();

    /// Calls PrintStatistics on every recycler, newest first.
    static void PrintAllStatistics();

    /// The newest recycler, or null. For diagnostics and tests: the list may change while no lock is held.
    static const AbstractObjectRecycler* GetFirstRecycler();
    const AbstractObjectRecycler* GetNextRecycler() const { return mNextRecycler; }

protected:
    /// Links this recycler in at the head of the list.
    AbstractObjectRecycler() { LinkIntoRecyclerList(); }

    /// Leaves the link to LinkIntoRecyclerList.
    struct DeferLinking
    {
    };
    explicit AbstractObjectRecycler(DeferLinking) {}

    /// Puts this recycler at the head of the list, unless it is there already.
    void LinkIntoRecyclerList();

    /// Takes this recycler out of the list: the first step of a destructor. Does nothing when it is not linked.
    void UnlinkFromRecyclerList();

private:
    AbstractObjectRecycler* mPrevRecycler = nullptr;
    AbstractObjectRecycler* mNextRecycler = nullptr;
    bool mIsLinked = false;
};

/// What a RefCountable records as the one that handed it out. An object returns through its recycler part.
class AbstractObjectManager : public AbstractObjectGenerator, public AbstractObjectRecycler
{
protected:
    AbstractObjectManager() = default;
    explicit AbstractObjectManager(DeferLinking defer) : AbstractObjectRecycler(defer) {}
};

} // namespace ostrum
