#include "ostrum/message/ZLibCodec.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/containers/Queue.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <new>

namespace ostrum
{
namespace
{

constexpr uint32_t kDependentMagic = FourCC("zlib");
constexpr uint32_t kIndependentMagic = FourCC("zlic");
constexpr uint32_t kPrefixBytes = 8;

/// Room beyond deflateBound that a sync flush may need.
constexpr uint32_t kDeflateSlackBytes = 21;

/// Deflate turns no byte into more than 1032 bytes (two one-bit codes for a copy of 258); the margin covers the
/// rounding of a short block.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateMarginBytes = 64;

constexpr int kWindowBits = 15;
constexpr int kDefaultMemoryLevel = 8;

// zlib's own state comes from the same non-throwing heap as everything else.
voidpf AllocateForZLib(voidpf, uInt numItems, uInt itemSize)
{
    const uint64_t size = uint64_t{numItems} * itemSize;
    return size > SIZE_MAX ? nullptr : new (std::nothrow) uint8_t[static_cast<size_t>(size)];
}

void FreeForZLib(voidpf, voidpf memory)
{
    delete[] static_cast<uint8_t*>(memory);
}

z_stream MakeStream()
{
    z_stream stream{};
    stream.zalloc = AllocateForZLib;
    stream.zfree = FreeForZLib;
    return stream;
}

} // namespace

struct ZLibCodec::Streams
{
    z_stream inflater = MakeStream();
    z_stream deflater = MakeStream();
    bool inflaterReady = false;
    bool deflaterReady = false;
};

ZLibCodec::ZLibCodec(int compressionLevel)
    : mCompressionLevel(std::clamp(compressionLevel, 0, 9)), mStreams(new (std::nothrow) Streams)
{
    if (!mStreams)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    // The macros pass the version of the zlib header that we were compiled with.
    mStreams->inflaterReady = inflateInit(&mStreams->inflater) == Z_OK;
    mStreams->deflaterReady = deflateInit2(&mStreams->deflater, mCompressionLevel, Z_DEFLATED, kWindowBits,
                                           kDefaultMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

ZLibCodec::~ZLibCodec()
{
    if (!mStreams)
        return;
    if (mStreams->inflaterReady)
        inflateEnd(&mStreams->inflater);
    if (mStreams->deflaterReady)
        deflateEnd(&mStreams->deflater);
}

ByteBufferRef ZLibCodec::Deflate(const uint8_t* rawBytes, uint32_t numRawBytes, bool independent, uint32_t headerBytes,
                                 uint32_t footerBytes)
{
    if (!rawBytes || !mStreams || !mStreams->deflaterReady)
        return {};
    z_stream& stream = mStreams->deflater;
    if (independent && deflateReset(&stream) != Z_OK)
    {
        mStreams->deflaterReady = false;
        return {};
    }

    const uint64_t bound = uint64_t{deflateBound(&stream, numRawBytes)} + kDeflateSlackBytes;
    const uint64_t totalBytes = uint64_t{headerBytes} + bound + footerBytes;
    if (totalBytes > UINT32_MAX)
        return {};
    ByteBufferRef block = ObtainByteBuffer(static_cast<uint32_t>(totalBytes));
    if (!block)
        return {};

    const uint32_t dataAt = headerBytes + kPrefixBytes;
    stream.next_in = const_cast<Bytef*>(rawBytes);
    stream.avail_in = numRawBytes;
    stream.next_out = block->GetBuffer() + dataAt;
    stream.avail_out = static_cast<uInt>(totalBytes - footerBytes - dataAt);
    stream.total_in = stream.total_out = 0;
    // All of the input must have gone in, and the flush must have found room to finish.
    if (deflate(&stream, Z_SYNC_FLUSH) != Z_OK || stream.avail_in != 0 || stream.avail_out == 0)
        return {};

    const auto numDataBytes = static_cast<uint32_t>(stream.total_out);
    if (block->SetNumBytes(dataAt + numDataBytes + footerBytes, true).IsError())
        return {};
    (void)block->FreeExtraBytes();

    ByteWriter prefix(block->GetBuffer() + headerBytes, kPrefixBytes);
    prefix.Write(independent ? kIndependentMagic : kDependentMagic, numRawBytes);
    return block;
}

ByteBufferRef ZLibCodec::Inflate(const uint8_t* blockBytes, uint32_t numBytes)
{
    if (!blockBytes || numBytes < kPrefixBytes || !mStreams || !mStreams->inflaterReady)
        return {};
    ByteReader in(blockBytes, numBytes);
    uint32_t magic = 0;
    uint32_t rawSize = 0;
    if (in.Read(magic, rawSize).IsError() || (magic != kDependentMagic && magic != kIndependentMagic) ||
        static_cast<int32_t>(rawSize) < 0)
        return {};
    const uint32_t numDataBytes = numBytes - kPrefixBytes;
    if (rawSize > kMaxInflateRatio * numDataBytes + kInflateMarginBytes)
        return {}; // a lie about the size, which would have us allocate what the data can never fill

    z_stream& stream = mStreams->inflater;
    if (magic == kIndependentMagic && inflateReset(&stream) != Z_OK)
    {
        mStreams->inflaterReady = false;
        return {};
    }
    ByteBufferRef raw = ObtainByteBuffer(rawSize);
    if (!raw)
        return {};

    Bytef noRoom = 0; // zlib wants somewhere to write even when nothing is to be written
    stream.next_in = const_cast<Bytef*>(blockBytes + kPrefixBytes);
    stream.avail_in = numDataBytes;
    stream.next_out = rawSize > 0 ? raw->GetBuffer() : &noRoom;
    stream.avail_out = rawSize;
    stream.total_in = stream.total_out = 0;
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    if ((result != Z_OK && result != Z_STREAM_END) || stream.total_out != rawSize)
        return {};
    return raw;
}

namespace
{

/// Owns every thread's codecs until the library unloads; each thread finds its own through a plain thread-local
/// pointer, which costs nothing when the thread ends.
class ThreadCodecStore
{
public:
    ~ThreadCodecStore() { sGone = true; }

    ZLibCodec* Adopt(ZLibCodec* codec)
    {
        const MutexGuard guard(mLock);
        if (!mCodecs.Append(Ref<ZLibCodec>(codec)))
            return nullptr; // the reference that failed to go in has deleted the codec
        return codec;
    }

    /// Once the store is gone at unload, no thread may use the codecs it owned.
    static bool IsGone() { return sGone; }

private:
    static inline std::atomic<bool> sGone = false;
    Mutex mLock;
    Queue<Ref<ZLibCodec>> mCodecs;
};

ThreadCodecStore& GetThreadCodecStore()
{
    static ThreadCodecStore store;
    return store;
}

constexpr int kNumLevels = 10;
thread_local std::array<ZLibCodec*, kNumLevels> tThreadCodecs{};

} // namespace

ZLibCodec* GetThreadLocalZLibCodec(int compressionLevel)
{
    if (static_cast<unsigned>(compressionLevel) >= kNumLevels || ThreadCodecStore::IsGone())
        return nullptr;
    ZLibCodec*& slot = tThreadCodecs[static_cast<size_t>(compressionLevel)];
    if (slot)
        return slot;
    ZLibCodec* codec = new (std::nothrow) ZLibCodec(compressionLevel);
    if (!codec)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return nullptr;
    }
    slot = GetThreadCodecStore().Adopt(codec);
    return slot;
}

} // namespace ostrum
