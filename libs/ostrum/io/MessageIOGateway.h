#pragma once

#include "ostrum/io/AbstractMessageIOGateway.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/ZLibCodec.h"
#include "ostrum/net/IPAddress.h"

#include <memory>

/// The gateway that carries flattened Messages. Each one travels as a frame of an 8-byte header and a body, all
/// little-endian:
///
///     body size   uint32, the bytes after the header
///     encoding    uint32 'Enc0' + n: 'Enc0' a plain flattened Message, 'Enc1' to 'Enc9' one zlib block of the
///                 codec whose raw bytes are the flattened Message, compressed at level n
///     body
///
/// On a stream, frames follow each other; on a packet DataIO each datagram is one frame, and a Message's sender or
/// destination travels beside it in field "_rl" (an 'IPaP' address and port), never on the wire. Output uses the
/// gateway's encoding for frames of 32 bytes or more, header included; input expands 'Enc1' to 'Enc9' whatever the
/// gateway's own encoding. The codecs of both directions last until Reset, so compressed bodies form one dependent
/// stream that the peer must read in order.
///
/// Partial headers, bodies and frames survive between calls. A frame that cannot be read ends the stream (the gateway
/// is hosed); a datagram that cannot be read is dropped. Small frames are read into a kept buffer; a larger body's
/// buffer grows by doubling as its bytes arrive, so a header alone never makes the gateway allocate what it announces.
///
/// One thread, the one that runs the gateway.
namespace ostrum
{

class MessageIOGateway : public AbstractMessageIOGateway
{
public:
    static constexpr uint32_t kHeaderSize = 8;
    static constexpr uint32_t kPlainEncoding = 0x456E6330;         ///< 'Enc0'
    static constexpr uint32_t kMaxCompressedEncoding = 0x456E6339; ///< 'Enc9'
    static constexpr uint32_t kMinimumCompressedFrameSize = 32;    ///< header included
    static constexpr uint32_t kScratchInputBufferSize = 2048;
    static constexpr uint32_t kSynchronousPingWhat = 0x21506339; ///< '!Pc9'
    static constexpr uint32_t kSynchronousPongWhat = 0x21507235; ///< '!Pr5'
    static constexpr const char* kPingTagFieldName = "_miosp";
    static constexpr const char* kRemoteLocationFieldName = "_rl";

    /// `encoding` is used for output as given; anything but 'Enc1' to 'Enc9' sends plain frames.
    explicit MessageIOGateway(uint32_t encoding = kPlainEncoding) : mEncoding(encoding) {}
    ~MessageIOGateway() override = default;

    uint32_t GetEncoding() const { return mEncoding; }

    /// Body sizes above it end the stream. 0xFFFFFFFF unless lowered.
    uint32_t GetMaxIncomingMessageSize() const { return mMaxIncomingMessageSize; }
    void SetMaxIncomingMessageSize(uint32_t bytes) { mMaxIncomingMessageSize = bytes; }

    bool HasBytesToOutput() const override;

    /// Also forgets both codecs and any partial frame.
    void Reset() override;

    /// Sends a ping ('!Pc9' with int32 "_miosp") and runs until the peer answers it ('!Pr5' with the same
    /// "_miosp"); the answer goes to nobody, every other Message to `receiver`.
    [[nodiscard]] status_t ExecuteSynchronousMessaging(AbstractGatewayMessageReceiver* receiver,
                                                       uint64_t timeoutMicros = kTimeNever) override;

    int32_t DoOutputImplementation(uint32_t maxBytes) override;
    int32_t DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;

    /// One frame of the Message; null when it cannot be flattened or compressed.
    [[nodiscard]] ByteBufferRef FlattenHeaderAndMessage(const MessageRef& message);

    /// Fills in the header of a frame whose body follows 8 bytes of room, compressing the body with the gateway's
    /// encoding when the frame is 32 bytes or more. Null when it cannot be compressed.
    [[nodiscard]] ByteBufferRef EncodeFrame(const ByteBufferRef& plainFrame);

    /// The Message of one whole frame; null when it cannot be read.
    [[nodiscard]] MessageRef UnflattenHeaderAndMessage(const ConstByteBufferRef& frame);

    /// The body size of a header, or -1 for an encoding outside 'Enc0' to 'Enc9'.
    static int32_t GetBodySize(const uint8_t* header);

    [[nodiscard]] static MessageRef CreateSynchronousPingMessage(uint32_t tag);
    static bool IsSynchronousPongMessage(const MessageRef& message, uint32_t tag);

protected:
    bool IsAwaitingSynchronousReply() const override { return mPendingPingTag >= 0; }
    void CallMessageReceivedFromGateway(const MessageRef& message, void* userData,
                                        AbstractGatewayMessageReceiver* receiver) override;
    void CallAfterMessageReceivedFromGateway(const MessageRef& message, void* userData,
                                             AbstractGatewayMessageReceiver* receiver) override;

    /// Compressed bodies depend on the ones before them.
    virtual bool IsStreamDataIndependent() const { return false; }

private:
    [[nodiscard]] status_t PopNextOutgoingMessage(MessageRef& message);
    [[nodiscard]] bool TakeNextFrame();
    [[nodiscard]] ConstByteBufferRef BuildFrame(const MessageRef& message);

    /// Writes of the current frame what the budget and the DataIO take; true when it may go on with the next.
    [[nodiscard]] bool WriteFrame(uint32_t& maxBytes, int32_t& result);

    int32_t ReadPackets(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes);
    int32_t ReadStream(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes);
    /// Reads into the input buffer up to `end`; true when it got there.
    [[nodiscard]] bool ReadInputTo(uint32_t end, uint32_t& maxBytes, int32_t& result);
    [[nodiscard]] bool StartBody();
    [[nodiscard]] bool ReadBody(uint32_t& maxBytes, int32_t& result);
    void FinishFrame(AbstractGatewayMessageReceiver& receiver);
    void TagWithSender(Message& message, const IPAddressAndPort& sender) const;
    void DropInputBuffer();
    [[nodiscard]] ByteBufferRef GetScratchInputBuffer();

    /// The codec in `slot` for an encoding of 'Enc1' to 'Enc9', made or replaced to match its level; else null.
    ZLibCodec* GetCodec(uint32_t encoding, std::unique_ptr<ZLibCodec>& slot);

    ConstByteBufferRef mOutputBuffer; ///< may be shared through a reuse tag
    uint32_t mOutputOffset = 0;
    ByteBufferRef mInputBuffer;
    uint32_t mInputCount = 0;
    uint32_t mInputFrameSize = 0; ///< header and announced body, once the header is in
    IPAddressAndPort mPacketPeer;
    ByteBufferRef mScratchInputBuffer;
    uint32_t mMaxIncomingMessageSize = UINT32_MAX;
    uint32_t mEncoding;
    Message mFieldParking;
    std::unique_ptr<ZLibCodec> mOutputCodec;
    std::unique_ptr<ZLibCodec> mInputCodec;
    uint32_t mNextPingTag = 0;
    int32_t mPendingPingTag = -1;
    const Message* mSwallowedPong = nullptr;
};

} // namespace ostrum
