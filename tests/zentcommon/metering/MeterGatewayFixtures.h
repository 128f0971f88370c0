/*
 * Provides fakes for the surroundings of a meter gateway and helpers that feed it. The socket
 * provider hands out stream objects whose lifetimes keep a count per stream, and it remembers the
 * receiver it was given, so a test can pass that receiver to Deliver along with packets made by
 * Packet. What comes out is kept by RecordingSubscriber, as values heard, and by AnsweringGateway,
 * as answers to requests. The geometry helpers describe where in the packets each block of control
 * points lies, and by default they use the same system key as the packets.
 */
#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/message/ByteBuffer.h"
#include "support/Bytes.h"
#include "support/MeterPacket.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"
#include "zentcommon/gateways/ProxyControlPointValueUpdateGateway.h"
#include "zentcommon/metering/MeterGeometry.h"
#include "zentcommon/metering/MulticastUDPSocketProvider.h"
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"
#include "zentcommon/metering/UDPPacketReceiver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

/// What the tests of the meter gateway share: a socket provider whose streams are plain objects that only say which
/// stream they hold, meter packets written field by field, and the metering dispatch's calls.
namespace zentcommon::metering_test
{

// Both the default key of Packet and the key of EmptyGeometryAt, so packets and geometry agree
// unless a test passes another key.
constexpr uint32_t kSystemKey = 0x00C0FFEE;
constexpr uint64_t kMulticastHigh = 0xFF12000000000000ull;

/// Opens streams as objects that count themselves; it withdraws itself from the gateway cache when it goes.
class FakeSocketProvider : public IMulticastUDPSocketProvider
{
public:
    // Does nothing but exist: construction raises the provider's count for its stream and
    // destruction lowers it. It keeps a reference to the provider, which therefore has to outlive
    // it.
    class Stream : public IMulticastUDPSocketObject
    {
    public:
        Stream(FakeSocketProvider& provider, uint8_t stream) : mProvider(provider), mStream(stream)
        {
            ++mProvider.mOpen[mStream];
        }
        ~Stream() override
        {
            // Dropping the entry at zero keeps the map's keys equal to the streams now open. With
            // two objects on stream 5, the first to go leaves a count of 1 and the stream stays
            // listed.
            if (--mProvider.mOpen[mStream] == 0)
                mProvider.mOpen.erase(mStream);
        }

    private:
        FakeSocketProvider& mProvider;
        uint8_t mStream;
    };

    // The body runs while mOpen still exists, so a stream object let go during the withdrawal can
    // still lower its count.
    ~FakeSocketProvider() override { WithdrawUDPMulticastSocketProvider(this); }

    MulticastUDPSocketObjectRef CreateMulticastUDPSocketObject(IUDPPacketReceiver* receiver, const MeterGeometry&,
                                                               uint8_t meterStream) override
    {
        // Receiver and count are updated before the refusal is looked at, so opened counts
        // attempts, refused ones included, and never goes down.
        lastReceiver = receiver;
        ++opened;
        if (refuse)
            return MulticastUDPSocketObjectRef();
        return MulticastUDPSocketObjectRef(new Stream(*this, meterStream));
    }

    /// The streams held open now.
    std::set<uint8_t> OpenStreams() const
    {
        std::set<uint8_t> streams;
        for (const auto& [stream, count] : mOpen)
            streams.insert(stream);
        return streams;
    }

    // Not owned, and left set after the stream has closed, so it may be used only while the
    // receiver itself lives.
    IUDPPacketReceiver* lastReceiver = nullptr;
    uint32_t opened = 0;
    bool refuse = false;

private:
    std::map<uint8_t, int> mOpen;
};

/// Records what a subscriber hears.
class RecordingSubscriber : public IControlPointValueSubscriber
{
public:
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
    {
        // Stored before the hook runs, so onValue already finds this value through Last and
        // CountFor.
        heard.emplace_back(address, value);
        // Calling an empty std::function throws, so the hook is optional only because of this
        // check.
        if (onValue)
            onValue(address, value);
    }
    void ControlPointValueUpdateBatchEnding() override { ++batchEnds; }

    /// The last value heard for `address`; the unset value when none was.
    ControlPointValue Last(const ControlPointAddress& address) const
    {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->first == address)
                return it->second;
        // The same result as for an address last heard with an unset value; CountFor tells the two
        // apart, as it gives 0 only when nothing was heard.
        return ControlPointValue();
    }
    size_t CountFor(const ControlPointAddress& address) const
    {
        size_t count = 0;
        for (const auto& entry : heard)
            count += entry.first == address ? 1 : 0;
        return count;
    }

    std::vector<std::pair<ControlPointAddress, ControlPointValue>> heard;
    int batchEnds = 0;
    std::function<void(const ControlPointAddress&, const ControlPointValue&)> onValue;
};

/// The gateway that a reader is registered with, which the meter gateway answers through: it records the answers.
class AnsweringGateway : public ProxyControlPointValueUpdateGateway
{
public:
    struct Answer
    {
        std::string key;
        std::vector<std::pair<ControlPointAddress, ControlPointValue>> pairs;
    };

    // The base gets an empty gateway reference, so there is nothing behind this object to forward
    // to; registration and answers are handled by the overrides below.
    AnsweringGateway() : ProxyControlPointValueUpdateGateway(ControlPointGatewayRef(), kUnimplemented) {}

    // The subscriber is pointed back at this gateway and then listed. Registering twice leaves one
    // entry, and unregistering removes the entry without clearing the back pointer.
    void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool) override
    {
        subscriber->SetControlPointGateway(this);
        registered.insert(subscriber);
    }
    void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override { registered.erase(subscriber); }
    bool IsSubscriberRegistered(const IControlPointValueSubscriber* subscriber) const override
    {
        // The set holds non-const pointers, so the lookup needs the const removed; the subscriber
        // itself is not touched.
        return registered.count(const_cast<IControlPointValueSubscriber*>(subscriber)) > 0;
    }
    void ControlPointValuesRequestAnswered(const String& key, const ConstAddressSetRef& addresses,
                                           const ConstValueSetRef& values) override
    {
        Answer answer{key.GetCharacters(), {}};
        AddressSetIterator a;
        ValueSetIterator v;
        EXPECT_TRUE(addresses->GetIterator(a).IsSuccess() && values->GetIterator(v).IsSuccess());
        // The addresses drive the loop and the values are read in step, so the nth value belongs
        // to the nth address. A null value is recorded as the unset value, which keeps the pairs
        // aligned; values past the last address are not read.
        while (const ControlPointAddress* address = a->GetNextAddress())
        {
            const ControlPointValue* value = v->GetNextValue();
            answer.pairs.emplace_back(*address, value ? *value : ControlPointValue());
        }
        answers.push_back(answer);
    }

    std::set<IControlPointValueSubscriber*> registered;
    std::vector<Answer> answers;
};

// Keywords fill the first slots and the indices follow on the same counter: {"Output", "Meter"}
// with {3} puts tokens in slots 0 and 1 and 3 in slot 2. Each keyword has to be a known one, since
// the lookup result is dereferenced unchecked, and both lists together have to fit the address.
inline ControlPointAddress Address(std::initializer_list<const char*> keywords, std::initializer_list<int16_t> indices)
{
    ControlPointAddress address;
    size_t i = 0;
    for (const char* keyword : keywords)
        address[i++] = *FindKeywordToken(keyword);
    for (const int16_t index : indices)
        address[i++] = index;
    return address;
}

inline ControlPointAddress OutputMeter(int16_t n)
{
    return Address({"Output", "Meter"}, {n});
}

/// A plain meter packet of the test system: the header as its fields, then the body.
inline support::Bytes Packet(uint8_t stream, uint8_t role, uint16_t sequence, const support::Bytes& body,
                             uint64_t sysClock = 1000, uint32_t systemKey = kSystemKey)
{
    return support::MeterPacket({.system = systemKey,
                                 .configuration = 0,
                                 .stream = stream,
                                 .role = role,
                                 .setSize = 0,
                                 .seq = sequence,
                                 .clock = sysClock},
                                body);
}

/// One batch of packets, as a metering socket hands it over.
inline void Deliver(IUDPPacketReceiver& receiver, const std::vector<support::Bytes>& packets)
{
    // Begin and end enclose the whole list, so an empty list still makes an empty batch.
    receiver.BeginMeterDataBatch();
    for (const support::Bytes& bytes : packets)
    {
        ReceivedMeterData packet;
        packet.fromIP = IPAddressAndPort(IPAddress(1, 0xFE80000000000000ull, 1), 4000);
        EXPECT_TRUE(packet.header.SetFromPacket(bytes).IsSuccess());
        // The data is the whole packet, header included, and not only the body; the header above
        // is parsed from the same bytes.
        packet.data = ObtainByteBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
        // One million microseconds, so the packet expires a second after it is handed over.
        packet.expTime = GetRunTimeMicros() + 1000000;
        receiver.MeterDataReceived(packet);
    }
    receiver.EndMeterDataBatch();
}

// Has a target and a key but no blocks; AddBlock supplies those.
inline MeterGeometry EmptyGeometryAt(uint16_t port)
{
    MeterGeometry geometry;
    geometry.MulticastTarget = IPAddressAndPort(IPAddress(0x100000, kMulticastHigh, 1), port);
    geometry.SystemKey = kSystemKey;
    return geometry;
}

inline void AddBlock(MeterGeometry& geometry, const ControlPointAddress& first, const ControlPointAddress& last,
                     const MeterDataLocation& location)
{
    // A null result from Put is reported as a test failure, but the test goes on.
    EXPECT_NE(geometry.locations.Put(BlockAddressSet(first, last), location), nullptr);
}

} // namespace zentcommon::metering_test
