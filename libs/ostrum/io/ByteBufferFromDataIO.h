#pragma once

#include "ostrum/io/DataIO.h"
#include "ostrum/message/ByteBuffer.h"

/// Reading what is left of a seekable DataIO into one buffer, as a settings reader does with a whole file.
namespace ostrum
{

/// The bytes from the current position to the end, in a new buffer from `pool`; at the end, an empty buffer. Null when
/// the length cannot be told, exceeds 4 GiB - 1, or no buffer can be had. A read that stops early gives the bytes read.
[[nodiscard]] ByteBufferRef GetByteBufferFromSeekableDataIO(ObjectPool<ByteBuffer>& pool, SeekableDataIO& dataIO);
[[nodiscard]] ByteBufferRef GetByteBufferFromSeekableDataIO(SeekableDataIO& dataIO);

} // namespace ostrum
