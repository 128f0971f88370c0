#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/FlatCountable.h"

#include <cstddef>
#include <cstdint>
#include <span>

/// Reference-counted arrays of raw bytes: flattened messages on their way to and from a stream, compressed blocks,
/// raw data items of messages. Every buffer of the system comes from one process-wide pool, so making one per message
/// costs no heap allocation for the object itself.
///
/// Storage is allocated at exactly the size asked for, and reused while it is large enough: SetBuffer gives it back
/// only when less than half of it is needed, SetNumBytes never shrinks it, FreeExtraBytes trims it. An allocation that
/// fails is reported (the out-of-memory warning and "Out of Memory") and, except where a method says otherwise,
/// leaves the buffer as it was.
///
/// A buffer is not locked: one thread uses it at a time, and buffers move between threads by reference.
namespace ostrum
{

/// Where a buffer's storage comes from, when not from the heap. Sizes in bytes.
class IMemoryAllocationStrategy
{
public:
    virtual ~IMemoryAllocationStrategy() = default;

    /// Null when the memory cannot be had.
    virtual void* Allocate(size_t size) = 0;

    /// Null when the memory cannot be had; `old` is then still valid. With `retainData` the old bytes are kept in
    /// front.
    virtual void* Reallocate(void* old, size_t newSize, size_t oldSize, bool retainData) = 0;

    virtual void Free(void* memory, size_t size) = 0;

protected:
    IMemoryAllocationStrategy() = default;
    IMemoryAllocationStrategy(const IMemoryAllocationStrategy&) = default;
    IMemoryAllocationStrategy& operator=(const IMemoryAllocationStrategy&) = default;
};

class ByteBuffer : public FlatCountable
{
public:
    /// Holds `numBytes` bytes copied from `bytes`, or unset bytes when `bytes` is null; empty when that cannot be had.
    /// The strategy must outlive the buffer.
    explicit ByteBuffer(uint32_t numBytes = 0, const uint8_t* bytes = nullptr,
                        IMemoryAllocationStrategy* strategy = nullptr);

    /// Copies the valid bytes; a copy that cannot get its storage is empty. Neither copies the strategy.
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer& operator=(const ByteBuffer& other);

    ~ByteBuffer() override;

    /// Holds `numBytes` bytes copied from `bytes` (unset bytes when null), which may lie inside this buffer's valid
    /// bytes. A source inside that runs past them is refused ("Bad Argument") and changes nothing. When the storage
    /// must grow and cannot, the buffer is left empty with its old storage.
    [[nodiscard]] status_t SetBuffer(uint32_t numBytes, const uint8_t* bytes);

    /// Makes the buffer `newNumBytes` long; with `retainData` what it held stays in front.
    [[nodiscard]] status_t SetNumBytes(uint32_t newNumBytes, bool retainData);

    /// Empties the buffer; with `releaseBuffers` its storage goes too.
    void Clear(bool releaseBuffers = false);

    /// Trims the storage to the valid bytes.
    [[nodiscard]] status_t FreeExtraBytes();

    uint8_t* GetBuffer() { return mBuffer; }
    const uint8_t* GetBuffer() const { return mBuffer; }
    uint32_t GetNumBytes() const { return mNumValidBytes; }
    uint32_t GetNumAllocatedBytes() const { return mNumAllocatedBytes; }
    std::span<const uint8_t> GetBytes() const { return {mBuffer, mNumValidBytes}; }
    std::span<uint8_t> GetBytes() { return {mBuffer, mNumValidBytes}; }

    // The byte form is the valid bytes as they are, of the raw type; any type of bytes can be read into a buffer.
    bool IsFixedSize() const override { return false; }
    uint32_t TypeCode() const override { return kRawTypeCode; }
    uint32_t FlattenedSize() const override { return mNumValidBytes; }
    void Flatten(ByteWriter& out) const override { out.WriteBytes(GetBytes()); }
    bool AllowsTypeCode(uint32_t) const override { return true; }
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override
    {
        return SetBuffer(numBytes, bytes);
    }

    /// Becomes the byte form of `source`, written straight into this buffer's storage.
    [[nodiscard]] status_t CopyFromImplementation(const Flattenable& source) override;

private:
    uint8_t* AllocateStorage(uint32_t numBytes);
    uint8_t* ReallocateStorage(uint32_t newNumBytes);
    void FreeStorage();
    void ReplaceStorage(uint8_t* storage, uint32_t numBytes);

    uint8_t* mBuffer = nullptr;
    uint32_t mNumValidBytes = 0;
    uint32_t mNumAllocatedBytes = 0;
    IMemoryAllocationStrategy* mStrategy = nullptr;
};

using ByteBufferRef = Ref<ByteBuffer>;
using ConstByteBufferRef = ConstRef<ByteBuffer>;

/// The process-wide pool of buffers; never destroyed.
ObjectPool<ByteBuffer>& GetByteBufferObjectPool();

/// A pooled buffer of `numBytes` bytes, filled from `bytes` when given; null when the pool has no buffer or the
/// storage cannot be had.
[[nodiscard]] ByteBufferRef ObtainByteBuffer(ObjectPool<ByteBuffer>& pool, uint32_t numBytes,
                                             const uint8_t* bytes = nullptr);
[[nodiscard]] ByteBufferRef ObtainByteBuffer(uint32_t numBytes, const uint8_t* bytes = nullptr);

/// A new pooled buffer holding the object's byte form; null when none could be had.
[[nodiscard]] ByteBufferRef FlattenToByteBuffer(const Flattenable& object);

/// Reads the object from the buffer's valid bytes; "Bad Argument" for a null buffer.
[[nodiscard]] status_t UnflattenFromByteBuffer(Flattenable& object, const ConstByteBufferRef& buffer);

} // namespace ostrum
