/*
 * Tests ZLibCodec by round trips, by the bytes of its blocks and by feeding it bad input.
 * Deflate() turns raw bytes into a block with an 8-byte prefix, a magic and the raw size, followed
 * by zlib data; Inflate() reverses that or gives null. A codec keeps stream state between calls,
 * so dependent blocks must be expanded in order by one codec, while independent ones can go to a
 * fresh codec. PlainInflater checks the same data with zlib alone.
 */
#include "ostrum/message/ZLibCodec.h"

#include "support/AllocationCounter.h"
#include "support/Bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <thread>

namespace ostrum
{
namespace
{

using support::Bytes;
using support::Hex;
using support::Join;
using ::testing::ElementsAreArray;

/// Text-like bytes, which compress well but not to nothing.
Bytes Sample(uint32_t size, uint32_t seed)
{
    // Takes the generator's output directly, without a distribution, so a seed gives the same
    // bytes on every platform.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>('a' + random() % 6);
    return bytes;
}

Bytes Contents(const ByteBufferRef& buffer)
{
    // Null and an empty buffer both give an empty result, so tests that must tell them apart check
    // the reference itself.
    return buffer ? Bytes(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetNumBytes()) : Bytes();
}

Bytes Data(const ByteBufferRef& block)
{
    // Skips the 4-byte magic and the 4-byte raw size. The block must not be null.
    return {block->GetBuffer() + 8, block->GetBuffer() + block->GetNumBytes()};
}

/// zlib used directly, to show that the blocks are what any inflater expects.
class PlainInflater
{
public:
    PlainInflater() { EXPECT_EQ(inflateInit(&mStream), Z_OK); }
    ~PlainInflater() { inflateEnd(&mStream); }
    // zlib's internal state points back to its z_stream, so a copied stream would not work and
    // would be ended twice.
    PlainInflater(const PlainInflater&) = delete;
    PlainInflater& operator=(const PlainInflater&) = delete;

    Bytes Inflate(Bytes data, size_t rawSize)
    {
        // The 16 spare bytes let output that is too long appear in the result, where the
        // comparison catches it.
        Bytes raw(rawSize + 16);
        mStream.next_in = data.data();
        mStream.avail_in = static_cast<uInt>(data.size());
        mStream.next_out = raw.data();
        mStream.avail_out = static_cast<uInt>(raw.size());
        const uLong before = mStream.total_out;
        // Z_OK rather than Z_STREAM_END is expected, as the blocks end in a sync flush and the
        // stream stays open for the next one.
        EXPECT_EQ(inflate(&mStream, Z_SYNC_FLUSH), Z_OK);
        EXPECT_EQ(mStream.avail_in, 0u);
        // total_out adds up over the whole stream, so the difference is what this call produced.
        raw.resize(mStream.total_out - before);
        return raw;
    }

private:
    // Zeroed so that inflateInit finds null allocator pointers and uses zlib's default ones.
    z_stream mStream{};
};

TEST(ZLibCodec, AnIndependentBlockIsAZlibStreamBehindItsPrefix)
{
    ZLibCodec codec(6);
    const Bytes raw = Sample(1000, 1);
    // The last two arguments reserve 4 bytes before the block and 3 after it, hence the offsets
    // below. The prefix starts at 4 and the data at 12.
    const ByteBufferRef block = codec.Deflate(raw.data(), 1000, true, 4, 3);
    ASSERT_TRUE(block);
    const Bytes bytes = Contents(block);
    // The raw size is little-endian: 1000 is 0x3E8, stored as E8 03 00 00.
    EXPECT_THAT(Bytes(bytes.begin() + 4, bytes.begin() + 12), ElementsAreArray(Hex("63 69 6C 7A  E8 03 00 00")));
    const Bytes data(bytes.begin() + 12, bytes.end() - 3);
    EXPECT_THAT(Bytes(data.end() - 4, data.end()), ElementsAreArray(Hex("00 00 FF FF"))); // a sync flush, not a finish
    EXPECT_EQ(data[0], 0x78);                                                             // the zlib header
    EXPECT_LT(data.size(), raw.size());
    EXPECT_EQ(PlainInflater().Inflate(data, raw.size()), raw);

    // The compression level affects deflating alone, so a codec of another level can expand the
    // block.
    ZLibCodec other(1);
    const Bytes prefixAndData(bytes.begin() + 4, bytes.end() - 3);
    EXPECT_EQ(Contents(other.Inflate(prefixAndData.data(), static_cast<uint32_t>(prefixAndData.size()))), raw);
}

TEST(ZLibCodec, DependentBlocksContinueOneStream)
{
    ZLibCodec deflater(6);
    const Bytes first = Sample(3000, 2);
    const Bytes second = Sample(3000, 2); // the same again, so that the second block leans on the first
    const ByteBufferRef blockOne = deflater.Deflate(first.data(), 3000, false);
    const ByteBufferRef blockTwo = deflater.Deflate(second.data(), 3000, false);
    ASSERT_TRUE(blockOne && blockTwo);
    EXPECT_THAT(Bytes(blockTwo->GetBuffer(), blockTwo->GetBuffer() + 4), ElementsAreArray(Hex("62 69 6C 7A")));
    // On their own, 3000 random picks from six letters need about 3000 * 2.58 / 8 = 970 bytes.
    // Under 100 is possible just by referring back to the first block.
    EXPECT_LT(blockTwo->GetNumBytes(), 100u);

    PlainInflater plain;
    EXPECT_EQ(plain.Inflate(Data(blockOne), 3000), first);
    EXPECT_EQ(plain.Inflate(Data(blockTwo), 3000), second);

    ZLibCodec inflater(6);
    EXPECT_EQ(Contents(inflater.Inflate(blockOne->GetBuffer(), blockOne->GetNumBytes())), first);
    EXPECT_EQ(Contents(inflater.Inflate(blockTwo->GetBuffer(), blockTwo->GetNumBytes())), second);

    ZLibCodec fresh(6);
    // This codec never saw the first block, so it lacks the history that the second refers to.
    EXPECT_FALSE(fresh.Inflate(blockTwo->GetBuffer(), blockTwo->GetNumBytes()));

    // An independent block expands anywhere, also after the dependent ones.
    const ByteBufferRef restart = deflater.Deflate(first.data(), 3000, true);
    ASSERT_TRUE(restart);
    EXPECT_EQ(Contents(inflater.Inflate(restart->GetBuffer(), restart->GetNumBytes())), first);
    EXPECT_EQ(Contents(ZLibCodec(0).Inflate(restart->GetBuffer(), restart->GetNumBytes())), first);
}

TEST(ZLibCodec, EmptyInputMakesABlockThatExpandsToNothing)
{
    ZLibCodec codec(6);
    // Gives Deflate() a valid address for zero bytes; a null pointer is refused even with length
    // zero, as the last line checks.
    const uint8_t nothing = 0;
    const ByteBufferRef block = codec.Deflate(&nothing, 0, true);
    ASSERT_TRUE(block);
    const ByteBufferRef raw = ZLibCodec(6).Inflate(block->GetBuffer(), block->GetNumBytes());
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->GetNumBytes(), 0u);
    EXPECT_FALSE(codec.Deflate(nullptr, 0, true));
}

TEST(ZLibCodec, LevelsAreClamped)
{
    EXPECT_EQ(ZLibCodec(-5).GetCompressionLevel(), 0);
    EXPECT_EQ(ZLibCodec(12).GetCompressionLevel(), 9);
    const Bytes raw = Sample(500, 3);
    ZLibCodec stored(-5);
    const ByteBufferRef block = stored.Deflate(raw.data(), 500, true);
    ASSERT_TRUE(block);
    EXPECT_GT(block->GetNumBytes(), 500u); // level 0 stores
    EXPECT_EQ(Contents(ZLibCodec(9).Inflate(block->GetBuffer(), block->GetNumBytes())), raw);
}

TEST(ZLibCodec, MalformedBlocksGiveNull)
{
    ZLibCodec deflater(6);
    const Bytes raw = Sample(200, 4);
    // The cases below vary this good block, whose raw size of 200 is C8 in the prefix.
    const Bytes good = Contents(deflater.Deflate(raw.data(), 200, true));
    const Bytes data(good.begin() + 8, good.end());
    const Bytes cases[] = {
        Bytes(good.begin(), good.begin() + 7),                                      // shorter than the prefix
        Join({Hex("63 69 6C 7B  C8 00 00 00"), data}),                              // another magic
        Join({Hex("63 69 6C 7A  00 00 00 80"), data}),                              // a negative raw size
        Join({Hex("63 69 6C 7A  C9 00 00 00"), data}),                              // one byte more than there is
        Join({Hex("63 69 6C 7A  C8 00 00 00"), Hex("01 02 03 04 05 06 07 08 09")}), // not deflate data
    };
    for (const Bytes& block : cases)
        EXPECT_FALSE(ZLibCodec(6).Inflate(block.data(), static_cast<uint32_t>(block.size())));
    EXPECT_FALSE(ZLibCodec(6).Inflate(nullptr, 100));
    // The unchanged block still expands, so the failures above come from the changes made to it.
    EXPECT_EQ(Contents(ZLibCodec(6).Inflate(good.data(), static_cast<uint32_t>(good.size()))), raw);
}

TEST(ZLibCodec, ABlockThatClaimsTwoGigabytesFailsFastWithLittleMemory)
{
    ZLibCodec codec(6);
    const ByteBufferRef warm = ObtainByteBuffer(1); // the pool's slab is not what we measure
    // The prefixes claim 0x7FFFFFFF and 0x40000000 raw bytes with hardly any data behind them. The
    // claimed size must not be allocated up front, or the limit of 64 KiB is passed.
    const Bytes blocks[] = {
        Hex("63 69 6C 7A  FF FF FF 7F  78 9C 00 00 00 FF FF 00"),
        Hex("62 69 6C 7A  00 00 00 40  78 9C"),
    };
    for (const Bytes& block : blocks)
    {
        support::AllocationCounter counter;
        EXPECT_FALSE(codec.Inflate(block.data(), static_cast<uint32_t>(block.size())));
        EXPECT_LT(counter.GetTotalBytes(), 64u * 1024);
    }
}

TEST(ZLibCodec, FailedAllocationsGiveNull)
{
    ZLibCodec codec(6);
    // Made before the counter starts failing allocations, because the sample needs memory itself.
    const Bytes raw = Sample(100, 5);
    support::AllocationCounter counter;
    counter.FailAfter(0);
    EXPECT_FALSE(codec.Deflate(raw.data(), 100, true));
    EXPECT_EQ(ZLibCodec(6).Deflate(raw.data(), 100, true), nullptr); // neither stream could start
}

TEST(ThreadLocalZLibCodec, EachThreadKeepsItsOwnCodecOfEachLevel)
{
    ZLibCodec* mine = GetThreadLocalZLibCodec(6);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetThreadLocalZLibCodec(6), mine);
    EXPECT_EQ(mine->GetCompressionLevel(), 6);
    // Levels outside 0 to 9 give null here, whereas the constructor clamps them.
    EXPECT_EQ(GetThreadLocalZLibCodec(10), nullptr);
    EXPECT_EQ(GetThreadLocalZLibCodec(-1), nullptr);

    ZLibCodec* theirs = nullptr;
    std::thread([&] { theirs = GetThreadLocalZLibCodec(6); }).join();
    EXPECT_NE(theirs, nullptr);
    // The pointer is compared but not dereferenced, as a thread's own codec may be gone once the
    // thread ends.
    EXPECT_NE(theirs, mine);
}

} // namespace
} // namespace ostrum
