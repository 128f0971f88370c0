/*
 * Turns queued Messages into framed bytes and received bytes back into Messages. Output pops a
 * Message, builds its frame in mOutputBuffer and writes it, over several calls if need be; input
 * collects a frame in mInputBuffer, decodes it and delivers the result to the receiver. A stream
 * may stop at any byte and resume from the counters kept in the members, while packet mode moves
 * whole datagrams. Each direction has its own codec with its own history, so the order of frames
 * matters. Errors that end the stream set the hosed state, which stops both loops and makes them
 * return -1.
 */
#include "ostrum/io/MessageIOGateway.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/io/MessageReuseTag.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace ostrum
{
namespace
{

constexpr status_t kPingNotCreated{"CreateSynchronousPingMessage() failed"};

uint32_t ReadEncodingWord(const ByteBuffer& frame)
{
    uint32_t bodySize = 0;
    uint32_t encoding = 0;
    (void)ByteReader(frame.GetBytes()).Read(bodySize, encoding);
    return encoding;
}

} // namespace

bool MessageIOGateway::HasBytesToOutput() const
{
    // A frame already taken off the queue still counts, or its unwritten rest would be stranded
    // once the queue is empty.
    return !IsHosed() && (mOutputBuffer || GetOutgoingMessageQueue().HasItems());
}

void MessageIOGateway::Reset()
{
    AbstractMessageIOGateway::Reset();
    // Bodies compressed from here on must not build on earlier history, so the next use of
    // GetCodec makes a new codec for each direction.
    mOutputCodec.reset();
    mInputCodec.reset();
    mOutputBuffer.Reset();
    mOutputOffset = 0;
    DropInputBuffer();
}

status_t MessageIOGateway::ExecuteSynchronousMessaging(AbstractGatewayMessageReceiver* receiver, uint64_t timeoutMicros)
{
    if (!HasSelectSockets())
        return kBadObject;
    const MessageRef ping = CreateSynchronousPingMessage(mNextPingTag);
    if (!ping)
        return kPingNotCreated;
    // The tag is used up and awaited only once the ping is queued; a failure here leaves both tag
    // members as they were.
    OSTRUM_RETURN_ON_ERROR(AddOutgoingMessage(ping));
    mPendingPingTag = static_cast<int32_t>(mNextPingTag++);
    return RunSynchronousLoop(receiver, timeoutMicros);
}

void MessageIOGateway::CallMessageReceivedFromGateway(const MessageRef& message, void* userData,
                                                      AbstractGatewayMessageReceiver* receiver)
{
    // Holds back only the pong with the awaited tag; a pong with another tag is delivered like any
    // other Message.
    if (mPendingPingTag >= 0 && IsSynchronousPongMessage(message, static_cast<uint32_t>(mPendingPingTag)))
    {
        mPendingPingTag = -1; // the answer goes to nobody
        // Remembered so that the After call for the same Message is held back too. The pointer is
        // only compared, never followed.
        mSwallowedPong = message.GetItemPointer();
        return;
    }
    AbstractMessageIOGateway::CallMessageReceivedFromGateway(message, userData, receiver);
}

void MessageIOGateway::CallAfterMessageReceivedFromGateway(const MessageRef& message, void* userData,
                                                           AbstractGatewayMessageReceiver* receiver)
{
    if (mSwallowedPong && message.GetItemPointer() == mSwallowedPong)
    {
        mSwallowedPong = nullptr;
        return;
    }
    AbstractMessageIOGateway::CallAfterMessageReceivedFromGateway(message, userData, receiver);
}

MessageRef MessageIOGateway::CreateSynchronousPingMessage(uint32_t tag)
{
    MessageRef ping = ObtainMessage(kSynchronousPingWhat);
    // A ping without its tag could not be matched to an answer, so it is given up.
    if (ping && ping->AddInt32(kPingTagFieldName, static_cast<int32_t>(tag)).IsError())
        ping.Reset();
    return ping;
}

bool MessageIOGateway::IsSynchronousPongMessage(const MessageRef& message, uint32_t tag)
{
    int32_t value = 0;
    return message && message->what == kSynchronousPongWhat &&
           message->FindInt32(kPingTagFieldName, 0, value).IsSuccess() && static_cast<uint32_t>(value) == tag;
}

int32_t MessageIOGateway::GetBodySize(const uint8_t* header)
{
    uint32_t bodySize = 0;
    uint32_t encoding = 0;
    (void)ByteReader(header, kHeaderSize).Read(bodySize, encoding);
    if (encoding < kPlainEncoding || encoding > kMaxCompressedEncoding)
        return -1;
    // A size of 0x80000000 or more turns negative here, and StartBody refuses it just as it
    // refuses a bad encoding.
    return static_cast<int32_t>(bodySize);
}

ZLibCodec* MessageIOGateway::GetCodec(uint32_t encoding, std::unique_ptr<ZLibCodec>& slot)
{
    if (encoding <= kPlainEncoding || encoding > kMaxCompressedEncoding)
        return nullptr;
    // The level is the distance from 'Enc0': 0x456E6336 gives 6.
    const auto level = static_cast<int>(encoding - kPlainEncoding);
    // A codec of the same level is kept, so that later bodies can refer to earlier ones. One of
    // another level is replaced, and its history goes with it.
    if (!slot || slot->GetCompressionLevel() != level)
    {
        // On output, a null codec makes EncodeFrame send the frame plain.
        slot.reset(new (std::nothrow) ZLibCodec(level));
        if (!slot)
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    return slot.get();
}

// Output

ByteBufferRef MessageIOGateway::FlattenHeaderAndMessage(const MessageRef& message)
{
    if (!message)
        return {};
    const uint32_t bodySize = message->FlattenedSize();
    // Keeps the sum below from wrapping: a body of 0xFFFFFFF8 bytes plus the header would come to
    // 0.
    if (bodySize > UINT32_MAX - kHeaderSize)
        return {};
    ByteBufferRef frame = ObtainByteBuffer(kHeaderSize + bodySize);
    if (!frame)
        return {};
    ByteWriter body(frame->GetBuffer() + kHeaderSize, bodySize);
    message->Flatten(body);
    // The body must fill its room exactly, because a plain frame's header announces that whole
    // room as the body size.
    if (body.GetStatus().IsError() || body.GetPosition() != bodySize)
        return {};

    return EncodeFrame(frame);
}

ByteBufferRef MessageIOGateway::EncodeFrame(const ByteBufferRef& plainFrame)
{
    if (!plainFrame || plainFrame->GetNumBytes() < kHeaderSize)
        return {};
    ByteBufferRef frame = plainFrame;
    const uint32_t bodySize = frame->GetNumBytes() - kHeaderSize;
    uint32_t encoding = kPlainEncoding;
    // A body of 24 bytes makes a frame of 32 and may be compressed; one of 23 stays plain.
    if (frame->GetNumBytes() >= kMinimumCompressedFrameSize)
    {
        if (ZLibCodec* codec = GetCodec(mEncoding, mOutputCodec))
        {
            // The last argument asks for room in front of the compressed body, where the header is
            // written below.
            frame = codec->Deflate(frame->GetBuffer() + kHeaderSize, bodySize, IsStreamDataIndependent(), kHeaderSize);
            if (!frame)
                return {};
            encoding = kPlainEncoding + static_cast<uint32_t>(codec->GetCompressionLevel());
        }
    }
    ByteWriter header(frame->GetBuffer(), kHeaderSize);
    // Written last, because the size must be that of the body as sent, after any compression.
    header.Write(frame->GetNumBytes() - kHeaderSize, encoding);
    return frame;
}

ConstByteBufferRef MessageIOGateway::BuildFrame(const MessageRef& message)
{
    Ref<RefCountable> tag;
    auto* reuse = message->FindTag(kMessageReuseTagFieldName, 0, tag).IsSuccess()
                      ? dynamic_cast<MessageReuseTag*>(tag.GetItemPointer())
                      : nullptr;
    if (!reuse)
        return FlattenHeaderAndMessage(message);

    // Held while the frame is built as well, so that of several gateways sharing the tag one
    // builds the plain frame and the others find it ready.
    const MutexGuard guard(GetMessageReuseTagMutex());
    if (reuse->frame)
        return reuse->frame;
    ByteBufferRef frame = FlattenHeaderAndMessage(message);
    // Only a plain frame may be shared. A compressed one depends on what this gateway's codec
    // produced before, which the peer of another gateway has not seen.
    if (frame && ReadEncodingWord(*frame) == kPlainEncoding)
        reuse->frame = frame;
    return frame;
}

status_t MessageIOGateway::PopNextOutgoingMessage(MessageRef& message)
{
    Queue<MessageRef>& queue = GetOutgoingMessageQueue();
    return queue.IsEmpty() ? kDataNotFound : queue.RemoveFirst(message);
}

// Skips null entries. False without the hosed state means that the queue ran empty.
bool MessageIOGateway::TakeNextFrame()
{
    MessageRef message;
    while (PopNextOutgoingMessage(message).IsSuccess())
    {
        if (!message)
            continue;
        bool parked = false;
        // Cleared for each Message, so that one without a destination goes out through Write and
        // not to the previous peer.
        mPacketPeer = IPAddressAndPort();
        if (IsPacketMode())
        {
            // The destination travels beside the frame, not in it.
            const void* data = nullptr;
            uint32_t numBytes = 0;
            IPAddressAndPort peer;
            if (message->FindFieldData(kRemoteLocationFieldName, IPAddressAndPort::kTypeCode, 0, data, numBytes)
                    .IsSuccess() &&
                peer.Unflatten({static_cast<const uint8_t*>(data), numBytes}).IsSuccess())
            {
                // The field is set aside while the frame is built, which keeps it out of the body,
                // and moved back afterwards so that the Message still has it.
                mPacketPeer = peer;
                parked =
                    message->MoveName(kRemoteLocationFieldName, mFieldParking, kRemoteLocationFieldName).IsSuccess();
            }
        }
        mOutputOffset = 0;
        mOutputBuffer = BuildFrame(message);
        if (parked)
            (void)mFieldParking.MoveName(kRemoteLocationFieldName, *message, kRemoteLocationFieldName);
        mFieldParking.Clear();
        if (!mOutputBuffer)
        {
            SetHosed();
            return false;
        }
        return true;
    }
    return false;
}

int32_t MessageIOGateway::DoOutputImplementation(uint32_t maxBytes)
{
    int32_t result = 0;
    while (maxBytes > 0 && !IsHosed())
    {
        // A frame left over from an earlier call is finished before the next Message is taken.
        if (!mOutputBuffer && !TakeNextFrame())
            break;
        if (!WriteFrame(maxBytes, result))
            break;
    }
    // A failure wins over the count, even if this call wrote some bytes first.
    return IsHosed() ? -1 : result;
}

bool MessageIOGateway::WriteFrame(uint32_t& maxBytes, int32_t& result)
{
    DataIO* dataIO = GetDataIO().GetItemPointer();
    const uint8_t* bytes = mOutputBuffer->GetBuffer();
    const uint32_t length = mOutputBuffer->GetNumBytes();
    if (IsPacketMode())
    {
        const bool toPeer = mPacketPeer.GetIPAddress().IsValid() && mPacketPeer.GetPort() != 0;
        const int32_t sent =
            toPeer ? GetPacketDataIO()->WriteTo(bytes, length, mPacketPeer) : dataIO->Write(bytes, length);
        if (sent < 0)
            SetHosed();
        if (sent <= 0)
            return false; // a datagram that could not go now waits for the next call
        result = SaturatingAdd(result, sent);
        // A datagram is never split to fit the budget: with 100 bytes left, one of 300 is still
        // sent and the budget stops at 0.
        maxBytes -= std::min(maxBytes, static_cast<uint32_t>(sent));
        mOutputBuffer.Reset();
        return true;
    }

    const uint32_t asked = std::min(maxBytes, length - mOutputOffset);
    const int32_t written = dataIO ? dataIO->Write(bytes + mOutputOffset, asked) : -1;
    if (written < 0)
    {
        SetHosed();
        return false;
    }
    // The clamp keeps mOutputOffset from passing the end of the frame, whatever count the DataIO
    // reports.
    const auto count = std::min(static_cast<uint32_t>(written), asked);
    mOutputOffset += count;
    result = SaturatingAdd(result, static_cast<int32_t>(count));
    maxBytes -= count;
    if (mOutputOffset == length)
    {
        mOutputBuffer.Reset();
        mOutputOffset = 0;
    }
    // A short write means that the DataIO takes no more for now. If 400 of 1000 bytes went out,
    // the next call goes on from offset 400.
    return count == asked;
}

// Input

int32_t MessageIOGateway::DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes)
{
    return IsPacketMode() ? ReadPackets(receiver, maxBytes) : ReadStream(receiver, maxBytes);
}

MessageRef MessageIOGateway::UnflattenHeaderAndMessage(const ConstByteBufferRef& frame)
{
    if (!frame)
        return {};
    MessageRef message = ObtainMessage();
    if (!message)
        return {};
    uint32_t bodySize = 0;
    uint32_t encoding = 0;
    const bool hasHeader = ByteReader(frame->GetBytes()).Read(bodySize, encoding).IsSuccess();
    // Signed and 64 bits wide, so a frame shorter than a header gives a negative count and not a
    // huge one.
    const int64_t numBodyBytes = int64_t{frame->GetNumBytes()} - kHeaderSize;
    // The sizes must agree exactly: a frame of 20 bytes has to announce a body of 12.
    if (!hasHeader || int64_t{bodySize} != numBodyBytes)
    {
        OSTRUM_LOG(LogLevel::Debug, "MessageIOGateway %p:  Unexpected lhb size %u, expected %i\n",
                   static_cast<void*>(this), bodySize, static_cast<int>(numBodyBytes));
        return {};
    }

    const uint8_t* body = frame->GetBuffer() + kHeaderSize;
    // Declared outside the branch because `body` points into it until Unflatten is done.
    ByteBufferRef inflated;
    // Null for a plain body, which is read in place and leaves the codec's history alone.
    if (ZLibCodec* codec = GetCodec(encoding, mInputCodec))
    {
        inflated = codec->Inflate(body, bodySize);
        if (!inflated)
        {
            OSTRUM_LOG(LogLevel::Debug, "MessageIOGateway %p:  Error inflating compressed byte buffer!\n",
                       static_cast<void*>(this));
            return {};
        }
        body = inflated->GetBuffer();
        bodySize = inflated->GetNumBytes();
    }
    if (message->Unflatten(body, bodySize).IsError())
        return {};
    return message;
}

ByteBufferRef MessageIOGateway::GetScratchInputBuffer()
{
    // Earlier frames cut the kept buffer down to their own size, so it is set back to full size
    // here; if that fails, a new one replaces it.
    if (!mScratchInputBuffer || mScratchInputBuffer->SetNumBytes(kScratchInputBufferSize, false).IsError())
        mScratchInputBuffer = ObtainByteBuffer(kScratchInputBufferSize);
    return mScratchInputBuffer;
}

void MessageIOGateway::DropInputBuffer()
{
    // Released first: mInputBuffer is often the kept buffer itself, and its reference would
    // otherwise count as someone else's in the test below.
    mInputBuffer.Reset();
    mInputCount = 0;
    mInputFrameSize = 0;
    // A kept buffer that someone else still holds would change under them.
    if (mScratchInputBuffer && mScratchInputBuffer->GetRefCount() > 1)
        mScratchInputBuffer.Reset();
}

int32_t MessageIOGateway::ReadPackets(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes)
{
    int32_t result = 0;
    const uint32_t maxPacketSize = GetMaximumPacketSize();
    while (maxBytes > 0 && !IsHosed())
    {
        if (!mInputBuffer)
        {
            mInputBuffer = GetScratchInputBuffer();
            // Packets that may exceed the kept buffer get a buffer of their own, a new one after
            // each datagram.
            if (mInputBuffer && mInputBuffer->GetNumBytes() < maxPacketSize)
                mInputBuffer = ObtainByteBuffer(maxPacketSize);
            if (!mInputBuffer)
            {
                SetHosed();
                break;
            }
            mInputCount = 0;
        }
        IPAddressAndPort sender;
        const int32_t received = GetPacketDataIO()->ReadFrom(mInputBuffer->GetBuffer(), maxPacketSize, sender);
        if (received < 0)
            SetHosed();
        // When nothing was read, the buffer stays in place at its full size for the next call.
        if (received <= 0)
            break;
        result = SaturatingAdd(result, received);
        maxBytes -= std::min(maxBytes, static_cast<uint32_t>(received));
        (void)mInputBuffer->SetNumBytes(static_cast<uint32_t>(received), true); // shrinks, which cannot fail

        // Decoding compares the announced body size with the buffer's length, so the buffer had to
        // be cut to the bytes received.
        const MessageRef message = UnflattenHeaderAndMessage(mInputBuffer);
        DropInputBuffer();
        if (!message)
            continue; // a datagram that does not read is dropped; the next one may be good
        if (GetRemoteLocationTaggingEnabled())
            TagWithSender(*message, sender);
        receiver.DeliverMessage(message);
    }
    return IsHosed() ? -1 : result;
}

void MessageIOGateway::TagWithSender(Message& message, const IPAddressAndPort& sender) const
{
    // Removes a field that came inside the body, so that the receiver finds the actual sender's
    // address or none.
    message.RemoveName(kRemoteLocationFieldName);
    if (!sender.GetIPAddress().IsValid() || sender.GetPort() == 0)
        return;
    std::array<uint8_t, IPAddressAndPort::kFlattenedSize> bytes{};
    sender.Flatten(bytes);
    (void)message.AddData(kRemoteLocationFieldName, IPAddressAndPort::kTypeCode, bytes.data(), bytes.size());
}

int32_t MessageIOGateway::ReadStream(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes)
{
    int32_t result = 0;
    while (maxBytes > 0 && !IsHosed())
    {
        if (!mInputBuffer)
        {
            mInputBuffer = GetScratchInputBuffer();
            if (!mInputBuffer)
            {
                SetHosed();
                break;
            }
            mInputCount = 0;
            mInputFrameSize = 0;
        }
        // Once 8 bytes are in, StartBody has run and mInputFrameSize is valid, so a resumed frame
        // goes straight on with its body.
        if (mInputCount < kHeaderSize)
        {
            if (!ReadInputTo(kHeaderSize, maxBytes, result) || !StartBody())
                break;
        }
        if (!ReadBody(maxBytes, result))
            break;
        FinishFrame(receiver);
    }
    return IsHosed() ? -1 : result;
}

bool MessageIOGateway::ReadInputTo(uint32_t end, uint32_t& maxBytes, int32_t& result)
{
    DataIO* dataIO = GetDataIO().GetItemPointer();
    // The end is tested before the budget, so a header that takes the last of the budget still
    // returns true and gets its StartBody in the same call.
    while (mInputCount < end)
    {
        if (maxBytes == 0)
            return false; // the budget is spent; the partial frame waits for the next pass
        const uint32_t asked = std::min(maxBytes, end - mInputCount);
        const int32_t received = dataIO ? dataIO->Read(mInputBuffer->GetBuffer() + mInputCount, asked) : -1;
        if (received < 0)
        {
            SetHosed();
            return false;
        }
        // Clamped so that mInputCount cannot pass `end`.
        const auto count = std::min(static_cast<uint32_t>(received), asked);
        mInputCount += count;
        result = SaturatingAdd(result, static_cast<int32_t>(count));
        maxBytes -= count;
        if (count < asked)
            return false; // nothing more for now
    }
    return true;
}

bool MessageIOGateway::StartBody()
{
    const int32_t bodySize = GetBodySize(mInputBuffer->GetBuffer());
    // Tested before any buffer is obtained for the body.
    if (bodySize < 0 || static_cast<uint32_t>(bodySize) > mMaxIncomingMessageSize)
    {
        OSTRUM_LOG(LogLevel::Debug, "MessageIOGateway %p:  bodySize %i is out of range, limit is %u\n",
                   static_cast<void*>(this), bodySize, mMaxIncomingMessageSize);
        SetHosed();
        return false;
    }
    // Cannot wrap, since the body size is at most 0x7FFFFFFF here.
    mInputFrameSize = kHeaderSize + static_cast<uint32_t>(bodySize);
    const uint32_t length = mInputBuffer->GetNumBytes();
    // A frame that fits stays in the kept buffer, cut to its exact length so that ReadBody stops
    // at its end and the bytes of the next frame stay unread.
    if (mInputFrameSize <= length)
        return mInputBuffer->SetNumBytes(mInputFrameSize, true).IsSuccess(); // shrinks, which cannot fail

    // A large body gets a buffer of its own that grows as its bytes arrive, never merely because a header said so.
    ByteBufferRef grown = ObtainByteBuffer(std::min(mInputFrameSize, 2 * length));
    if (!grown)
    {
        SetHosed();
        return false;
    }
    // Only the header has been read so far, so these 8 bytes are all there is to carry over.
    std::memcpy(grown->GetBuffer(), mInputBuffer->GetBuffer(), kHeaderSize);
    mInputBuffer = grown;
    return true;
}

bool MessageIOGateway::ReadBody(uint32_t& maxBytes, int32_t& result)
{
    // Each step fills the present buffer before the next one enlarges it: a frame of 10008 bytes
    // starts in 4096, then grows to 8192 and last to 10008.
    while (mInputCount < mInputFrameSize)
    {
        const uint32_t length = mInputBuffer->GetNumBytes();
        if (mInputCount == length)
        {
            // Doubled in 64 bits so that a large length cannot wrap, and capped so that the final
            // length is exactly the frame's.
            const auto doubled = static_cast<uint32_t>(std::min<uint64_t>(mInputFrameSize, uint64_t{length} * 2));
            if (mInputBuffer->SetNumBytes(doubled, true).IsError())
            {
                SetHosed();
                return false;
            }
        }
        if (!ReadInputTo(mInputBuffer->GetNumBytes(), maxBytes, result))
            return false;
    }
    return true;
}

void MessageIOGateway::FinishFrame(AbstractGatewayMessageReceiver& receiver)
{
    const MessageRef message = UnflattenHeaderAndMessage(mInputBuffer);
    // Dropped before delivery, so the gateway holds no finished frame while the receiver runs and
    // the next read starts with a header.
    DropInputBuffer();
    if (!message)
    {
        SetHosed();
        return;
    }
    receiver.DeliverMessage(message);
}

} // namespace ostrum
