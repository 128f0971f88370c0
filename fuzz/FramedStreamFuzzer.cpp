// Reads every input as the byte stream of a link, through the gateway that the connection links use. The first byte
// sets how many bytes each read of the stream gives (1 to 256), so that headers and bodies arrive cut at any point;
// the rest is the stream. Every Message delivered must flatten to a form that reads back, and nothing may read
// outside the stream, hang, or allocate more than the stream could fill.

#include "FuzzCheck.h"
#include "FuzzSeeds.h"
#include "ostrum/io/DataIO.h"
#include "ostrum/io/GatewayMessageReceiver.h"
#include "ostrum/io/MessageIOGateway.h"
#include "ostrum/message/Message.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

/// The far end of a link: reads give the input in slices of a fixed size, then 0 as a quiet socket does; writes
/// vanish.
class InputStream : public ostrum::DataIO
{
public:
    InputStream(const uint8_t* data, size_t size, uint32_t slice) : mData(data), mSize(size), mSlice(slice) {}

    int32_t Read(void* buffer, uint32_t size) override
    {
        const size_t count = std::min<size_t>({size, mSlice, mSize - mPosition});
        std::memcpy(buffer, mData + mPosition, count);
        mPosition += count;
        return static_cast<int32_t>(count);
    }
    int32_t Write(const void*, uint32_t size) override { return static_cast<int32_t>(size); }
    void FlushOutput() override {}
    void Shutdown() override {}
    const ostrum::ConstSocketRef& GetReadSelectSocket() const override { return mNoSocket; }
    const ostrum::ConstSocketRef& GetWriteSelectSocket() const override { return mNoSocket; }

    bool IsDrained() const { return mPosition == mSize; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
    uint32_t mSlice;
    ostrum::ConstSocketRef mNoSocket;
};

class CheckingReceiver : public ostrum::AbstractGatewayMessageReceiver
{
public:
    void MessageReceivedFromGateway(const ostrum::MessageRef& message, void*) override
    {
        fuzz::Check(static_cast<bool>(message), "the gateway delivered no Message");
        ++received;
        std::vector<uint8_t> form(message->FlattenedSize());
        ostrum::ByteWriter out(form.data(), form.size());
        message->Flatten(out);
        fuzz::Check(out.GetStatus().IsSuccess() && out.GetPosition() == form.size(), "Flatten wrote another size");
        ostrum::Message reread;
        fuzz::Check(reread.Unflatten(form.data(), static_cast<uint32_t>(form.size())).IsSuccess(),
                    "a delivered Message did not read back");
    }

    size_t received = 0;
};

ostrum::MessageRef SampleMessage(uint32_t what, int32_t number)
{
    ostrum::MessageRef message = ostrum::ObtainMessage(what);
    if (!message || message->AddInt32(ostrum::String("n"), number).IsError() ||
        message->AddString(ostrum::String("text"), ostrum::String("a value of some length, to be worth compressing"))
            .IsError() ||
        message->AddMessage(ostrum::String("inner"), ostrum::ObtainMessage(what + 1)).IsError())
        return {};
    return message;
}

/// The frames that `gateway` writes for the messages, one after another, behind the slice byte.
fuzz::Seed StreamOf(uint8_t slice, ostrum::MessageIOGateway& gateway, const std::vector<ostrum::MessageRef>& messages)
{
    fuzz::Seed stream = {slice};
    for (const ostrum::MessageRef& message : messages)
    {
        const ostrum::ByteBufferRef frame =
            message ? gateway.FlattenHeaderAndMessage(message) : ostrum::ByteBufferRef();
        if (!frame)
            return {};
        stream.insert(stream.end(), frame->GetBuffer(), frame->GetBuffer() + frame->GetNumBytes());
    }
    return stream;
}

} // namespace

void fuzz::WriteFuzzSeeds(std::vector<Seed>& seeds)
{
    ostrum::MessageIOGateway plain;
    seeds.push_back(StreamOf(255, plain, {SampleMessage(0x716E7231, 1)}));
    seeds.push_back(StreamOf(3, plain, {SampleMessage(0x716E7231, 1), SampleMessage(0x21507232, 2)}));
    // Compressed frames depend on the ones before them, so the stream is written by one gateway.
    ostrum::MessageIOGateway compressed(ostrum::MessageIOGateway::kMaxCompressedEncoding);
    seeds.push_back(StreamOf(7, compressed, {SampleMessage(0x21507232, 3), SampleMessage(0x21507232, 4)}));
    ostrum::MessageIOGateway fast(ostrum::MessageIOGateway::kPlainEncoding + 1);
    seeds.push_back(StreamOf(64, fast, {SampleMessage(0x716E7232, 5)}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t slice = uint32_t{data[0]} + 1;
    const ostrum::Ref<InputStream> stream(new InputStream(data + 1, size - 1, slice));
    ostrum::MessageIOGateway gateway;
    gateway.SetDataIO(stream);
    CheckingReceiver receiver;

    // As a session's loop calls it while the socket stays readable; each call must take something or end the stream.
    while (!stream->IsDrained())
    {
        const int32_t read = gateway.DoInput(receiver, 4096);
        if (read < 0)
        {
            fuzz::Check(gateway.IsHosed(), "the gateway failed without ending the stream");
            break;
        }
        fuzz::Check(read > 0, "the gateway took nothing from a readable stream");
    }
    return 0;
}
