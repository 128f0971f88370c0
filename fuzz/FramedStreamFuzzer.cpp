// Reads every input through the gateway that the connection links use: as the byte stream of a link, or as the
// datagrams that a ping checker hears. Bit 7 of the first byte picks datagrams, each behind a uint16 size in the rest
// of the input; without it, bits 0 to 6 set how many bytes each read of the stream gives (1 to 128), so that headers
// and bodies arrive cut at any point, and the rest is the stream. Every Message delivered must flatten to a form that
// reads back, and nothing may read outside the input, hang, or allocate more than the input could fill.

#include "FuzzCheck.h"
#include "FuzzSeeds.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/io/DataIO.h"
#include "ostrum/io/GatewayMessageReceiver.h"
#include "ostrum/io/MessageIOGateway.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/IPAddress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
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

/// Datagrams from one sender, each a read; then nothing, as a quiet socket gives.
class InputPackets : public ostrum::PacketDataIO
{
public:
    static constexpr uint32_t kMaxPacketSize = 1388;

    InputPackets(const uint8_t* data, size_t size) : mInput(data, size) {}

    uint32_t GetMaximumPacketSize() const override { return kMaxPacketSize; }
    const ostrum::IPAddressAndPort& GetPacketSendDestination() const override { return mDestination; }
    ostrum::status_t SetPacketSendDestination(const ostrum::IPAddressAndPort& destination) override
    {
        mDestination = destination;
        return ostrum::kSuccess;
    }
    int32_t ReadFrom(void* buffer, uint32_t size, ostrum::IPAddressAndPort& source) override
    {
        uint16_t length = 0;
        if (mInput.Read(length).IsError())
        {
            mInput.ReadAtMost(mInput.GetNumRemaining());
            return 0;
        }
        const std::span<const uint8_t> datagram = mInput.ReadAtMost(length);
        // A socket cuts a datagram longer than the buffer.
        const size_t count = std::min<size_t>(size, datagram.size());
        std::memcpy(buffer, datagram.data(), count);
        source = mLastPacketSource = kSender;
        return static_cast<int32_t>(count);
    }
    int32_t WriteTo(const void*, uint32_t size, const ostrum::IPAddressAndPort&) override
    {
        return static_cast<int32_t>(size);
    }
    int32_t Read(void* buffer, uint32_t size) override
    {
        ostrum::IPAddressAndPort source;
        return ReadFrom(buffer, size, source);
    }
    int32_t Write(const void*, uint32_t size) override { return static_cast<int32_t>(size); }
    void FlushOutput() override {}
    void Shutdown() override {}
    const ostrum::ConstSocketRef& GetReadSelectSocket() const override { return mNoSocket; }
    const ostrum::ConstSocketRef& GetWriteSelectSocket() const override { return mNoSocket; }

    bool IsDrained() const { return mInput.IsAtEnd(); }

private:
    static inline const ostrum::IPAddressAndPort kSender{ostrum::IPAddress(0x0A000001, 0), 38004};

    ostrum::ByteReader mInput;
    ostrum::IPAddressAndPort mDestination;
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

constexpr uint8_t kPacketMode = 0x80;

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

/// The frames that `gateway` writes for the messages, one after another, behind the mode byte; as datagrams, each
/// behind its size.
fuzz::Seed StreamOf(uint8_t mode, ostrum::MessageIOGateway& gateway, const std::vector<ostrum::MessageRef>& messages)
{
    fuzz::Seed stream = {mode};
    for (const ostrum::MessageRef& message : messages)
    {
        const ostrum::ByteBufferRef frame =
            message ? gateway.FlattenHeaderAndMessage(message) : ostrum::ByteBufferRef();
        if (!frame)
            return {};
        if ((mode & kPacketMode) != 0)
        {
            const auto size = static_cast<uint16_t>(frame->GetNumBytes());
            stream.insert(stream.end(), {static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8)});
        }
        stream.insert(stream.end(), frame->GetBuffer(), frame->GetBuffer() + frame->GetNumBytes());
    }
    return stream;
}

} // namespace

void fuzz::WriteFuzzSeeds(std::vector<Seed>& seeds)
{
    ostrum::MessageIOGateway plain;
    seeds.push_back(StreamOf(127, plain, {SampleMessage(0x716E7231, 1)}));
    seeds.push_back(StreamOf(3, plain, {SampleMessage(0x716E7231, 1), SampleMessage(0x21507232, 2)}));
    // Compressed frames depend on the ones before them, so the stream is written by one gateway.
    ostrum::MessageIOGateway compressed(ostrum::MessageIOGateway::kMaxCompressedEncoding);
    seeds.push_back(StreamOf(7, compressed, {SampleMessage(0x21507232, 3), SampleMessage(0x21507232, 4)}));
    ostrum::MessageIOGateway fast(ostrum::MessageIOGateway::kPlainEncoding + 1);
    seeds.push_back(StreamOf(64, fast, {SampleMessage(0x716E7232, 5)}));
    // What a ping checker hears: an empty Message, and a compressed one.
    ostrum::MessageIOGateway datagrams;
    seeds.push_back(StreamOf(kPacketMode, datagrams, {ostrum::ObtainMessage(), SampleMessage(0x21507235, 6)}));
    ostrum::MessageIOGateway compressedDatagrams(ostrum::MessageIOGateway::kMaxCompressedEncoding);
    seeds.push_back(StreamOf(kPacketMode, compressedDatagrams, {SampleMessage(0x21507235, 7)}));
}

namespace
{

/// Runs the gateway as a session's loop does while its socket stays readable. On a stream each call must take
/// something or end it; an empty datagram is a read of nothing.
template <typename Input>
void Drain(ostrum::MessageIOGateway& gateway, const Input& input, bool stream)
{
    CheckingReceiver receiver;
    while (!input.IsDrained())
    {
        const int32_t read = gateway.DoInput(receiver, 4096);
        if (read < 0)
        {
            fuzz::Check(gateway.IsHosed(), "the gateway failed without ending the stream");
            break;
        }
        fuzz::Check(read > 0 || !stream || input.IsDrained(), "the gateway took nothing from a readable stream");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ostrum::MessageIOGateway gateway;
    if ((data[0] & kPacketMode) != 0)
    {
        const ostrum::Ref<InputPackets> packets(new InputPackets(data + 1, size - 1));
        gateway.SetDataIO(packets);
        Drain(gateway, *packets, false);
    }
    else
    {
        const ostrum::Ref<InputStream> stream(new InputStream(data + 1, size - 1, uint32_t(data[0] & 0x7F) + 1));
        gateway.SetDataIO(stream);
        Drain(gateway, *stream, true);
    }
    return 0;
}
