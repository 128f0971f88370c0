/*
 * Sizes a pooled buffer by the distance from the position to the end, then fills it in one pass.
 */
#include "ostrum/io/ByteBufferFromDataIO.h"

#include <algorithm>

namespace ostrum
{

ByteBufferRef GetByteBufferFromSeekableDataIO(ObjectPool<ByteBuffer>& pool, SeekableDataIO& dataIO)
{
    const int64_t length = dataIO.GetLength();
    if (length < 0)
        return {};
    // Length 100 at position 40 leaves 60. An unknown position of -1 counts as the start, and one
    // past the end gives a negative rest, refused below.
    const int64_t remaining = length - std::max<int64_t>(dataIO.GetPosition(), 0);
    if (remaining < 0 || remaining > int64_t{UINT32_MAX})
        return {};
    ByteBufferRef buffer = ObtainByteBuffer(pool, static_cast<uint32_t>(remaining));
    if (!buffer)
        return {};
    // Shrinking keeps the storage and cannot fail.
    (void)buffer->SetNumBytes(dataIO.ReadFully(buffer->GetBuffer(), buffer->GetNumBytes()), true);
    return buffer;
}

ByteBufferRef GetByteBufferFromSeekableDataIO(SeekableDataIO& dataIO)
{
    return GetByteBufferFromSeekableDataIO(GetByteBufferObjectPool(), dataIO);
}

} // namespace ostrum
