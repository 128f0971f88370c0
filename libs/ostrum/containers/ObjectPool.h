#pragma once

#include "ostrum/base/Assert.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/containers/DefaultValue.h"
#include "ostrum/containers/ObjectManager.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>
#include <typeinfo>

namespace ostrum
{

/// Recycles objects of one RefCountable type T that are made and dropped at a high rate. Objects are carved out of
/// slabs of SlabBytes bytes (kNumObjectsPerSlab of them, which follows from sizeof(T)), constructed a slab at a time
/// and kept constructed: an object that comes back is reset by assigning GetDefaultValue<T>() and handed out again.
/// So a warm pool allocates nothing, and obtaining and releasing take constant time.
///
/// An object handed out records the pool as its manager; when its last counted reference goes, it comes back here
/// (ReleaseObject). A slab that a returned object leaves empty is freed only while the pool then holds more than
/// maxSpareObjects + kNumObjectsPerSlab free objects; other idle slabs stay until reused, dropped or destroyed.
///
/// Any thread may obtain and release; the pool's recursive mutex guards its lists (unless the process was declared
/// single-threaded before the pool was built). Resets and destructors of T run outside that lock, so they may obtain
/// and release objects of any pool, this one included. Every object must be back before the pool is destroyed: a pool
/// destroyed with objects in use reports them and fails an assertion. For a pool that statics of any source file may
/// fill, use GetGlobalObjectPool, which is never destroyed.
template <typename T, uint32_t SlabBytes = 4096>
class ObjectPool : public AbstractObjectManager
{
public:
    static constexpr uint32_t kDefaultMaxSpareObjects = 100;

private:
    static constexpr uint16_t kNoNode = 0xFFFF;

    // The object sits at the start of its node, so the node's address is the object's.
    struct Node
    {
        alignas(T) std::byte storage[sizeof(T)];
        uint16_t indexInSlab = kNoNode;
        uint16_t nextFreeIndex = kNoNode;

        T* GetObject() { return std::launder(reinterpret_cast<T*>(storage)); }
    };

    static constexpr size_t kSlabHeaderBytes = 3 * sizeof(void*) + 2 * sizeof(uint16_t);

public:
    static constexpr uint32_t kNumObjectsPerSlab = static_cast<uint32_t>((SlabBytes - kSlabHeaderBytes) / sizeof(Node));
    static_assert(SlabBytes > kSlabHeaderBytes && kNumObjectsPerSlab >= 1, "no object of this type fits in a slab");
    static_assert(kNumObjectsPerSlab < kNoNode, "too many objects per slab");
    static_assert(std::is_base_of_v<RefCountable, T>, "pooled objects are reference-counted");

    explicit ObjectPool(uint32_t maxSpareObjects = kDefaultMaxSpareObjects)
        : AbstractObjectManager(DeferLinking()), mMaxSpareObjects(maxSpareObjects)
    {
        LinkIntoRecyclerList();
    }

    ~ObjectPool() override;

    /// An object in its default state, with no references, or null (after the out-of-memory warning).
    [[nodiscard]] T* ObtainObject();

    /// An obtained object under its first counted reference; null when none could be had.
    [[nodiscard]] Ref<T> ObtainRef() { return Ref<T>(ObtainObject()); }

    /// Takes back an object that this pool handed out; null is ignored. Reached when the object's last counted
    /// reference goes; nothing else should call it.
    void ReleaseObject(T* object);

    RefCountable* GenerateObject() override { return ObtainObject(); }
    void ReturnObject(RefCountable* object) override { ReleaseObject(AsPooledType(object)); }

    /// Frees every slab of which no object is in use; returns the number of objects destroyed.
    uint32_t DropCachedObjects() override;

    void PrintStatistics() const override;

    uint32_t GetMaxSpareObjects() const { return mMaxSpareObjects; }
    uint32_t GetNumFreeObjects() const;
    uint32_t GetNumObjectsInUse() const;
    uint32_t GetNumSlabs() const;

private:
    struct Slab
    {
        explicit Slab(ObjectPool* pool);
        ~Slab();

        Node nodes[kNumObjectsPerSlab];
        ObjectPool* owningPool;
        Slab* prevSlab = nullptr;
        Slab* nextSlab = nullptr;
        uint16_t firstFreeIndex = kNoNode;
        uint16_t numNodesInUse = 0;
    };

    static T* AsPooledType(RefCountable* object)
    {
        if constexpr (requires { static_cast<T*>(object); })
            return static_cast<T*>(object);
        else
            return dynamic_cast<T*>(object);
    }

    static Node* NodeOf(T* object) { return reinterpret_cast<Node*>(static_cast<void*>(object)); }
    static Slab* SlabOf(Node* node) { return reinterpret_cast<Slab*>(node - node->indexInSlab); }

    T* TakeFreeNode(Slab* slab);
    void Unlink(Slab* slab);
    void InsertAtFront(Slab* slab);
    void AppendAtBack(Slab* slab);
    void ReportObjectsInUse(Slab* slab) const;

    Mutex mMutex;
    uint32_t mNumFreeNodes = 0;
    const uint32_t mMaxSpareObjects;
    Slab* mFirstSlab = nullptr;
    Slab* mLastSlab = nullptr;
};

/// The process-wide pool of T: built on first use and never destroyed, so that statics of any source file may hold
/// its objects and release them while the process ends. Its idle slabs go whenever the recyclers are drained.
template <typename T, uint32_t MaxSpareObjects = ObjectPool<T>::kDefaultMaxSpareObjects>
ObjectPool<T>& GetGlobalObjectPool()
{
    static Immortal<ObjectPool<T>> pool(MaxSpareObjects);
    return *pool;
}

// ---------------------------------------------------------------------------------------------------------------------

template <typename T, uint32_t SlabBytes>
ObjectPool<T, SlabBytes>::Slab::Slab(ObjectPool* pool) : owningPool(pool)
{
    static_assert(sizeof(Slab) <= SlabBytes);
    for (uint32_t i = 0; i < kNumObjectsPerSlab; ++i)
    {
        ::new (static_cast<void*>(nodes[i].storage)) T();
        nodes[i].indexInSlab = static_cast<uint16_t>(i);
        nodes[i].nextFreeIndex = firstFreeIndex;
        firstFreeIndex = static_cast<uint16_t>(i);
    }
}

template <typename T, uint32_t SlabBytes>
ObjectPool<T, SlabBytes>::Slab::~Slab()
{
    for (Node& node : nodes)
        node.GetObject()->~T();
}

template <typename T, uint32_t SlabBytes>
ObjectPool<T, SlabBytes>::~ObjectPool()
{
    UnlinkFromRecyclerList();
    while (Slab* slab = mFirstSlab)
    {
        if (slab->numNodesInUse > 0)
        {
            ReportObjectsInUse(slab);
            FailAssertion(__FILE__, __func__, __LINE__,
                          "ObjectPool destroyed while its objects were still in use (CompleteSetupSystem object not "
                          "declared at the top of main(), or Ref objects were leaked?)");
        }
        mFirstSlab = slab->nextSlab;
        delete slab;
    }
}

template <typename T, uint32_t SlabBytes>
void ObjectPool<T, SlabBytes>::ReportObjectsInUse(Slab* slab) const
{
    const char* const typeName = typeid(T).name();
    OSTRUM_LOG(LogLevel::Critical, "~ObjectPool %p (%s):  slab %p is still in use when we destroy it!\n",
               static_cast<const void*>(this), typeName, static_cast<void*>(slab));
    std::printf("   ObjectSlab %p:  %u nodes in use\n", static_cast<void*>(slab), unsigned(slab->numNodesInUse));
    // The last node of the free list is also marked "no next", hence "possibly".
    for (uint32_t i = 0; i < kNumObjectsPerSlab; ++i)
    {
        if (slab->nodes[i].nextFreeIndex == kNoNode)
            std::printf("      %u/%u:   %s %p is possibly still in use?\n", unsigned(i), unsigned(kNumObjectsPerSlab),
                        typeName, static_cast<void*>(slab->nodes[i].GetObject()));
    }
    std::fflush(stdout);
}

template <typename T, uint32_t SlabBytes>
T* ObjectPool<T, SlabBytes>::ObtainObject()
{
    T* object = nullptr;
    {
        MutexGuard guard(mMutex);
        if (mFirstSlab && mFirstSlab->firstFreeIndex != kNoNode)
            object = TakeFreeNode(mFirstSlab);
        else if (Slab* slab = new (std::nothrow) Slab(this))
        {
            // Only the slab at the front is ever taken from, so a new slab with room goes there.
            mNumFreeNodes += kNumObjectsPerSlab;
            object = TakeFreeNode(slab);
            if (slab->firstFreeIndex != kNoNode)
                InsertAtFront(slab);
            else
                AppendAtBack(slab);
        }
    }
    if (!object)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return nullptr;
    }
    object->SetManager(this);
    return object;
}

template <typename T, uint32_t SlabBytes>
T* ObjectPool<T, SlabBytes>::TakeFreeNode(Slab* slab)
{
    Node& node = slab->nodes[slab->firstFreeIndex];
    slab->firstFreeIndex = node.nextFreeIndex;
    node.nextFreeIndex = kNoNode;
    ++slab->numNodesInUse;
    --mNumFreeNodes;
    // Full slabs go to the back, so that the front one has room whenever any has.
    if (slab->firstFreeIndex == kNoNode && slab == mFirstSlab && slab != mLastSlab)
    {
        Unlink(slab);
        AppendAtBack(slab);
    }
    return node.GetObject();
}

template <typename T, uint32_t SlabBytes>
void ObjectPool<T, SlabBytes>::ReleaseObject(T* object)
{
    if (!object)
        return;
    OSTRUM_ASSERT(object->GetManager() == this,
                  "ObjectPool::ReleaseObject was passed an object that it never allocated!");
    // Outside the lock: letting go of what the object held may bring other objects back, to this pool too.
    *object = GetDefaultValue<T>();
    object->SetManager(nullptr);

    Slab* idleSlab = nullptr;
    {
        MutexGuard guard(mMutex);
        Node* node = NodeOf(object);
        Slab* slab = SlabOf(node);
        node->nextFreeIndex = slab->firstFreeIndex;
        slab->firstFreeIndex = node->indexInSlab;
        --slab->numNodesInUse;
        ++mNumFreeNodes;
        if (slab->numNodesInUse == 0 && mNumFreeNodes > uint64_t(mMaxSpareObjects) + kNumObjectsPerSlab)
        {
            mNumFreeNodes -= kNumObjectsPerSlab;
            Unlink(slab);
            idleSlab = slab;
        }
        else if (slab != mFirstSlab)
        {
            Unlink(slab);
            InsertAtFront(slab);
        }
    }
    delete idleSlab;
}

template <typename T, uint32_t SlabBytes>
uint32_t ObjectPool<T, SlabBytes>::DropCachedObjects()
{
    Slab* idleSlabs = nullptr;
    {
        MutexGuard guard(mMutex);
        for (Slab* slab = mFirstSlab; slab;)
        {
            Slab* const next = slab->nextSlab;
            if (slab->numNodesInUse == 0)
            {
                Unlink(slab);
                mNumFreeNodes -= kNumObjectsPerSlab;
                slab->nextSlab = idleSlabs;
                idleSlabs = slab;
            }
            slab = next;
        }
    }
    uint32_t numDestroyed = 0;
    while (Slab* slab = idleSlabs)
    {
        idleSlabs = slab->nextSlab;
        delete slab;
        numDestroyed += kNumObjectsPerSlab;
    }
    return numDestroyed;
}

template <typename T, uint32_t SlabBytes>
void ObjectPool<T, SlabBytes>::PrintStatistics() const
{
    uint32_t numSlabs = 0;
    uint32_t numInUse = 0;
    uint32_t lightest = UINT32_MAX;
    uint32_t heaviest = 0;
    {
        MutexGuard guard(mMutex);
        for (const Slab* slab = mFirstSlab; slab; slab = slab->nextSlab)
        {
            ++numSlabs;
            numInUse += slab->numNodesInUse;
            lightest = std::min<uint32_t>(lightest, slab->numNodesInUse);
            heaviest = std::max<uint32_t>(heaviest, slab->numNodesInUse);
        }
    }
    const float loading = numSlabs ? float(numInUse) / float(numSlabs * kNumObjectsPerSlab) * 100.0f : 0.0f;
    // Tenths by hand: printf's "%f" would follow the host's locale.
    const auto tenths = static_cast<uint32_t>(std::lround(loading * 10.0f));
    std::printf("ObjectPool<%s> contains %u %u-slot slabs, with %u total items in use (%u.%u%% loading, %u total "
                "bytes).   LightestSlab=%u, HeaviestSlab=%u (%u bytes per item)\n",
                typeid(T).name(), unsigned(numSlabs), unsigned(kNumObjectsPerSlab), unsigned(numInUse),
                unsigned(tenths / 10), unsigned(tenths % 10), unsigned(numSlabs * sizeof(Slab)),
                unsigned(numSlabs ? lightest : 0), unsigned(heaviest), unsigned(sizeof(T)));
    std::fflush(stdout);
}

template <typename T, uint32_t SlabBytes>
uint32_t ObjectPool<T, SlabBytes>::GetNumFreeObjects() const
{
    MutexGuard guard(mMutex);
    return mNumFreeNodes;
}

template <typename T, uint32_t SlabBytes>
uint32_t ObjectPool<T, SlabBytes>::GetNumObjectsInUse() const
{
    MutexGuard guard(mMutex);
    uint32_t numInUse = 0;
    for (const Slab* slab = mFirstSlab; slab; slab = slab->nextSlab)
        numInUse += slab->numNodesInUse;
    return numInUse;
}

template <typename T, uint32_t SlabBytes>
uint32_t ObjectPool<T, SlabBytes>::GetNumSlabs() const
{
    MutexGuard guard(mMutex);
    uint32_t numSlabs = 0;
    for (const Slab* slab = mFirstSlab; slab; slab = slab->nextSlab)
        ++numSlabs;
    return numSlabs;
}

template <typename T, uint32_t SlabBytes>
void ObjectPool<T, SlabBytes>::Unlink(Slab* slab)
{
    (slab->prevSlab ? slab->prevSlab->nextSlab : mFirstSlab) = slab->nextSlab;
    (slab->nextSlab ? slab->nextSlab->prevSlab : mLastSlab) = slab->prevSlab;
    slab->prevSlab = slab->nextSlab = nullptr;
}

template <typename T, uint32_t SlabBytes>
void ObjectPool<T, SlabBytes>::InsertAtFront(Slab* slab)
{
    slab->prevSlab = nullptr;
    slab->nextSlab = mFirstSlab;
    (mFirstSlab ? mFirstSlab->prevSlab : mLastSlab) = slab;
    mFirstSlab = slab;
}

template <typename T, uint32_t SlabBytes>
void ObjectPool<T, SlabBytes>::AppendAtBack(Slab* slab)
{
    slab->nextSlab = nullptr;
    slab->prevSlab = mLastSlab;
    (mLastSlab ? mLastSlab->nextSlab : mFirstSlab) = slab;
    mLastSlab = slab;
}

} // namespace ostrum
