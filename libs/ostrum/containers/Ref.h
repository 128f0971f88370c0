#pragma once

#include "ostrum/containers/PointerAndBool.h"
#include "ostrum/containers/RefCountable.h"

#include <cstddef>
#include <type_traits>
#include <utility>

/// Intrusive references to RefCountable objects, one word each: the object's address with bit 0 saying whether this
/// reference counts. A counting reference owns one unit of the object's count; when the last unit goes, the object
/// goes back to its pool or is deleted, in the thread that dropped it. An uncounted reference only points: it serves
/// objects that outlive every reference (defaults, constants), and never ends a life.
///
/// The empty reference is null and counting (the word 1). One reference is used by one thread at a time; distinct
/// references to one object may be used on any threads at once, which is how objects cross threads. Nothing here
/// allocates or locks (a pool locks its own mutex when an object comes back).
///
/// ConstRef gives read-only access to the object, Ref full access; a Ref converts to a ConstRef, not back.

namespace ostrum
{

template <typename T>
class Ref;

template <typename T>
class ConstRef
{
public:
    using ItemType = T;

    ConstRef() noexcept = default;
    ConstRef(std::nullptr_t) noexcept {}

    /// Counts `item` when `doRefCount` is set and `item` is not null.
    explicit ConstRef(const T* item, bool doRefCount = true)
    {
        mWord.SetPointerAndBool(item, doRefCount);
        if (doRefCount && item)
            item->AddReference();
    }

    ConstRef(const ConstRef& other) : ConstRef(other.GetItemPointer(), other.IsRefCounting()) {}

    /// Takes the other's word over and leaves it empty; no count changes.
    ConstRef(ConstRef&& other) noexcept { mWord.SwapContents(other.mWord); }

    template <typename U>
    requires std::is_convertible_v<const U*, const T*> ConstRef(const ConstRef<U>& other)
        : ConstRef(other.GetItemPointer(), other.IsRefCounting())
    {
    }

    template <typename U>
    requires std::is_convertible_v<const U*, const T*> ConstRef(ConstRef<U>&& other)
    noexcept
    {
        mWord.SetPointerAndBool(other.GetItemPointer(), other.IsRefCounting());
        other.mWord.SetPointerAndBool(nullptr, true);
    }

    template <typename U>
    requires std::is_convertible_v<const U*, const T*> ConstRef(const Ref<U>& other) : ConstRef(other.mRef) {}

    template <typename U>
    requires std::is_convertible_v<const U*, const T*> ConstRef(Ref<U>&& other)
    noexcept : ConstRef(std::move(other.mRef)) {}

    ~ConstRef() { Reset(); }

    /// Shares the other's object. Assigning a reference to itself changes nothing.
    ConstRef& operator=(const ConstRef& other)
    {
        if (this != &other)
            SetRef(other.GetItemPointer(), other.IsRefCounting());
        return *this;
    }

    /// Exchanges the two words; no count changes.
    ConstRef& operator=(ConstRef&& other) noexcept
    {
        mWord.SwapContents(other.mWord);
        return *this;
    }

    /// Points at `item`. The new object is counted before the old one is released, so `item` may be an object that
    /// only the old one keeps alive. With the same object: a counting reference that is told to stop counting gives
    /// its unit up and becomes null (and uncounted); an uncounted one that is told to count starts counting.
    void SetRef(const T* item, bool doRefCount = true)
    {
        const T* current = GetItemPointer();
        const bool counting = IsRefCounting();
        if (item == current)
        {
            if (doRefCount == counting)
                return;
            if (doRefCount)
            {
                mWord.SetBool(true);
                if (item)
                    item->AddReference();
            }
            else
            {
                Reset();
                mWord.SetBool(false);
            }
            return;
        }
        PointerAndBool<const T>::CheckAlignment(item);
        if (doRefCount && item)
            item->AddReference();
        mWord.SetPointerAndBool(item, doRefCount);
        if (counting && current)
            Release(current);
    }

    /// Lets the object go and keeps the counting flag. The word is cleared before the object can be recycled or
    /// destroyed, so code run by that may use this reference.
    void Reset()
    {
        const T* current = GetItemPointer();
        if (!current)
            return;
        const bool counting = IsRefCounting();
        mWord.SetPointerAndBool(nullptr, counting);
        if (counting)
            Release(current);
    }

    const T* GetItemPointer() const { return mWord.GetPointer(); }
    const T* operator->() const { return GetItemPointer(); }
    const T& operator*() const { return *GetItemPointer(); }

    bool IsRefCounting() const { return mWord.GetBool(); }
    bool IsNull() const { return GetItemPointer() == nullptr; }
    explicit operator bool() const { return !IsNull(); }

    /// The address with the counting flag in bit 0.
    uintptr_t GetWord() const { return mWord.GetWord(); }

    void SwapContents(ConstRef& other) noexcept { mWord.SwapContents(other.mWord); }
    friend void swap(ConstRef& a, ConstRef& b) noexcept { a.SwapContents(b); }

    /// References are equal when they name the same object, whether they count or not.
    friend bool operator==(const ConstRef& a, const ConstRef& b) { return a.GetItemPointer() == b.GetItemPointer(); }
    friend bool operator==(const ConstRef& a, std::nullptr_t) { return a.IsNull(); }

private:
    template <typename U>
    friend class ConstRef;

    static void Release(const T* item)
    {
        const RefCountable* object = item;
        if (object->DropReference())
            DisposeOfUnreferencedObject(object);
    }

    PointerAndBool<const T> mWord{nullptr, true};
};

template <typename T>
class Ref
{
public:
    using ItemType = T;

    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(T* item, bool doRefCount = true) : mRef(item, doRefCount) {}

    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : mRef(other.mRef) {}

    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(Ref<U>&& other)
    noexcept : mRef(std::move(other.mRef)) {}

    /// As ConstRef::SetRef.
    void SetRef(T* item, bool doRefCount = true) { mRef.SetRef(item, doRefCount); }

    /// As ConstRef::Reset.
    void Reset() { mRef.Reset(); }

    T* GetItemPointer() const { return const_cast<T*>(mRef.GetItemPointer()); }
    T* operator->() const { return GetItemPointer(); }
    T& operator*() const { return *GetItemPointer(); }

    bool IsRefCounting() const { return mRef.IsRefCounting(); }
    bool IsNull() const { return mRef.IsNull(); }
    explicit operator bool() const { return !IsNull(); }
    uintptr_t GetWord() const { return mRef.GetWord(); }

    const ConstRef<T>& AsConstRef() const { return mRef; }
    operator const ConstRef<T>&() const { return mRef; }

    void SwapContents(Ref& other) noexcept { mRef.SwapContents(other.mRef); }
    friend void swap(Ref& a, Ref& b) noexcept { a.SwapContents(b); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.mRef == b.mRef; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.IsNull(); }

private:
    template <typename U>
    friend class Ref;
    template <typename U>
    friend class ConstRef;

    ConstRef<T> mRef;
};

/// The same object as a `To`, found with dynamic_cast, with the same counting flag; null when it is not a `To`.
template <typename To, typename From>
Ref<To> RefCast(const Ref<From>& from)
{
    To* item = dynamic_cast<To*>(from.GetItemPointer());
    return item ? Ref<To>(item, from.IsRefCounting()) : Ref<To>();
}

template <typename To, typename From>
ConstRef<To> RefCast(const ConstRef<From>& from)
{
    const To* item = dynamic_cast<const To*>(from.GetItemPointer());
    return item ? ConstRef<To>(item, from.IsRefCounting()) : ConstRef<To>();
}

} // namespace ostrum
