#include "ostrum/message/ZLibMessages.h"

#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/ZLibCodec.h"

namespace ostrum
{

MessageRef InflateMessage(const MessageRef& message)
{
    if (!message)
        return {};
    ByteBufferRef block;
    if (message->FindFlattenable(kCompressedMessageField, 0, block).IsError() || !block)
        return message;

    constexpr int kCompressionLevel = 6;
    MessageRef inner = ObtainMessage();
    ZLibCodec* codec = GetThreadLocalZLibCodec(kCompressionLevel);
    if (!inner || !codec)
        return {};
    const ByteBufferRef raw = codec->Inflate(block->GetBuffer(), block->GetNumBytes());
    if (!raw || UnflattenFromByteBuffer(*inner, raw).IsError())
        return {};
    inner->what = message->what;
    return inner;
}

} // namespace ostrum
