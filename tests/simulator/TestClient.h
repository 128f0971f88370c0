/*
 * Gives tests a peer for the simulator over UDP and TCP, plus helpers that build and read set
 * Messages. Both transports receive the same way: try a non-blocking read first, then sleep in
 * WaitReadable for whatever is left of one fixed deadline, and try again. On TCP the gateway calls
 * back into the link, which queues Messages until a test takes them. Failed sends are reported as
 * gtest failures, while a receive that runs out of time returns an empty result for the test to
 * judge.
 */
#pragma once

#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/Clock.h"
#include "ostrum/io/MessageIOGateway.h"
#include "ostrum/io/TCPSocketDataIO.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "ostrum/net/SocketTransfer.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

/// A client written from the wire forms alone, to talk to the simulator from the outside: raw datagrams for discovery,
/// framed datagrams for pings, and framed TCP links. Every wait is bounded.
namespace simulator::testing
{

using namespace ostrum;
using namespace zentcommon;

// A ceiling, not a delay: a receive returns as soon as something arrives, so only a missing answer
// costs the full two seconds.
inline constexpr uint64_t kAnswerWaitMicros = 2 * kMicrosPerSecond;
/// How long a test listens to show that nothing comes.
inline constexpr uint64_t kSilenceMicros = 300 * kMicrosPerMilli;

inline bool WaitReadable(const ConstSocketRef& socket, uint64_t micros)
{
    // The multiplexer lives for one call, so no registration outlasts the wait. WaitForEvents
    // takes an absolute run time, hence the sum below.
    SocketMultiplexer multiplexer;
    (void)multiplexer.RegisterSocket(GetSocketHandle(socket), SocketMultiplexer::kReadReady);
    (void)multiplexer.WaitForEvents(GetRunTimeMicros() + micros);
    return multiplexer.IsSocketSignalled(GetSocketHandle(socket), SocketMultiplexer::kReadReady);
}

inline std::vector<uint8_t> Flatten(const Message& message)
{
    // The buffer must have its full size before the writer is made, since ByteWriter is given a
    // fixed span to fill.
    std::vector<uint8_t> bytes(message.FlattenedSize());
    ByteWriter out(bytes.data(), bytes.size());
    message.Flatten(out);
    return bytes;
}

/// One UDP socket on an ephemeral port.
class Datagrams
{
public:
    // Port 0 lets the system choose a free port. Non-blocking mode keeps Receive from hanging in
    // its first read.
    Datagrams()
    {
        (void)BindUDPSocket(socket, 0);
        (void)SetSocketBlockingEnabled(socket, false);
    }

    void Send(std::span<const uint8_t> bytes, const IPAddress& to, uint16_t port)
    {
        EXPECT_EQ(SendDataUDP(socket, bytes.data(), static_cast<uint32_t>(bytes.size()), false, to, port),
                  static_cast<int32_t>(bytes.size()));
    }

    /// The next datagram, or none when nothing comes in time.
    std::optional<std::vector<uint8_t>> Receive(uint64_t micros = kAnswerWaitMicros)
    {
        // Fixed once, so wakeups that bring no data cannot stretch the wait: with 300 ms allowed
        // and a fruitless wakeup at 100 ms, the next wait gets 200 ms.
        const uint64_t deadline = GetRunTimeMicros() + micros;
        while (true)
        {
            // Made afresh at full size each round and cut to the datagram's length before it is
            // returned. A datagram longer than 8192 bytes would not fit whole.
            std::vector<uint8_t> buffer(8192);
            const int32_t size = ReceiveDataUDP(socket, buffer.data(), static_cast<uint32_t>(buffer.size()), false);
            if (size > 0)
            {
                buffer.resize(static_cast<size_t>(size));
                return buffer;
            }
            // A size of zero or below counts as nothing received, so an empty datagram is passed
            // over and the wait goes on.
            const uint64_t now = GetRunTimeMicros();
            if (now >= deadline || !WaitReadable(socket, deadline - now))
                return std::nullopt;
        }
    }

    // Initialised before the constructor body runs, which is what lets the body bind it.
    ConstSocketRef socket = CreateUDPSocket();
};

/// One framed TCP link.
class Link : public AbstractGatewayMessageReceiver
{
public:
    explicit Link(uint16_t port)
    {
        const ConstSocketRef socket = Connect(LocalhostIPv6Address, port, nullptr, nullptr, true, kAnswerWaitMicros);
        connected = HasSocketHandle(socket);
        // Without a connection the gateway gets no data IO, so check connected before sending or
        // receiving.
        if (connected)
            gateway->SetDataIO(Ref<TCPSocketDataIO>(new TCPSocketDataIO(socket, false)));
    }

    void Send(const MessageRef& message)
    {
        ASSERT_TRUE(message);
        ASSERT_EQ(gateway->AddOutgoingMessage(message), kSuccess);
        const uint64_t deadline = GetRunTimeMicros() + kAnswerWaitMicros;
        // A non-blocking socket may take only part of the output per call, so this repeats until
        // the gateway is drained, fails or runs out of time. Bytes left over in the last two cases
        // fail the expectation below.
        while (gateway->HasBytesToOutput() && GetRunTimeMicros() < deadline)
            if (gateway->DoOutput() < 0)
                break;
        EXPECT_FALSE(gateway->HasBytesToOutput());
    }

    /// The next Message from the simulator; null when none comes in time or the link has closed.
    MessageRef Receive(uint64_t micros = kAnswerWaitMicros)
    {
        const uint64_t deadline = GetRunTimeMicros() + micros;
        // One DoInput may queue several Messages; later calls hand those out in order without
        // touching the socket.
        while (mReceived.empty() && !closed)
        {
            if (gateway->DoInput(*this) < 0)
                closed = true;
            // Input that ends in an error can still have delivered Messages first, so the queue is
            // served below even when closed is set.
            if (!mReceived.empty() || closed)
                break;
            const uint64_t now = GetRunTimeMicros();
            if (now >= deadline || !WaitReadable(gateway->GetDataIO()->GetReadSelectSocket(), deadline - now))
                break;
        }
        if (mReceived.empty())
            return {};
        MessageRef next = mReceived.front();
        mReceived.pop_front();
        return next;
    }

    /// True once the simulator has closed the link.
    bool WaitClosed(uint64_t micros = kAnswerWaitMicros)
    {
        const uint64_t deadline = GetRunTimeMicros() + micros;
        // Closing shows up only through a failed read, so this keeps receiving. Messages taken on
        // the way are dropped; read any expected reply before calling it.
        while (!closed && GetRunTimeMicros() < deadline)
            (void)Receive(deadline - GetRunTimeMicros());
        return closed;
    }

    void MessageReceivedFromGateway(const MessageRef& message, void*) override { mReceived.push_back(message); }

    Ref<MessageIOGateway> gateway{new MessageIOGateway};
    bool connected = false;
    bool closed = false;

private:
    std::deque<MessageRef> mReceived;
};

inline MessageRef SetsMessage(uint32_t what, std::initializer_list<ControlPointAddress> addresses,
                              std::initializer_list<ControlPointValue> values = {})
{
    const ListAddressSet addressSet(addresses);
    ListValueSet valueSet;
    for (const ControlPointValue& value : values)
        (void)valueSet.GetValues().Append(value);
    // With no values given, a null value set is passed instead of an empty one.
    MessageRef message = SaveSetsToMessage(what, &addressSet, values.size() > 0 ? &valueSet : nullptr, 0);
    EXPECT_TRUE(message);
    return message;
}

/// The address and value pairs of a reply with "a" and "v".
inline std::vector<std::pair<ControlPointAddress, ControlPointValue>> ReadPairs(const Message& reply)
{
    std::vector<std::pair<ControlPointAddress, ControlPointValue>> pairs;
    const auto addresses = GetAddressSetFromMessage(reply);
    const auto values = GetValueSetFromMessage(reply);
    AddressSetIterator addressCursor;
    ValueSetIterator valueCursor;
    if (!addresses || !values || addresses->GetIterator(addressCursor).IsError() ||
        values->GetIterator(valueCursor).IsError())
        return pairs;
    // Pairs by position and stops at the shorter set: three addresses and two values give two
    // pairs, so compare the count as well. A reply lacking either set gives none.
    while (true)
    {
        const ControlPointAddress* address = addressCursor->GetNextAddress();
        const ControlPointValue* value = valueCursor->GetNextValue();
        if (address == nullptr || value == nullptr)
            break;
        pairs.emplace_back(*address, *value);
    }
    return pairs;
}

} // namespace simulator::testing
