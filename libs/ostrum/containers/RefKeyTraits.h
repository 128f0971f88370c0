#pragma once

#include "ostrum/containers/HashKeyTraits.h"
#include "ostrum/containers/Ref.h"

/// Tables keyed by references know a key by the object it names: they hash its address as they hash a plain pointer,
/// and compare addresses. Whether a reference counts plays no part, and a null reference is a key like any other.
namespace ostrum
{

template <typename T>
struct HashKeyTraits<ConstRef<T>>
{
    static uint32_t Hash(const ConstRef<T>& key) { return HashObjectAddress(key.GetItemPointer()); }
    static bool Equal(const ConstRef<T>& stored, const ConstRef<T>& key)
    {
        return stored.GetItemPointer() == key.GetItemPointer();
    }
};

template <typename T>
struct HashKeyTraits<Ref<T>>
{
    static uint32_t Hash(const Ref<T>& key) { return HashObjectAddress(key.GetItemPointer()); }
    static bool Equal(const Ref<T>& stored, const Ref<T>& key)
    {
        return stored.GetItemPointer() == key.GetItemPointer();
    }
};

} // namespace ostrum
