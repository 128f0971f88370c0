/*
 * Tests MessageIOGateway from both ends: the exact bytes of its frames, and its conduct under
 * short transfers, small budgets, bad input and failed allocations. A StreamRig ties a gateway to
 * two in-memory pipes; bytes fed in come out as Messages at its receiver, and queued Messages come
 * out as bytes. Expected bytes are written by hand or made by calling zlib directly, so an error
 * shared by the gateway's own encoder and decoder can't hide. The last test swaps the stream for
 * datagrams, where each packet stands alone.
 */
#include "ostrum/io/MessageIOGateway.h"
#include "../message/RandomMessages.h"
#include "FakeDataIO.h"
#include "ostrum/io/MessageReuseTag.h"
#include "support/AllocationCounter.h"
#include "support/StatusMatchers.h"
#include "support/WireBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

namespace ostrum
{
namespace
{

using support::Bytes;
using support::Code;
using support::Entry;
using support::Header;
using support::Hex;
using support::Join;
using support::Word;
using ::testing::ElementsAreArray;
using testing::FakePackets;
using testing::FakeStream;
using testing::RecordingReceiver;

// The encoding word of a frame: kEnc0 marks a plain body, the other two a compressed one.
constexpr uint32_t kEnc0 = 0x456E6330;
constexpr uint32_t kEnc6 = 0x456E6336;
constexpr uint32_t kEnc9 = 0x456E6339;

/// A gateway on a fake stream, with its two pipes.
struct StreamRig
{
    // Members are built in the order of their declaration, so `in` and `out` must stay declared
    // ahead of `io`, whose stream keeps references to them.
    explicit StreamRig(uint32_t encoding = kEnc0) : gateway(new MessageIOGateway(encoding)), io(new FakeStream(in, out))
    {
        gateway->SetDataIO(io);
    }

    /// Feeds bytes and runs one input pass.
    int32_t Receive(const Bytes& bytes, uint32_t maxBytes = UINT32_MAX)
    {
        // Appends to whatever an earlier pass left unread. The result is that of DoInput: the
        // number of bytes taken, or -1 once the stream has failed.
        in.insert(in.end(), bytes.begin(), bytes.end());
        return gateway->DoInput(receiver, maxBytes);
    }

    Bytes Sent()
    {
        // Empties the pipe, so each call gives just the bytes written since the last one.
        Bytes bytes(out.begin(), out.end());
        out.clear();
        return bytes;
    }

    std::deque<uint8_t> in;
    std::deque<uint8_t> out;
    Ref<MessageIOGateway> gateway;
    Ref<FakeStream> io;
    RecordingReceiver receiver;
};

// The size counts the body without the 8 bytes of size and encoding in front: a body of 30 bytes
// makes a frame of 38.
Bytes Frame(uint32_t encoding, const Bytes& body)
{
    return Join({Word(static_cast<uint32_t>(body.size())), Word(encoding), body});
}

/// zlib used directly, as a peer would: one deflate stream whose blocks end with a sync flush.
class PlainDeflater
{
public:
    explicit PlainDeflater(int level) { EXPECT_EQ(deflateInit(&mStream, level), Z_OK); }
    ~PlainDeflater() { deflateEnd(&mStream); }
    // A copy would share the zlib state, and both destructors would then free it.
    PlainDeflater(const PlainDeflater&) = delete;
    PlainDeflater& operator=(const PlainDeflater&) = delete;

    /// A dependent block of the codec's form: 'zlib', the raw size, the deflate data.
    Bytes Block(Bytes raw)
    {
        // The spare 64 bytes leave room for small or incompressible input, which deflate makes
        // longer. All of the output has to fit, as deflate is called just once.
        Bytes data(raw.size() + 64);
        mStream.next_in = raw.data();
        mStream.avail_in = static_cast<uInt>(raw.size());
        mStream.next_out = data.data();
        mStream.avail_out = static_cast<uInt>(data.size());
        // A sync flush pushes out all pending output up to a byte boundary but keeps the history,
        // so a later block can refer back to the data of an earlier one.
        EXPECT_EQ(deflate(&mStream, Z_SYNC_FLUSH), Z_OK);
        data.resize(data.size() - mStream.avail_out);
        return Join({Code("zlib"), Word(static_cast<uint32_t>(raw.size())), data});
    }

private:
    z_stream mStream{};
};

// The reading side of the same scheme. One object must see all the blocks of a stream in the order
// they were written, because each may depend on those before it.
class PlainInflater
{
public:
    PlainInflater() { EXPECT_EQ(inflateInit(&mStream), Z_OK); }
    ~PlainInflater() { inflateEnd(&mStream); }
    PlainInflater(const PlainInflater&) = delete;
    PlainInflater& operator=(const PlainInflater&) = delete;

    /// The raw bytes of a block, checked against its raw size.
    Bytes Inflate(const Bytes& block)
    {
        EXPECT_THAT(Bytes(block.begin(), block.begin() + 4), ElementsAreArray(Code("zlib")));
        const uint32_t rawSize = LoadLittleEndian<uint32_t>(block.data() + 4);
        Bytes data(block.begin() + 8, block.end());
        // The 16 spare bytes let a block that expands to more than it announced show up as a wrong
        // size; a buffer of the exact size would hide the excess.
        Bytes raw(rawSize + 16);
        mStream.next_in = data.data();
        mStream.avail_in = static_cast<uInt>(data.size());
        mStream.next_out = raw.data();
        mStream.avail_out = static_cast<uInt>(raw.size());
        // Z_OK and not Z_STREAM_END, as a stream of sync-flushed blocks has no final block.
        EXPECT_EQ(inflate(&mStream, Z_SYNC_FLUSH), Z_OK);
        raw.resize(raw.size() - mStream.avail_out);
        EXPECT_EQ(raw.size(), rawSize);
        return raw;
    }

private:
    z_stream mStream{};
};

/// A flattened Message with one field of every type that travels, and a nested Message, written by hand.
Bytes EveryFieldBody(uint32_t what)
{
    const Bytes nested = Hex("0C 00 00 00 30 30 4D 50 01 00 00 00 00 00 00 00");
    // The 12 counts names, not values: "i32" carries two values in a single entry.
    return Join({Header(what, 12), Entry("b", Code("BOOL"), Hex("01")), Entry("i8", Code("BYTE"), Hex("FE")),
                 Entry("i16", Code("SHRT"), Hex("34 12")), Entry("i32", Code("LONG"), Hex("78 56 34 12 FF FF FF FF")),
                 Entry("i64", Code("LLNG"), Hex("01 00 00 00 00 00 00 80")),
                 Entry("f", Code("FLOT"), Hex("00 00 C0 3F")), Entry("d", Code("DBLE"), Hex("00 00 00 00 00 00 04 40")),
                 Entry("p", Code("BPNT"), Hex("00 00 C0 3F 00 00 20 40")),
                 Entry("r", Code("RECT"), Hex("00 00 C0 3F 00 00 20 40 00 00 C0 3F 00 00 20 40")),
                 Entry("s", Code("CSTR"), Hex("01 00 00 00 04 00 00 00 'abc' 00")), Entry("m", Code("MSGG"), nested),
                 Entry("raw", Code("RAWT"), Hex("01 00 00 00 03 00 00 00 0A 0B 0C"))});
}

// The same content as EveryFieldBody, made through the Message calls. Fields are added in the
// order of the bytes there, since tests compare the two in both directions; change them together.
MessageRef EveryFieldMessage(uint32_t what)
{
    MessageRef m = ObtainMessage(what);
    const uint8_t raw[] = {0x0A, 0x0B, 0x0C};
    EXPECT_OK(m->AddBool("b", true));
    EXPECT_OK(m->AddInt8("i8", -2));
    EXPECT_OK(m->AddInt16("i16", 0x1234));
    EXPECT_OK(m->AddInt32("i32", 0x12345678));
    EXPECT_OK(m->AddInt32("i32", -1));
    EXPECT_OK(m->AddInt64("i64", INT64_MIN + 1));
    EXPECT_OK(m->AddFloat("f", 1.5f));
    EXPECT_OK(m->AddDouble("d", 2.5));
    EXPECT_OK(m->AddPoint("p", Point{1.5f, 2.5f}));
    EXPECT_OK(m->AddRect("r", Rect{1.5f, 2.5f, 1.5f, 2.5f}));
    EXPECT_OK(m->AddString("s", "abc"));
    EXPECT_OK(m->AddMessage("m", ObtainMessage(1)));
    EXPECT_OK(m->AddData("raw", kRawDataTypeCode, raw, sizeof raw));
    return m;
}

TEST(MessageIOGatewayWire, ReadsPlainAndDependentCompressedFramesOfAnIndependentEncoder)
{
    // Both compressed frames come from one deflater, so the third frame can be expanded only by a
    // gateway that kept its history from the second.
    PlainDeflater deflater(6);
    const Bytes stream = Join({Frame(kEnc0, EveryFieldBody(1)), Frame(kEnc6, deflater.Block(EveryFieldBody(2))),
                               Frame(kEnc6, deflater.Block(EveryFieldBody(3)))});
    StreamRig rig(kEnc0); // input expands whatever the gateway's own encoding
    EXPECT_EQ(rig.Receive(stream), static_cast<int32_t>(stream.size()));
    ASSERT_EQ(rig.receiver.messages.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(*rig.receiver.messages[i], *EveryFieldMessage(i + 1))
            << rig.receiver.messages[i]->ToString().GetCharacters();
    EXPECT_FALSE(rig.gateway->IsHosed());
}

TEST(MessageIOGatewayWire, WritesHandWrittenPlainFramesAndOneDependentZlibStream)
{
    const Bytes body =
        Hex("30 30 4D 50 78 56 34 12 01 00 00 00 02 00 00 00 'a' 00 47 4E 4F 4C 04 00 00 00 05 00 00 00");
    MessageRef message = ObtainMessage(0x12345678);
    ASSERT_OK(message->AddInt32("a", 5));

    StreamRig plain(kEnc0);
    ASSERT_OK(plain.gateway->AddOutgoingMessage(message));
    // 8 bytes of frame header, 12 of Message header and 18 for the field.
    EXPECT_EQ(plain.gateway->DoOutput(), 38);
    EXPECT_THAT(plain.Sent(), ElementsAreArray(Join({Hex("1E 00 00 00 30 63 6E 45"), body})));

    StreamRig compressing(kEnc9);
    // The same Message again, so the second frame can lean on the history of the first. A single
    // inflater below has to expand both.
    ASSERT_OK(compressing.gateway->AddOutgoingMessage(message));
    ASSERT_OK(compressing.gateway->AddOutgoingMessage(message));
    EXPECT_GT(compressing.gateway->DoOutput(), 0);
    const Bytes sent = compressing.Sent();
    PlainInflater inflater;
    size_t at = 0;
    for (int frame = 0; frame < 2; ++frame)
    {
        ASSERT_GE(sent.size(), at + 8);
        // Each frame is found from the size of the one before; ending exactly at the end of the
        // output shows that no stray bytes lie between or after them.
        const uint32_t size = LoadLittleEndian<uint32_t>(sent.data() + at);
        EXPECT_THAT(Bytes(sent.begin() + at + 4, sent.begin() + at + 8), ElementsAreArray(Word(kEnc9)));
        ASSERT_GE(sent.size(), at + 8 + size);
        EXPECT_THAT(inflater.Inflate(Bytes(sent.begin() + at + 8, sent.begin() + at + 8 + size)),
                    ElementsAreArray(body));
        at += 8 + size;
    }
    EXPECT_EQ(at, sent.size());
}

TEST(MessageIOGatewayWire, CompressesFramesOfThirtyTwoBytesAndMoreHeaderIncluded)
{
    MessageIOGateway gateway(kEnc9);
    // The two sizes on either side of the limit. Their bodies have 23 and 24 bytes, as the 8 bytes
    // of header count towards it.
    for (const uint32_t frameSize : {31u, 32u})
    {
        const ByteBufferRef plain = ObtainByteBuffer(frameSize);
        ASSERT_TRUE(plain);
        // The first 8 bytes are the place of the frame header and are left to EncodeFrame; the
        // body starts after them.
        for (uint32_t i = 8; i < frameSize; ++i)
            plain->GetBuffer()[i] = static_cast<uint8_t>('a' + i % 3);
        const Bytes body(plain->GetBuffer() + 8, plain->GetBuffer() + frameSize);
        const ByteBufferRef frame = gateway.EncodeFrame(plain);
        ASSERT_TRUE(frame);
        const Bytes bytes(frame->GetBuffer(), frame->GetBuffer() + frame->GetNumBytes());
        EXPECT_EQ(LoadLittleEndian<uint32_t>(bytes.data()), bytes.size() - 8);
        if (frameSize == 31)
        {
            // The frame says kEnc0 although the gateway compresses, so a reader must go by each
            // frame's own encoding word.
            EXPECT_THAT(bytes, ElementsAreArray(Join({Word(23), Word(kEnc0), body})));
        }
        else
        {
            EXPECT_THAT(Bytes(bytes.begin() + 4, bytes.begin() + 8), ElementsAreArray(Word(kEnc9)));
            // A new inflater is enough here: the 31-byte frame went out plain, which makes this
            // one the first block of the gateway's compressed stream.
            PlainInflater inflater;
            EXPECT_THAT(inflater.Inflate(Bytes(bytes.begin() + 8, bytes.end())), ElementsAreArray(body));
        }
    }
}

/// Runs random Messages from one gateway to another through pipes that move random amounts, zero included, under
/// random budgets, and checks that they arrive once, in order and equal, in one batch per input pass.
void CheckChunking(uint32_t encoding, uint32_t seed)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(seed);
    // Gives 0 to n inclusive. n must be below UINT32_MAX, or n + 1 wraps to zero and the division
    // fails.
    const auto upTo = [&](uint32_t n) { return static_cast<uint32_t>(random() % (n + 1)); };
    StreamRig sender(encoding);
    StreamRig receiver(encoding);
    // The single pipe between the gateways: the sender's stream writes to it and the receiver's
    // stream reads from it.
    std::deque<uint8_t> wire;
    Ref<FakeStream> senderIO(new FakeStream(sender.in, wire));
    Ref<FakeStream> receiverIO(new FakeStream(wire, receiver.out));
    sender.gateway->SetDataIO(senderIO);
    receiver.gateway->SetDataIO(receiverIO);
    // One call in four moves nothing, on average; the others move from 1 byte up to all that was
    // asked.
    senderIO->writeLimit = [&](uint32_t asked) { return random() % 4 == 0 ? 0 : 1 + upTo(asked - 1); };
    receiverIO->readLimit = [&](uint32_t asked) { return random() % 4 == 0 ? 0 : 1 + upTo(asked - 1); };

    std::vector<MessageRef> expected;
    for (int i = 0; i < 40; ++i)
    {
        expected.push_back(support::MakeRandomMessage(random, 2));
        ASSERT_OK(sender.gateway->AddOutgoingMessage(expected.back()));
    }
    // Without limit in a third of the draws, otherwise 1 to 9 or 1 to 3001 bytes. It is never 0,
    // so a pass is always allowed to make progress.
    const auto budget = [&] { return random() % 3 == 0 ? UINT32_MAX : 1 + upTo(random() % 2 ? 8 : 3000); };

    RecordingReceiver& got = receiver.receiver;
    // The cap on passes turns a stalled transfer into a failed count below, where the loop would
    // otherwise run forever.
    for (int pass = 0; pass < 200000 && got.messages.size() < expected.size(); ++pass)
    {
        ASSERT_GE(sender.gateway->DoOutput(budget()), 0);
        const size_t before = got.messages.size();
        const int beginsBefore = got.numBegins;
        const int endsBefore = got.numEnds;
        if (random() % 4 == 0)
        {
            // Two passes inside an outer one still make one batch.
            const AbstractGatewayMessageReceiver::InputPass outer(got);
            ASSERT_GE(receiver.gateway->DoInput(got, budget()), 0);
            ASSERT_GE(receiver.gateway->DoInput(got, budget()), 0);
            // The batch stays open until `outer` is destroyed at the end of this block, which is
            // before the counts are compared.
            EXPECT_EQ(got.numEnds, endsBefore);
        }
        else
            ASSERT_GE(receiver.gateway->DoInput(got, budget()), 0);
        // A pass that completes no Message must not open a batch at all, and one that completes
        // several opens just one.
        const int batches = got.messages.size() > before ? 1 : 0;
        ASSERT_EQ(got.numBegins - beginsBefore, batches);
        ASSERT_EQ(got.numEnds - endsBefore, batches);
    }
    ASSERT_EQ(got.messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(*got.messages[i], *expected[i]) << "message " << i;
    EXPECT_FALSE(sender.gateway->HasBytesToOutput());
    EXPECT_TRUE(wire.empty());
}

TEST(MessageIOGatewayChunking, RandomMessagesArriveOnceInOrderAndEqualWhateverTheChunks)
{
    for (uint32_t seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE(seed);
        CheckChunking(kEnc0, seed);
        CheckChunking(kEnc6, seed);
    }
}

TEST(MessageIOGatewayInput, AHeaderAnnouncingTwoGibibytesCostsAlmostNoMemory)
{
    StreamRig rig;
    // Announces 2147483632 bytes of body but brings only 100. Memory has to follow what arrives,
    // not what is announced.
    const Bytes header = Join({Word(0x7FFFFFF0), Word(kEnc0), Bytes(100, 7)});
    support::AllocationCounter counter;
    EXPECT_EQ(rig.Receive(header), 108);
    // 0 means that the gateway goes on waiting for the rest; an unfinished frame is no error.
    EXPECT_EQ(rig.gateway->DoInput(rig.receiver), 0); // silence
    EXPECT_LT(counter.GetTotalBytes(), 16u * 1024);
    EXPECT_FALSE(rig.gateway->IsHosed());
}

TEST(MessageIOGatewayInput, ALargeFrameGrowsItsBufferAsItArrivesAndAFailedGrowthEndsTheStream)
{
    MessageRef large = ObtainMessage(9);
    const Bytes payload(300000, 0x5A);
    ASSERT_OK(large->AddData("blob", kRawDataTypeCode, payload.data(), static_cast<uint32_t>(payload.size())));
    StreamRig sender;
    ASSERT_OK(sender.gateway->AddOutgoingMessage(large));
    ASSERT_GT(sender.gateway->DoOutput(), 0);
    const Bytes frame = sender.Sent();

    StreamRig rig;
    // One input pass for each piece of at most 7001 bytes, so the frame is put together over some
    // forty passes.
    for (size_t at = 0; at < frame.size(); at += 7001)
        ASSERT_GE(rig.Receive(Bytes(frame.begin() + at, frame.begin() + std::min(frame.size(), at + 7001))), 0);
    ASSERT_EQ(rig.receiver.messages.size(), 1u);
    EXPECT_EQ(*rig.receiver.messages[0], *large);

    StreamRig starved;
    // The first 5000 bytes are taken normally, so the failure below strikes in the middle of a
    // frame.
    ASSERT_EQ(starved.Receive(Bytes(frame.begin(), frame.begin() + 5000)), 5000);
    {
        support::AllocationCounter counter;
        counter.FailAfter(0);
        EXPECT_EQ(starved.Receive(Bytes(frame.begin() + 5000, frame.begin() + 20000)), -1);
    }
    // A failed gateway reports nothing to send and refuses new Messages with kBadObject until
    // Reset makes it usable again.
    EXPECT_TRUE(starved.gateway->IsHosed());
    EXPECT_FALSE(starved.gateway->HasBytesToOutput());
    EXPECT_EQ(starved.gateway->AddOutgoingMessage(large), kBadObject);
    starved.gateway->Reset();
    EXPECT_OK(starved.gateway->AddOutgoingMessage(large));
}

TEST(MessageIOGatewayInput, TheBudgetEndsAPassInsideAFrameAndThePartialFrameIsKept)
{
    const Bytes frame = Frame(kEnc0, EveryFieldBody(4));
    StreamRig rig;
    rig.in.assign(frame.begin(), frame.end());
    int passes = 0;
    while (rig.receiver.messages.empty() && passes < 1000)
    {
        // Each pass takes 3 bytes and the last takes what is left: a frame of 10 bytes would give
        // 3, 3, 3 and 1.
        ASSERT_EQ(rig.gateway->DoInput(rig.receiver, 3),
                  std::min<int32_t>(3, static_cast<int32_t>(frame.size()) - 3 * passes));
        ++passes;
    }
    // The size divided by 3, rounded up: 10 bytes would need (10 + 2) / 3 = 4 passes.
    EXPECT_EQ(passes, static_cast<int>((frame.size() + 2) / 3));
    ASSERT_EQ(rig.receiver.messages.size(), 1u);
    EXPECT_EQ(*rig.receiver.messages[0], *EveryFieldMessage(4));
}

struct BadFrameCase
{
    const char* label;
    Bytes frame;
};

TEST(MessageIOGatewayInput, ABadFrameEndsTheStream)
{
    // Follows each bad frame in the same input. That it is not delivered shows that the gateway
    // does not look for the next frame after an error.
    const Bytes good = Frame(kEnc0, EveryFieldBody(5));
    // Each row breaks one thing. The wrong encoding comes with a sound body of 12 bytes, for
    // instance, and 0x80000000 is the first size that a signed 32-bit count can't hold.
    const BadFrameCase cases[] = {
        {"an empty body", Frame(kEnc0, {})},
        {"an encoding one past Enc9", Join({Word(12), Word(0x456E633A), Header(1, 0)})},
        {"a body size of 2 GiB", Join({Word(0x80000000), Word(kEnc0)})},
        {"a body that is no Message", Frame(kEnc0, Hex("30 30 4D 51 01 00 00 00 00 00 00 00"))},
        {"a compressed body without its history", Frame(kEnc6, Hex("'zlib' 10 00 00 00 01 02 03 04"))},
    };
    for (const BadFrameCase& bad : cases)
    {
        SCOPED_TRACE(bad.label);
        StreamRig rig;
        EXPECT_EQ(rig.Receive(Join({bad.frame, good})), -1);
        EXPECT_TRUE(rig.gateway->IsHosed());
        EXPECT_TRUE(rig.receiver.messages.empty());
    }
    StreamRig closed;
    // With its pipe empty, the closed stream returns -1 from Read, and DoInput passes the failure
    // on.
    closed.io->closed = true;
    EXPECT_EQ(closed.gateway->DoInput(closed.receiver), -1);
}

TEST(MessageIOGatewayOutput, ABudgetOfThreeWritesThreeBytesAndGoesOnFromThere)
{
    StreamRig rig;
    MessageRef message = EveryFieldMessage(6);
    ASSERT_OK(rig.gateway->AddOutgoingMessage(message));
    EXPECT_EQ(rig.gateway->DoOutput(3), 3);
    // Bytes of the frame are still waiting, and the flush comes only once the queue has been
    // drained.
    EXPECT_EQ(rig.io->numFlushes, 0);
    const Bytes first = rig.Sent();
    EXPECT_EQ(rig.gateway->DoOutput(), static_cast<int32_t>(8 + message->FlattenedSize() - 3));
    EXPECT_EQ(rig.io->numFlushes, 1); // drained
    EXPECT_THAT(Join({first, rig.Sent()}), ElementsAreArray(Frame(kEnc0, EveryFieldBody(6))));
    EXPECT_EQ(rig.gateway->DoOutput(), 0);
    EXPECT_EQ(rig.io->numFlushes, 1);

    ASSERT_OK(rig.gateway->AddOutgoingMessage(message));
    // A stream that takes nothing is merely busy: the result is 0, without a flush, and the
    // Message stays queued for the failing write below.
    rig.io->writeLimit = [](uint32_t) { return 0u; };
    EXPECT_EQ(rig.gateway->DoOutput(), 0);
    EXPECT_EQ(rig.io->numFlushes, 1);
    rig.io->failWrites = true;
    EXPECT_EQ(rig.gateway->DoOutput(), -1);
    EXPECT_TRUE(rig.gateway->IsHosed());
}

TEST(MessageIOGatewayOutput, AReuseTagSharesOnlyPlainFrames)
{
    MessageRef message = EveryFieldMessage(7);
    Ref<MessageReuseTag> tag(new MessageReuseTag);
    // The tag holds the encoded frame for reuse by other gateways. It does not travel, as the
    // received Messages equal one without it.
    ASSERT_OK(message->AddTag(kMessageReuseTagFieldName, tag));

    // Two compressing gateways, each with its own history: neither may take the other's frame.
    for (int round = 0; round < 2; ++round)
    {
        StreamRig sender(kEnc6);
        StreamRig peer;
        ASSERT_OK(sender.gateway->AddOutgoingMessage(message));
        // Sent twice so that the second frame depends on the sender's own history, which is what
        // makes a compressed frame useless to another gateway.
        ASSERT_OK(sender.gateway->AddOutgoingMessage(message));
        ASSERT_GT(sender.gateway->DoOutput(), 0);
        EXPECT_GT(peer.Receive(sender.Sent()), 0);
        ASSERT_EQ(peer.receiver.messages.size(), 2u);
        EXPECT_EQ(*peer.receiver.messages[1], *EveryFieldMessage(7));
        // Compressed frames must never be left in the tag.
        EXPECT_FALSE(tag->frame);
    }

    StreamRig plain(kEnc0);
    ASSERT_OK(plain.gateway->AddOutgoingMessage(message));
    ASSERT_GT(plain.gateway->DoOutput(), 0);
    ASSERT_TRUE(tag->frame);
    const Bytes plainFrame = plain.Sent();

    StreamRig later(kEnc6);
    ASSERT_OK(later.gateway->AddOutgoingMessage(message));
    ASSERT_GT(later.gateway->DoOutput(), 0);
    // A plain frame depends on no history, so even a compressing gateway sends the stored one
    // unchanged.
    EXPECT_THAT(later.Sent(), ElementsAreArray(plainFrame));
}

TEST(MessageIOGatewayPackets, DatagramsGoToTheirPeerAndComeBackNamingTheSender)
{
    Ref<MessageIOGateway> gateway(new MessageIOGateway(kEnc0));
    Ref<FakePackets> io(new FakePackets);
    gateway->SetDataIO(io);
    EXPECT_EQ(gateway->GetMaximumPacketSize(), 1388u);

    const IPAddressAndPort peer(LocalhostIPv6Address, 4242);
    // An address and its port flatten to 22 bytes, the form in which the "_rl" field carries them.
    std::array<uint8_t, 22> peerBytes{};
    peer.Flatten(peerBytes);
    MessageRef toPeer = ObtainMessage(1);
    ASSERT_OK(toPeer->AddData("_rl", IPAddressAndPort::kTypeCode, peerBytes.data(), 22));
    ASSERT_OK(gateway->AddOutgoingMessage(toPeer));
    ASSERT_OK(gateway->AddOutgoingMessage(ObtainMessage(2)));
    // Two frames of 20 bytes, each with an 8-byte frame header and a 12-byte Message header.
    EXPECT_EQ(gateway->DoOutput(), 40);
    ASSERT_EQ(io->sent.size(), 2u);
    // The bytes are those of a Message without fields: "_rl" steers the datagram but is left out
    // of it, while the caller's Message keeps it.
    EXPECT_THAT(io->sent[0].first, ElementsAreArray(Frame(kEnc0, Header(1, 0))));
    EXPECT_EQ(io->sent[0].second, peer);
    EXPECT_EQ(io->sent[1].second, IPAddressAndPort()); // the DataIO's own destination
    EXPECT_TRUE(toPeer->HasName("_rl"));

    // A bad datagram is dropped and the next good one delivered, tagged with its sender.
    const IPAddressAndPort sender(LocalhostIPv4Address, 99);
    // Shorter than the 8 bytes of a frame header. The datagram after it has a whole header but a
    // body that is no Message.
    io->incoming.emplace_back(Hex("01 02 03"), sender);
    io->incoming.emplace_back(Frame(kEnc0, Hex("30 30 4D 51 00 00 00 00 00 00 00 00")), sender);
    io->incoming.emplace_back(Frame(kEnc0, Header(3, 0)), sender);
    io->incoming.emplace_back(Frame(kEnc0, Header(4, 0)), IPAddressAndPort());
    RecordingReceiver receiver;
    EXPECT_GT(gateway->DoInput(receiver), 0);
    // On a byte stream the same input would end everything, since the start of the next frame is
    // lost; a datagram has its own bounds, so the gateway can carry on.
    EXPECT_FALSE(gateway->IsHosed());
    ASSERT_EQ(receiver.messages.size(), 2u);
    EXPECT_EQ(receiver.messages[0]->what, 3u);
    const void* data = nullptr;
    uint32_t numBytes = 0;
    ASSERT_OK(receiver.messages[0]->FindFieldData("_rl", IPAddressAndPort::kTypeCode, 0, data, numBytes));
    IPAddressAndPort tagged;
    ASSERT_OK(tagged.Unflatten({static_cast<const uint8_t*>(data), numBytes}));
    EXPECT_EQ(tagged, sender);
    // The last datagram came with a default address as its source, so there was no sender to name.
    EXPECT_FALSE(receiver.messages[1]->HasName("_rl"));
    EXPECT_EQ(receiver.numBegins, 1);
    EXPECT_EQ(receiver.numEnds, 1);

    StreamRig rig;
    // The mode follows the DataIO: with a byte stream in place, the packet size falls back to 0.
    gateway->SetDataIO(rig.io);
    EXPECT_EQ(gateway->GetMaximumPacketSize(), 0u);
    EXPECT_FALSE(gateway->IsPacketMode());
}

} // namespace
} // namespace ostrum
