/*
 * Keeps raw bytes in one storage block, taken from an optional strategy or from the heap, and
 * tracks the valid length apart from the allocated length. Setting or resizing reuses the block
 * when it is large enough; growth goes through AllocateStorage and ReplaceStorage, or through
 * ReallocateStorage when the old bytes must stay. FreeStorage picks its release route from
 * mStrategy, so a block must be released under the strategy that supplied it. The free functions
 * at the end take buffers from a pool and turn Flattenable objects into bytes and back.
 */
#include "ostrum/message/ByteBuffer.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace ostrum
{
namespace
{

/// Whether `bytes` lies in [begin, begin + size), for pointers that may come from anywhere.
bool Lies(const uint8_t* bytes, const uint8_t* begin, uint32_t size)
{
    // std::less gives a total order over unrelated pointers, which a plain < does not guarantee.
    // The end is exclusive, so a pointer just past the bytes does not count, and a null begin
    // contains nothing.
    return begin && std::less_equal<>()(begin, bytes) && std::less<>()(bytes, begin + size);
}

} // namespace

ByteBuffer::ByteBuffer(uint32_t numBytes, const uint8_t* bytes, IMemoryAllocationStrategy* strategy)
    : mStrategy(strategy)
{
    (void)SetBuffer(numBytes, bytes);
}

ByteBuffer::ByteBuffer(const ByteBuffer& other) : FlatCountable(other)
{
    (void)SetBuffer(other.mNumValidBytes, other.mBuffer);
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other)
{
    if (&other != this)
        (void)SetBuffer(other.mNumValidBytes, other.mBuffer);
    return *this;
}

ByteBuffer::~ByteBuffer()
{
    Clear(true);
}

status_t ByteBuffer::SetBuffer(uint32_t numBytes, const uint8_t* bytes)
{
    if (Lies(bytes, mBuffer, mNumValidBytes))
    {
        // With 10 valid bytes and a source at offset 4, 6 are available: asking for 8 is refused,
        // asking for 6 moves them to the front.
        const auto offset = static_cast<uint32_t>(bytes - mBuffer);
        const uint32_t available = mNumValidBytes - offset;
        if (numBytes > available)
        {
            OSTRUM_LOG(LogLevel::Critical,
                       "ByteBuffer::SetBuffer();  Attempted to read %u bytes off the end of our internal buffer!\n",
                       numBytes - available);
            return kBadArgument;
        }
        if (offset > 0)
            std::memmove(mBuffer, bytes, numBytes);
        return SetNumBytes(numBytes, true);
    }

    // A source in the unused part of the storage must survive until it has been copied.
    const bool sourceInStorage = Lies(bytes, mBuffer, mNumAllocatedBytes);
    // With 100 bytes allocated, a request for 49 frees the block and allocates 49, while a request
    // for 50 stays in it.
    if (numBytes < (mNumAllocatedBytes >> 1) && !sourceInStorage)
        FreeStorage();
    // Cleared before the allocation, so that a failure leaves an empty buffer rather than the old
    // bytes.
    mNumValidBytes = 0;
    if (numBytes > mNumAllocatedBytes)
    {
        uint8_t* storage = AllocateStorage(numBytes);
        if (!storage)
            return kOutOfMemory;
        if (bytes)
            std::memcpy(storage, bytes, numBytes);
        ReplaceStorage(storage, numBytes);
        return kSuccess;
    }
    mNumValidBytes = numBytes;
    if (bytes && mBuffer)
        std::memmove(mBuffer, bytes, numBytes);
    return kSuccess;
}

status_t ByteBuffer::SetNumBytes(uint32_t newNumBytes, bool retainData)
{
    if (newNumBytes <= mNumAllocatedBytes)
    {
        mNumValidBytes = newNumBytes;
        return kSuccess;
    }
    if (retainData)
    {
        // ReplaceStorage must not follow a successful reallocation, since it would free the old
        // block a second time.
        uint8_t* storage = ReallocateStorage(newNumBytes);
        if (!storage)
            return kOutOfMemory;
        mBuffer = storage; // the old storage went with the reallocation
        mNumValidBytes = mNumAllocatedBytes = newNumBytes;
        return kSuccess;
    }
    uint8_t* storage = AllocateStorage(newNumBytes);
    if (!storage)
        return kOutOfMemory;
    ReplaceStorage(storage, newNumBytes);
    return kSuccess;
}

void ByteBuffer::Clear(bool releaseBuffers)
{
    if (releaseBuffers)
        FreeStorage();
    mNumValidBytes = 0;
}

status_t ByteBuffer::FreeExtraBytes()
{
    if (mNumValidBytes >= mNumAllocatedBytes)
        return kSuccess;
    if (mNumValidBytes == 0)
    {
        FreeStorage(); // rather than a reallocation to 0 bytes, whose meaning differs between heaps
        return kSuccess;
    }
    uint8_t* storage = ReallocateStorage(mNumValidBytes);
    if (!storage)
        return kOutOfMemory;
    mBuffer = storage;
    mNumAllocatedBytes = mNumValidBytes;
    return kSuccess;
}

status_t ByteBuffer::CopyFromImplementation(const Flattenable& source)
{
    const uint32_t numBytes = source.FlattenedSize();
    if (numBytes > mNumAllocatedBytes)
    {
        uint8_t* storage = AllocateStorage(numBytes);
        if (!storage)
            return kOutOfMemory;
        ReplaceStorage(storage, numBytes);
    }
    else
        mNumValidBytes = numBytes;

    // The writer is bounded by the announced size. The earlier contents are given up by now, so a
    // failure from here on does not restore them.
    ByteWriter out(mBuffer, numBytes);
    source.Flatten(out);
    OSTRUM_RETURN_ON_ERROR(out.GetStatus());
    // A source that writes fewer bytes than it announced would leave stale or unset bytes at the
    // end, so that counts as a failure.
    return out.GetPosition() == numBytes ? kSuccess : kLogicError;
}

uint8_t* ByteBuffer::AllocateStorage(uint32_t numBytes)
{
    void* storage = mStrategy ? mStrategy->Allocate(numBytes) : new (std::nothrow) uint8_t[numBytes];
    if (!storage)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return static_cast<uint8_t*>(storage);
}

uint8_t* ByteBuffer::ReallocateStorage(uint32_t newNumBytes)
{
    if (mStrategy)
    {
        void* storage = mStrategy->Reallocate(mBuffer, newNumBytes, mNumAllocatedBytes, true);
        if (!storage)
            OSTRUM_WARN_OUT_OF_MEMORY();
        return static_cast<uint8_t*>(storage);
    }
    // The old block is kept until the copy is done, so a failed allocation leaves mBuffer usable.
    uint8_t* storage = AllocateStorage(newNumBytes);
    if (!storage)
        return nullptr;
    // The minimum covers both directions: growing from 8 to 20 bytes copies 8, and trimming from
    // 20 to 8 copies 8 as well.
    if (mBuffer)
        std::memcpy(storage, mBuffer, std::min(mNumAllocatedBytes, newNumBytes));
    delete[] mBuffer;
    return storage;
}

void ByteBuffer::FreeStorage()
{
    if (mBuffer)
    {
        if (mStrategy)
            mStrategy->Free(mBuffer, mNumAllocatedBytes);
        else
            delete[] mBuffer;
    }
    // Reset so that a second call finds nothing to free; mNumValidBytes is left to the caller.
    mBuffer = nullptr;
    mNumAllocatedBytes = 0;
}

void ByteBuffer::ReplaceStorage(uint8_t* storage, uint32_t numBytes)
{
    FreeStorage();
    mBuffer = storage;
    mNumValidBytes = mNumAllocatedBytes = numBytes;
}

ObjectPool<ByteBuffer>& GetByteBufferObjectPool()
{
    return GetGlobalObjectPool<ByteBuffer>();
}

ByteBufferRef ObtainByteBuffer(ObjectPool<ByteBuffer>& pool, uint32_t numBytes, const uint8_t* bytes)
{
    ByteBufferRef buffer = pool.ObtainRef();
    if (buffer && buffer->SetBuffer(numBytes, bytes).IsError())
        buffer.Reset();
    return buffer;
}

ByteBufferRef ObtainByteBuffer(uint32_t numBytes, const uint8_t* bytes)
{
    return ObtainByteBuffer(GetByteBufferObjectPool(), numBytes, bytes);
}

ByteBufferRef FlattenToByteBuffer(const Flattenable& object)
{
    ByteBufferRef buffer = ObtainByteBuffer(object.FlattenedSize());
    if (buffer)
    {
        ByteWriter out(buffer->GetBuffer(), buffer->GetNumBytes());
        object.Flatten(out);
        if (out.GetStatus().IsError() || out.GetPosition() != buffer->GetNumBytes())
            buffer.Reset(); // a form that did not come out as announced would be read back as garbage
    }
    return buffer;
}

status_t UnflattenFromByteBuffer(Flattenable& object, const ConstByteBufferRef& buffer)
{
    if (!buffer)
        return kBadArgument;
    return object.Unflatten(buffer->GetBuffer(), buffer->GetNumBytes());
}

} // namespace ostrum
