#pragma once

#include "ostrum/containers/ObjectManager.h"

#include <atomic>
#include <cstdint>

namespace ostrum
{

/// The base of every reference-counted class: an atomic count of the counted references (ConstRef, Ref) that exist,
/// and the manager (a pool) that handed the object out, or null for an object made with `new`. When the last counted
/// reference goes, the object goes back to its manager or, without one, is deleted.
///
/// Count and manager belong to the object's identity, not to its content: a copy starts with no references and no
/// manager, and assigning content leaves both unchanged. The count may change on any thread at any time; the manager
/// is written only by the pool, while no reference exists.
class RefCountable
{
public:
    RefCountable() = default;
    RefCountable(const RefCountable&) noexcept {}
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): assigns nothing, count and manager stay with the object
    RefCountable& operator=(const RefCountable&) noexcept { return *this; }
    virtual ~RefCountable() = default;

    void AddReference() const { mRefCount.fetch_add(1); }

    /// True when this call removed the last counted reference.
    bool DropReference() const { return mRefCount.fetch_sub(1) == 1; }

    /// Other threads may change it at any moment; 0 means that no counted reference exists, which a caller that
    /// keeps the object alive may rely on.
    uint32_t GetRefCount() const { return mRefCount.load(); }

    AbstractObjectManager* GetManager() const { return mManager; }
    void SetManager(AbstractObjectManager* manager) { mManager = manager; }

private:
    mutable std::atomic<uint32_t> mRefCount = 0;
    AbstractObjectManager* mManager = nullptr;
};

/// Ends the life of an object whose last counted reference has just gone: hands it to its manager or deletes it.
inline void DisposeOfUnreferencedObject(const RefCountable* object)
{
    RefCountable* owned = const_cast<RefCountable*>(object);
    if (AbstractObjectManager* manager = owned->GetManager())
        static_cast<AbstractObjectRecycler*>(manager)->ReturnObject(owned);
    else
        delete owned;
}

} // namespace ostrum
