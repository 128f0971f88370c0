/*
 * Swaps a Message for the one packed inside it, if there is one. Both overloads share one helper,
 * whose `compressed` flag separates a Message without a block, which is handed back as it came,
 * from a block that fails to expand, which gives null.
 */
#include "ostrum/message/ZLibMessages.h"

#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/ZLibCodec.h"

namespace ostrum
{

namespace
{

/// The inner Message; null when `message` holds no "_zlib" block (`compressed` false) or the block does not read.
MessageRef InflateInner(const Message& message, bool& compressed)
{
    ByteBufferRef block;
    compressed = message.FindFlattenable(kCompressedMessageField, 0, block).IsSuccess() && block;
    if (!compressed)
        return {};

    // Expansion does not depend on the level; it only picks which of the thread's codecs does the
    // work.
    constexpr int kCompressionLevel = 6;
    MessageRef inner = ObtainMessage();
    ZLibCodec* codec = GetThreadLocalZLibCodec(kCompressionLevel);
    if (!inner || !codec)
        return {};
    const ByteBufferRef raw = codec->Inflate(block->GetBuffer(), block->GetNumBytes());
    if (!raw || UnflattenFromByteBuffer(*inner, raw).IsError())
        return {};
    // Set after unflattening, so that the outer code replaces whatever the block held.
    inner->what = message.what;
    return inner;
}

} // namespace

MessageRef InflateMessage(const MessageRef& message)
{
    if (!message)
        return {};
    bool compressed = false;
    MessageRef inner = InflateInner(*message, compressed);
    return compressed ? inner : message;
}

ConstRef<Message> InflateMessage(const ConstRef<Message>& message)
{
    if (!message)
        return {};
    bool compressed = false;
    MessageRef inner = InflateInner(*message, compressed);
    return compressed ? ConstRef<Message>(std::move(inner)) : message;
}

} // namespace ostrum
