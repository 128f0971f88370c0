#pragma once

#include "ostrum/base/NotCopyable.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/ByteBuffer.h"

#include <cstdint>
#include <memory>

/// Compresses byte ranges with zlib into blocks of this form, all integers little-endian:
///
///     header    H bytes, left for the caller
///     magic     uint32 'zlib' for a dependent block, 'zlic' for an independent one
///     raw size  uint32, the number of bytes before compression; readers refuse 0x80000000 and above
///     data      zlib deflate output (zlib header, 15-bit window), ended with a sync flush
///     footer    F bytes, left for the caller
///
/// A codec's deflate stream runs on from block to block: a dependent block uses the history of the blocks before it
/// and can be expanded only by one inflater that has expanded all of them in order. An independent block restarts the
/// stream and can be expanded by any inflater.
///
/// A codec carries stream state from call to call, so one thread at a time uses it; every failure gives a null
/// buffer. A failed reset leaves that direction unusable for good; the other one goes on working.
namespace ostrum
{

class ZLibCodec : public RefCountable, NotCopyable
{
public:
    /// The level is clamped into 0 to 9.
    explicit ZLibCodec(int compressionLevel);
    ~ZLibCodec() override;

    int GetCompressionLevel() const { return mCompressionLevel; }

    /// A block of the raw bytes with room for `headerBytes` in front and `footerBytes` behind.
    [[nodiscard]] ByteBufferRef Deflate(const uint8_t* rawBytes, uint32_t numRawBytes, bool independent,
                                        uint32_t headerBytes = 0, uint32_t footerBytes = 0);

    /// The raw bytes of a block that starts at `blockBytes` with its magic; bytes after the data count as input.
    /// A block that claims more raw bytes than deflate could have made of it fails before anything is allocated.
    [[nodiscard]] ByteBufferRef Inflate(const uint8_t* blockBytes, uint32_t numBytes);

private:
    struct Streams;

    int mCompressionLevel;
    std::unique_ptr<Streams> mStreams;
};

/// The calling thread's codec of that level, made on first use and kept until the library unloads; null for a level
/// outside 0 to 9 or when none could be made.
ZLibCodec* GetThreadLocalZLibCodec(int compressionLevel);

} // namespace ostrum
