#pragma once

#include "ostrum/io/DataIO.h"
#include "ostrum/io/GatewayMessageReceiver.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace ostrum::testing
{

/// A byte stream over two in-memory pipes, with a scripted appetite: each call moves at most what `readLimit` or
/// `writeLimit` allows for it, so tests can make short reads, short writes and zero returns.
class FakeStream : public DataIO
{
public:
    using Limit = std::function<uint32_t(uint32_t asked)>;

    // The pipes are held by reference and must outlive the use of the stream. Two streams can
    // share one deque, so that the output of one is the input of the other.
    FakeStream(std::deque<uint8_t>& input, std::deque<uint8_t>& output) : mInput(input), mOutput(output) {}

    int32_t Read(void* buffer, uint32_t size) override
    {
        ++numReads;
        // Bytes that arrived before the close can still be read; -1 comes once the pipe is empty.
        // An open but empty pipe gives 0.
        if (failReads || (closed && mInput.empty()))
            return -1;
        // The smallest of three bounds wins: asked for 100 with a limit of 7 and 3 bytes waiting,
        // the call moves 3.
        const auto count = std::min<size_t>({size, readLimit ? readLimit(size) : size, mInput.size()});
        std::copy_n(mInput.begin(), count, static_cast<uint8_t*>(buffer));
        mInput.erase(mInput.begin(), mInput.begin() + static_cast<ptrdiff_t>(count));
        return static_cast<int32_t>(count);
    }

    int32_t Write(const void* bytes, uint32_t size) override
    {
        if (failWrites)
            return -1;
        // A limit of 0 makes the call return 0, which means "not now" and is distinct from the -1
        // of a failure.
        const uint32_t count = std::min(size, writeLimit ? writeLimit(size) : size);
        const auto* data = static_cast<const uint8_t*>(bytes);
        mOutput.insert(mOutput.end(), data, data + count);
        return static_cast<int32_t>(count);
    }

    void FlushOutput() override { ++numFlushes; }
    void Shutdown() override { closed = true; }
    const ConstSocketRef& GetReadSelectSocket() const override { return mNoSocket; }
    const ConstSocketRef& GetWriteSelectSocket() const override { return mNoSocket; }

    Limit readLimit;
    Limit writeLimit;
    bool failReads = false;
    bool failWrites = false;
    bool closed = false;
    int numFlushes = 0;
    int numReads = 0;

private:
    std::deque<uint8_t>& mInput;
    std::deque<uint8_t>& mOutput;
    ConstSocketRef mNoSocket;
};

/// Datagrams in and out, each with its peer.
class FakePackets : public PacketDataIO
{
public:
    using Datagram = std::pair<support::Bytes, IPAddressAndPort>;

    uint32_t GetMaximumPacketSize() const override { return 1388; }
    const IPAddressAndPort& GetPacketSendDestination() const override { return destination; }
    status_t SetPacketSendDestination(const IPAddressAndPort& to) override
    {
        destination = to;
        return kSuccess;
    }

    int32_t ReadFrom(void* buffer, uint32_t size, IPAddressAndPort& source) override
    {
        if (incoming.empty())
            return 0;
        // Copied, because pop_front destroys the element.
        const Datagram datagram = incoming.front();
        incoming.pop_front();
        // A datagram longer than the buffer is cut and its rest lost, since it has already left
        // the queue.
        const auto count = std::min<size_t>(size, datagram.first.size());
        std::copy_n(datagram.first.begin(), count, static_cast<uint8_t*>(buffer));
        source = mLastPacketSource = datagram.second;
        return static_cast<int32_t>(count);
    }

    int32_t WriteTo(const void* bytes, uint32_t size, const IPAddressAndPort& to) override
    {
        const auto* data = static_cast<const uint8_t*>(bytes);
        sent.emplace_back(support::Bytes(data, data + size), to);
        return static_cast<int32_t>(size);
    }

    void FlushOutput() override {}
    void Shutdown() override {}
    const ConstSocketRef& GetReadSelectSocket() const override { return mNoSocket; }
    const ConstSocketRef& GetWriteSelectSocket() const override { return mNoSocket; }

    IPAddressAndPort destination;
    std::deque<Datagram> incoming;
    std::deque<Datagram> sent;

private:
    ConstSocketRef mNoSocket;
};

/// Records deliveries and batches.
class RecordingReceiver : public AbstractGatewayMessageReceiver
{
public:
    void MessageReceivedFromGateway(const MessageRef& message, void*) override
    {
        // While the input nest count is in a batch, a Message must come between the begin and end
        // calls; outside of one, a lone delivery is accepted.
        EXPECT_TRUE(IsInBatch() || !GetInputNestCount().IsInBatch());
        messages.push_back(message);
    }
    void BeginMessageReceivedFromGatewayBatch() override { ++numBegins; }
    void EndMessageReceivedFromGatewayBatch() override { ++numEnds; }

    std::vector<MessageRef> messages;
    int numBegins = 0;
    int numEnds = 0;
};

} // namespace ostrum::testing
