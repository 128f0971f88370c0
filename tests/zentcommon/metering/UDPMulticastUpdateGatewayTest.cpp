/*
 * Drives a multicast metering gateway without a network: fixtures build a geometry of address
 * blocks, hand packets straight to the gateway and check what a recording subscriber hears. The
 * geometry ties both halves together, since it says which bytes of which stream and role belong to
 * an address and thereby which streams must be open. Subscriptions and pending one-shot reads open
 * streams, and the fake provider shows the open set at any moment. A fake clock steps expiry, read
 * timeouts and the running system time exactly. The last fixture works on the shared gateway cache
 * and has to leave it empty.
 */
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"

#include "MeterGatewayFixtures.h"
#include "support/FakeClock.h"
#include "support/HashKeys.h"
#include "support/StatusMatchers.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <set>

namespace zentcommon::metering_test
{
namespace
{

using support::Bytes;
using support::Hex;
using support::Join;
using ::testing::IsEmpty;

// StreamsGeometry has no block for this address; the gateway publishes it itself from the panic
// reports of its streams.
const ControlPointAddress kMeterFault = Address({"System", "Meter", "Fault"}, {});
// Its value is the clock carried in the packet headers, not a reading from a packet's body.
const ControlPointAddress kLowLevelTimeBase = Address({"System", "LowLevel", "TimeBase"}, {});

// A failed Append is reported with EXPECT because ASSERT only works in functions that return void,
// and this one has to return the set.
ListAddressSet Addresses(std::initializer_list<ControlPointAddress> addresses)
{
    ListAddressSet set;
    for (const ControlPointAddress& address : addresses)
        EXPECT_NE(set.GetAddresses().Append(address), nullptr);
    return set;
}

/// A gateway of its own (not from the cache) over a provider of fake streams, with one registered subscriber.
class MeterGatewayTest : public ::testing::Test
{
public:
    // The gateway gets a pointer to provider, which is declared before it and therefore outlives
    // it. The constructor body may register subscriber, the last member, because all members are
    // built by then.
    explicit MeterGatewayTest(const MeterGeometry& geometry = MeterGeometry())
        : gateway(new UDPMulticastUpdateGateway(geometry, &provider))
    {
        // Batch ends are asked for because several tests count them through subscriber.batchEnds.
        Register(subscriber, true);
    }

    ~MeterGatewayTest() override
    {
        // subscriber is declared after gateway and would be destroyed first, so the gateway drops
        // its subscribers and is released here, while the members of this class still exist.
        // Members of derived fixtures are already gone at this point.
        gateway->DetachAllSubscribers();
        gateway.Reset();
    }

protected:
    void Register(IControlPointValueSubscriber& who, bool batchEnds)
    {
        who.SetControlPointGateway(gateway.GetItemPointer());
        gateway->RegisterSubscriber(&who, batchEnds);
    }

    void Subscribe(std::initializer_list<ControlPointAddress> addresses, IControlPointValueSubscriber* who = nullptr)
    {
        EXPECT_OK(gateway->AddMixerSubscription(Addresses(addresses), who ? who : &subscriber));
    }

    void Unsubscribe(std::initializer_list<ControlPointAddress> addresses)
    {
        EXPECT_OK(gateway->RemoveMixerSubscription(Addresses(addresses), &subscriber));
    }

    // Counts in microseconds: advancing by 1000000 is a second, and 3000000 is the time limit of a
    // read.
    support::FakeClock clock{1000};
    FakeSocketProvider provider;
    Ref<UDPMulticastUpdateGateway> gateway;
    RecordingSubscriber subscriber;
};

// --- decoding ------------------------------------------------------------------------------------------------------

const ControlPointAddress kDynamicsMeter1 = Address({"Input", "Dynamics", "Meter"}, {1});
const ControlPointAddress kVoltage11 = Address({"GPIO", "Analog", "Input", "Voltage"}, {1, 1});
const ControlPointAddress kDigital11 = Address({"GPIO", "Digital", "Input", "Active"}, {1, 1});
const ControlPointAddress kDigital12 = Address({"GPIO", "Digital", "Input", "Active"}, {1, 2});
const ControlPointAddress kTimeCode = Address({"System", "TimeCode"}, {0});
const ControlPointAddress kReceiveRate = Address({"AES", "Receive", "Rate"}, {1, 1});

/// Stream 2, role 1: four output levels, two dynamics levels (written last to first), a voltage, two digital inputs,
/// a time code in four bytes and a receive rate in only two.
MeterGeometry DecodingGeometry()
{
    MeterGeometry geometry = EmptyGeometryAt(30000);
    // The five numbers are stream, role, offset, count and width in bytes. Offsets count from the
    // start of the packet, so 22 is the first byte after the header and these four readings take
    // bytes 22 to 25.
    AddBlock(geometry, OutputMeter(1), OutputMeter(4), {2, 1, 22, 4, 1});
    // The corners run from 2 down to 1, so byte 26 belongs to address 2 and byte 27 to address 1.
    AddBlock(geometry, Address({"Input", "Dynamics", "Meter"}, {2}), kDynamicsMeter1, {2, 1, 26, 2, 1});
    AddBlock(geometry, kVoltage11, kVoltage11, {2, 1, 28, 1, 2});
    AddBlock(geometry, kDigital11, kDigital12, {2, 1, 30, 2, 1});
    AddBlock(geometry, kTimeCode, kTimeCode, {2, 1, 32, 1, 4});
    // The width of 2 is deliberately less than the four bytes this kind of value takes; the
    // address is then reported as unset instead of being given a half-read number.
    AddBlock(geometry, kReceiveRate, kReceiveRate, {2, 1, 36, 1, 2});
    // The same bytes as another role: never decoded from role 1's packets.
    AddBlock(geometry, Address({"Input", "Meter"}, {1}), Address({"Input", "Meter"}, {1}), {2, 2, 22, 1, 1});
    return geometry;
}

// Laid out to match DecodingGeometry: the first byte lands at packet offset 22 and the last at 37.
// Multi-byte readings are little-endian, so FF 03 is 1023 and FB FF FF FF is -5.
const Bytes kReadings = Hex("8A 00 5A FF" // output levels 1 to 4
                            "7F 8A"       // dynamics 2, 1
                            "FF 03"       // voltage 1023
                            "02 00"       // digital inputs
                            "FB FF FF FF" // time code -5
                            "34 12");     // receive rate, two bytes of four

class MeterDecodingTest : public MeterGatewayTest
{
protected:
    MeterDecodingTest() : MeterGatewayTest(DecodingGeometry()) {}
};

TEST_F(MeterDecodingTest, DecodesEachReadingByItsCategoryToTheSubscribedAddressesOnly)
{
    // The expectations below depend on these two categories, so a changed catalogue stops the test
    // here instead of showing up as a puzzling decoding error.
    ASSERT_EQ(GetControlPointAddressInfo(kReceiveRate).ValueCat, 73);
    ASSERT_EQ(GetControlPointAddressInfo(kTimeCode).ValueCat, 40);
    // Output level 3 is left out on purpose; it lies in the middle of a block that is decoded for
    // its neighbours.
    Subscribe({OutputMeter(1), OutputMeter(2), OutputMeter(4), kDynamicsMeter1, kVoltage11, kDigital11, kDigital12,
               kTimeCode, kReceiveRate});

    Deliver(*gateway, {Packet(2, 1, 1, kReadings)});

    struct Case
    {
        ControlPointAddress address;
        uint8_t type;
        // A double holds each expected value exactly, whether -80.0, the integer -5 or a bool as 0
        // or 1. The unset case doesn't look at it.
        double value;
    };
    const Case cases[] = {
        {OutputMeter(1), CPV_TYPE_FLOAT, -80.0}, // (0x8A & 0x7F) - 90
        {OutputMeter(2), CPV_TYPE_FLOAT, -90.0}, {OutputMeter(4), CPV_TYPE_FLOAT, 37.0},
        {kDynamicsMeter1, CPV_TYPE_FLOAT, 11.0}, // 0x8A - 127
        {kVoltage11, CPV_TYPE_FLOAT, 5.0},       {kDigital11, CPV_TYPE_BOOL, 1},
        {kDigital12, CPV_TYPE_BOOL, 0},          {kTimeCode, CPV_TYPE_INT32, -5},
        {kReceiveRate, CPV_TYPE_UNSET, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address.ToString(false).GetCharacters());
        const ControlPointValue value = subscriber.Last(c.address);
        ASSERT_EQ(value.GetType(), c.type);
        // The count matters most for the receive rate: one call shows that the unset value was
        // really delivered and the address not just skipped.
        ASSERT_EQ(subscriber.CountFor(c.address), 1u);
        if (c.type == CPV_TYPE_FLOAT)
        {
            EXPECT_NEAR(value.GetFloat(), c.value, 1e-5);
        }
        else if (c.type == CPV_TYPE_BOOL)
        {
            // Any nonzero byte is true: the first digital input arrives as 02.
            EXPECT_EQ(value.GetBool(), c.value != 0);
        }
        else if (c.type == CPV_TYPE_INT32)
        {
            EXPECT_EQ(value.GetInt32(), c.value);
        }
    }
    EXPECT_EQ(subscriber.CountFor(OutputMeter(3)), 0u);
    // This block names the same offset 22 but role 2, so a match on the stream alone would deliver
    // it.
    EXPECT_EQ(subscriber.CountFor(Address({"Input", "Meter"}, {1})), 0u);
}

TEST_F(MeterDecodingTest, ACompressedPacketDecodesLikeThePlainOne)
{
    Subscribe({OutputMeter(1), kTimeCode});
    // compress needs room for the worst case, then writes the real length to size; the resize
    // below cuts the unused tail off.
    Bytes body(compressBound(static_cast<uLong>(kReadings.size())));
    uLongf size = static_cast<uLongf>(body.size());
    ASSERT_EQ(compress(body.data(), &size, kReadings.data(), static_cast<uLong>(kReadings.size())), Z_OK);
    body.resize(size);
    Bytes packet = Packet(2, 1, 1, body);
    // Only the kind byte changes from G to Z. The header stays uncompressed, and the offsets of
    // the geometry apply to the inflated packet, as the time code at offset 32 shows.
    packet[0] = 'Z';

    Deliver(*gateway, {packet});

    EXPECT_FLOAT_EQ(subscriber.Last(OutputMeter(1)).GetFloat(), -80.0f);
    EXPECT_EQ(subscriber.Last(kTimeCode).GetInt32(), -5);
}

TEST_F(MeterGatewayTest, ALocationIsDecodedOnlyWhenItsLastReadingLiesWithinThePacket)
{
    // Four two-byte readings from offset 30 end at byte 38.
    MeterGeometry geometry = EmptyGeometryAt(30000);
    // The addresses run from input 1 to input 4, but only input 1 is subscribed. The bounds check
    // still covers the whole block.
    AddBlock(geometry, kVoltage11, Address({"GPIO", "Analog", "Input", "Voltage"}, {1, 4}), {0, 0, 30, 4, 2});
    // A count and width whose product overflows 16 bits must not pass the bounds check.
    AddBlock(geometry, kDigital11, kDigital11, {0, 1, 22, 0xFFFF, 0xFFFF});
    const Ref<UDPMulticastUpdateGateway> own(new UDPMulticastUpdateGateway(geometry, &provider));
    RecordingSubscriber reader;
    reader.SetControlPointGateway(own.GetItemPointer());
    own->RegisterSubscriber(&reader, false);
    EXPECT_OK(own->AddMixerSubscription(Addresses({kVoltage11, kDigital11}), &reader));

    // 22 header bytes and 15 more make 37, one short of the block's end. Input 1 would fit at
    // bytes 30 and 31, yet nothing is decoded.
    Deliver(*own, {Packet(0, 0, 1, Bytes(15, 0))});
    EXPECT_THAT(reader.heard, IsEmpty());
    // With 16 body bytes the packet ends at exactly 38. The 8 leading zeros put FF 03 at offset
    // 30, and sequence number 2 makes the packet newer than the short one.
    Deliver(*own, {Packet(0, 0, 2, Join({Bytes(8, 0), Hex("FF 03"), Bytes(6, 0)}))});
    EXPECT_FLOAT_EQ(reader.Last(kVoltage11).GetFloat(), 5.0f);
    // 0xFFFF times 0xFFFF is 0xFFFE0001. Cut to 16 bits that is 1, and 22 + 1 would seem to fit
    // into these 122 bytes.
    Deliver(*own, {Packet(0, 1, 1, Bytes(100, 1))});
    EXPECT_EQ(reader.CountFor(kDigital11), 0u);
    // reader is declared after own and so is destroyed first; the gateway must let go of it before
    // that.
    own->DetachAllSubscribers();
}

TEST_F(MeterDecodingTest, AnExpiredSeriesUnsetsTheReadingsOfItsSubscribedAddresses)
{
    Subscribe({OutputMeter(1), kTimeCode});
    Deliver(*gateway, {Packet(2, 1, 1, kReadings)});
    ASSERT_EQ(subscriber.Last(OutputMeter(1)).GetType(), CPV_TYPE_FLOAT);

    clock.Advance(1000000);
    // Expiry happens only when this is called; advancing the clock alone changes nothing the
    // subscriber hears.
    gateway->MeterDataExpired();

    EXPECT_EQ(subscriber.Last(OutputMeter(1)).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(subscriber.Last(kTimeCode).GetType(), CPV_TYPE_UNSET);
    // One call brought the reading and the second the unset value.
    EXPECT_EQ(subscriber.CountFor(OutputMeter(1)), 2u);
}

TEST_F(MeterDecodingTest, EqualReadingsArePassedOnAndBatchEndsComeBeforeTheBatchValues)
{
    Subscribe({OutputMeter(1)});
    Deliver(*gateway, {Packet(2, 1, 1, kReadings)});
    const int endsBefore = subscriber.batchEnds;
    // Set only after endsBefore is taken, so the check sees the second batch alone: its end must
    // already be counted when its first value arrives.
    subscriber.onValue = [&](const ControlPointAddress&, const ControlPointValue&)
    { EXPECT_EQ(subscriber.batchEnds, endsBefore + 1); };
    Deliver(*gateway, {Packet(2, 1, 2, kReadings)});
    // The bytes were the same, so this shows that equal values aren't filtered out. It also proves
    // that the callback above ran at all.
    EXPECT_EQ(subscriber.CountFor(OutputMeter(1)), 2u);
}

// --- wanted streams ------------------------------------------------------------------------------------------------

/// Output levels 1 to 8 on stream 0 (roles 1 and 2), level 9 on stream 3, and a block with descending corners on
/// stream 4.
MeterGeometry StreamsGeometry()
{
    MeterGeometry geometry = EmptyGeometryAt(30000);
    AddBlock(geometry, OutputMeter(1), OutputMeter(4), {0, 1, 22, 4, 1});
    AddBlock(geometry, OutputMeter(5), OutputMeter(8), {0, 2, 22, 4, 1});
    AddBlock(geometry, OutputMeter(9), OutputMeter(9), {3, 0, 22, 1, 1});
    // Eleven readings cover the addresses 20 down to 10. Address 15 is found only if the lookup
    // accepts corners in descending order.
    AddBlock(geometry, OutputMeter(20), OutputMeter(10), {4, 0, 22, 11, 1});
    return geometry;
}

class MeterStreamsTest : public MeterGatewayTest
{
protected:
    MeterStreamsTest() : MeterGatewayTest(StreamsGeometry()) {}
};

TEST_F(MeterStreamsTest, ExactlyTheStreamsAndRolesOfTheSubscribedBlocksAreOpen)
{
    using Streams = std::set<uint8_t>;
    EXPECT_EQ(provider.OpenStreams(), Streams{});

    Subscribe({OutputMeter(2)});
    EXPECT_EQ(provider.OpenStreams(), Streams{0});
    ASSERT_NE(gateway->GetWantedRoles(0), nullptr);
    // Stream 0 carries roles 1 and 2, but level 2 lies in the role 1 block, so role 2 stays
    // unwanted although its stream is open.
    EXPECT_TRUE(gateway->GetWantedRoles(0)->IsBitSet(1));
    EXPECT_FALSE(gateway->GetWantedRoles(0)->IsBitSet(2));

    // Inside a request batch the sockets follow only at its end.
    gateway->BeginRequestBatch(nullptr);
    Subscribe({OutputMeter(9), OutputMeter(15)});
    EXPECT_EQ(provider.OpenStreams(), Streams{0});
    gateway->EndRequestBatch(nullptr);
    EXPECT_EQ(provider.OpenStreams(), (Streams{0, 3, 4}));

    // The clock has stream 255 to itself, and it is wanted without any address being subscribed.
    gateway->SetClockSubscriber(&subscriber, true);
    EXPECT_EQ(provider.OpenStreams(), (Streams{0, 3, 4, 255}));

    // Losing the upstream gateway closes the sockets but keeps the subscriptions, so reconnecting
    // brings back the same four streams without a new request.
    gateway->UpstreamGatewayDisconnected();
    EXPECT_EQ(provider.OpenStreams(), Streams{});
    gateway->UpstreamGatewayConnected();
    EXPECT_EQ(provider.OpenStreams(), (Streams{0, 3, 4, 255}));

    // Null stands for all subscribers here. The clock stream stays open because it isn't held by
    // an address subscription.
    EXPECT_OK(gateway->RemoveAllMixerSubscriptions(nullptr));
    EXPECT_EQ(provider.OpenStreams(), Streams{255});
    gateway->SetClockSubscriber(&subscriber, false);
    EXPECT_EQ(provider.OpenStreams(), Streams{});
}

TEST_F(MeterStreamsTest, ASubscriptionCountsPerSubscriberAndUnregisteredSubscribersAreRefused)
{
    Subscribe({OutputMeter(2)});
    Subscribe({OutputMeter(2)});
    EXPECT_EQ(gateway->GetNumMeteredPoints(), 1u);
    // The address is metered once but counted twice for this subscriber, so it takes two removals
    // to close the stream.
    EXPECT_EQ(gateway->GetSubscriptionCount(OutputMeter(2), &subscriber), 2u);
    Unsubscribe({OutputMeter(2)});
    EXPECT_EQ(provider.OpenStreams(), std::set<uint8_t>{0});
    Unsubscribe({OutputMeter(2)});
    EXPECT_EQ(gateway->GetNumMeteredPoints(), 0u);
    EXPECT_EQ(provider.OpenStreams(), std::set<uint8_t>{});

    RecordingSubscriber stranger;
    // The stranger was never registered, so the call fails as a whole and adds no metered point.
    EXPECT_EQ(gateway->AddMixerSubscription(Addresses({OutputMeter(2)}), &stranger), kBadArgument);
    EXPECT_EQ(gateway->RemoveAllMixerSubscriptions(&stranger), kBadArgument);
    EXPECT_EQ(gateway->GetNumMeteredPoints(), 0u);

    // Unregistering drops what was subscribed, and the stream with it.
    Subscribe({OutputMeter(9)});
    gateway->UnregisterSubscriber(&subscriber);
    EXPECT_EQ(provider.OpenStreams(), std::set<uint8_t>{});
    // The subscriber is no longer registered, so the detaching in the fixture's destructor can't
    // reach it and its gateway pointer is cleared by hand.
    subscriber.SetControlPointGateway(nullptr);
}

TEST_F(MeterStreamsTest, AllOpenStreamsFallingSilentPublishesTheMeterFaultAtOnce)
{
    Subscribe({kMeterFault, OutputMeter(2), OutputMeter(9)});
    // The fault state is delivered on subscribing, before any packet. Here and below the fallback
    // is the opposite of the expected value, so a missing value fails the check.
    EXPECT_FALSE(subscriber.Last(kMeterFault).GetBool(true));

    gateway->SetStreamIsPanicked(0, false); // the first report of a delivering stream clears the initial fault state
    gateway->SetStreamIsPanicked(0, true);
    // Stream 3 is open and has not been reported silent, so one silent stream isn't a fault yet.
    EXPECT_FALSE(gateway->IsMeterFault());
    const int endsBefore = subscriber.batchEnds;
    gateway->SetStreamIsPanicked(3, true);
    EXPECT_TRUE(gateway->IsMeterFault());
    EXPECT_TRUE(subscriber.Last(kMeterFault).GetBool(false));
    // The fault doesn't wait for the next packet batch; it comes with exactly one batch end of its
    // own.
    EXPECT_EQ(subscriber.batchEnds, endsBefore + 1);

    // One delivering stream is enough to clear the fault, even though stream 0 is still silent.
    gateway->SetStreamIsPanicked(3, false);
    EXPECT_FALSE(gateway->IsMeterFault());
    EXPECT_FALSE(subscriber.Last(kMeterFault).GetBool(true));
}

TEST_F(MeterStreamsTest, TheSystemClockRunsOnFromTheLastPacketAtTheLocalRate)
{
    // Until a packet has brought a clock, the largest value stands for an unknown time.
    EXPECT_EQ(gateway->GetCurrentSystemTime(), INT64_MAX);
    // The level is subscribed to make stream 0 with role 1 wanted; the clock of an unwanted packet
    // would be ignored.
    Subscribe({kLowLevelTimeBase, OutputMeter(2)});
    // The clock value is above 4294967295, so cutting it to 32 bits anywhere on the way would
    // show.
    Deliver(*gateway, {Packet(0, 1, 1, Bytes(4, 0), 5000000000ull)});
    EXPECT_EQ(subscriber.Last(kLowLevelTimeBase).GetInt64(), 5000000000ll);
    clock.Advance(2000);
    // The local clock counts microseconds and the system time nanoseconds, so 2000 becomes
    // 2000000.
    EXPECT_EQ(gateway->GetCurrentSystemTime(), 5000000000ll + 2000000);
}

// --- one-shot reads ------------------------------------------------------------------------------------------------

class MeterReadsTest : public MeterStreamsTest
{
public:
    // The reader belongs to a second gateway. Requests go to the metering gateway, but their
    // answers come back through the requester's own one, where the test can look at them.
    MeterReadsTest() { answering.RegisterSubscriber(&reader, false); }

    // reader is destroyed before answering, so it drops its pointer while both still exist.
    ~MeterReadsTest() override { reader.SetControlPointGateway(nullptr); }

protected:
    // Reads the given addresses once on behalf of reader; the returned status only says whether
    // the request was taken, and the values arrive in answering.answers.
    status_t Read(const char* key, std::initializer_list<ControlPointAddress> addresses)
    {
        uint32_t flags = 0;
        const ConstAddressSetRef set(new ListAddressSet(Addresses(addresses)));
        return gateway->RequestControlPointValues(String(key), set, flags, &reader);
    }

    AnsweringGateway answering;
    RecordingSubscriber reader;
};

TEST_F(MeterReadsTest, AReadOfKnownValuesIsAnsweredAtOnce)
{
    // A standing subscription is what makes the values known before the read comes.
    Subscribe({OutputMeter(1), OutputMeter(2)});
    Deliver(*gateway, {Packet(0, 1, 1, Hex("5A 5B 00 00"))});

    // Level 2 is asked for twice to show that the answer has one pair per address, in the order of
    // first mention.
    ASSERT_OK(Read("k", {OutputMeter(2), OutputMeter(1), OutputMeter(2)}));

    EXPECT_EQ(gateway->GetNumPendingRequests(), 0u);
    ASSERT_EQ(answering.answers.size(), 1u);
    EXPECT_EQ(answering.answers[0].key, "k");
    const auto& pairs = answering.answers[0].pairs;
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, OutputMeter(2));
    // 0x5B is 91, and 91 - 90 gives 1.0.
    EXPECT_FLOAT_EQ(pairs[0].second.GetFloat(), 1.0f);
    EXPECT_EQ(pairs[1].first, OutputMeter(1));
    // The read neither added to the subscriber's own count nor took from it.
    EXPECT_EQ(gateway->GetSubscriptionCount(OutputMeter(1), &subscriber), 1u);
}

TEST_F(MeterReadsTest, AReadTimesOutAtTheFirstBatchEndAfterThreeSecondsWithTheMissingValuesUnset)
{
    // Both reads use the key "slow" and both want level 9. No subscription exists, so the two open
    // streams come from the reads alone.
    ASSERT_OK(Read("slow", {OutputMeter(1), OutputMeter(5), OutputMeter(9)}));
    ASSERT_OK(Read("slow", {OutputMeter(9)}));
    EXPECT_EQ(provider.OpenStreams(), (std::set<uint8_t>{0, 3}));

    // Levels 1 and 5 are the first readings of the blocks of roles 1 and 2. With both in, stream 0
    // has nothing left to deliver and closes, while level 9 keeps stream 3 open.
    Deliver(*gateway, {Packet(0, 1, 1, Hex("5A 00 00 00")), Packet(0, 2, 1, Hex("5B 00 00 00"))});
    EXPECT_THAT(answering.answers, IsEmpty());
    EXPECT_EQ(provider.OpenStreams(), std::set<uint8_t>{3}); // each address delivers once, then is dropped

    clock.Advance(2999000);
    // An empty batch still has an end, and that is where timeouts are checked. At 2999000
    // microseconds the reads are 1000 short of the limit.
    Deliver(*gateway, {});
    EXPECT_THAT(answering.answers, IsEmpty());
    clock.Advance(1000);
    Deliver(*gateway, {});

    // Two answers under one key: the key is only handed back and doesn't merge or replace reads.
    ASSERT_EQ(answering.answers.size(), 2u);
    for (const auto& answer : answering.answers)
        EXPECT_EQ(answer.key, "slow");
    const auto& pairs = answering.answers[1].pairs; // the first one made is the last one visited
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_FLOAT_EQ(pairs[0].second.GetFloat(), 0.0f);
    EXPECT_FLOAT_EQ(pairs[1].second.GetFloat(), 1.0f);
    // Level 9 never came; it keeps its place in the answer with an unset value, so the requester
    // can tell which one is missing.
    EXPECT_EQ(pairs[2].second.GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(gateway->GetNumPendingRequests(), 0u);
    EXPECT_EQ(provider.OpenStreams(), std::set<uint8_t>{});
}

TEST_F(MeterReadsTest, AReadThatClosesTheLastStreamFromItsOwnValueEndsCleanly)
{
    ASSERT_OK(Read("once", {OutputMeter(9)}));
    EXPECT_EQ(provider.OpenStreams(), std::set<uint8_t>{3});
    // Decoding this packet completes the read, which drops the last wanted address and closes
    // stream 3 while its own packet is still being handled.
    Deliver(*gateway, {Packet(3, 0, 1, Hex("5A"))});
    ASSERT_EQ(answering.answers.size(), 1u);
    EXPECT_EQ(provider.OpenStreams(), std::set<uint8_t>{});
    EXPECT_EQ(gateway->GetNumPendingRequests(), 0u);
    // The finished read goes at the next read.
    ASSERT_OK(Read("again", {OutputMeter(9)}));
    // One and not two: the finished read is not counted again beside the new one.
    EXPECT_EQ(gateway->GetNumPendingRequests(), 1u);
}

TEST_F(MeterReadsTest, AReadIsNotAnsweredToARequesterThatLeftNorThroughAGatewayThatWent)
{
    ASSERT_OK(Read("left", {OutputMeter(1)}));
    // The requester leaves the answering gateway while its read is still waiting. At the timeout
    // the read is then dropped without an answer instead of being kept.
    answering.UnregisterSubscriber(&reader);
    clock.Advance(3000000);
    Deliver(*gateway, {});
    EXPECT_THAT(answering.answers, IsEmpty());
    EXPECT_EQ(gateway->GetNumPendingRequests(), 0u);

    answering.RegisterSubscriber(&reader, false);
    ASSERT_OK(Read("gone", {OutputMeter(1)}));
    // Unlike the first case this takes effect at once, with no timeout or batch end: the read is
    // gone and so is the stream it had opened.
    gateway->WithdrawRequestsAnsweredThrough(&answering);
    EXPECT_EQ(gateway->GetNumPendingRequests(), 0u);
    EXPECT_EQ(provider.OpenStreams(), std::set<uint8_t>{});
    // The packet would have completed the withdrawn read.
    Deliver(*gateway, {Packet(0, 1, 1, Hex("5A 00 00 00"))});
    EXPECT_THAT(answering.answers, IsEmpty());
}

TEST_F(MeterReadsTest, AGatewayReleasedWithReadsPendingAndFinishedLeavesNothingBehind)
{
    Subscribe({OutputMeter(1)});
    Deliver(*gateway, {Packet(0, 1, 1, Hex("5A 00 00 00"))});
    // Level 1 is known, so this read finishes within the call, while the next one has to wait for
    // level 9.
    ASSERT_OK(Read("done", {OutputMeter(1)}));
    ASSERT_OK(Read("waiting", {OutputMeter(9)}));
    ASSERT_EQ(gateway->GetNumPendingRequests(), 1u);
    // Releases the gateway with its subscriber still registered and a read waiting. The closed
    // streams below show that neither keeps it alive.
    gateway.Reset();
    EXPECT_EQ(provider.OpenStreams(), std::set<uint8_t>{});
    subscriber.SetControlPointGateway(nullptr);
    // The fixture's destructor calls through gateway, so it needs a new one in place of the
    // released one.
    gateway = Ref<UDPMulticastUpdateGateway>(new UDPMulticastUpdateGateway(StreamsGeometry(), &provider));
}

// --- the cache -----------------------------------------------------------------------------------------------------

class MeterCacheTest : public ::testing::Test
{
public:
    // A gateway with registered subscribers isn't idle and would survive the purge, so both leave
    // first. The cache outlives the test, and anything left in it would reach the next one.
    ~MeterCacheTest() override
    {
        for (auto* who : {&first, &second})
            if (auto* gateway = who->GetControlPointGateway())
                gateway->UnregisterSubscriber(who);
        first.SetControlPointGateway(nullptr);
        second.SetControlPointGateway(nullptr);
        PurgeIdleUDPMulticastUpdateGateways();
        EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 0u);
    }

protected:
    Ref<UDPMulticastUpdateGateway> Attach(RecordingSubscriber& who, const MeterGeometry& geometry,
                                          IMulticastUDPSocketProvider* provider)
    {
        // Looks in the cache first, so two calls with equal geometry give the same object even
        // when they bring different providers.
        Ref<UDPMulticastUpdateGateway> gateway = GetUDPMulticastUpdateGateway(geometry, provider);
        EXPECT_NE(gateway.GetItemPointer(), nullptr);
        who.SetControlPointGateway(gateway.GetItemPointer());
        gateway->RegisterSubscriber(&who, true);
        // Level 9 lies on stream 3, so that stream shows which provider serves the gateway.
        EXPECT_OK(gateway->AddMixerSubscription(Addresses({OutputMeter(9)}), &who));
        return gateway;
    }

    RecordingSubscriber first;
    RecordingSubscriber second;
};

TEST_F(MeterCacheTest, OneGatewayServesATargetAndKeyUntilItsGeometryChanges)
{
    FakeSocketProvider provider;
    const Ref<UDPMulticastUpdateGateway> shared = Attach(first, StreamsGeometry(), &provider);
    EXPECT_EQ(Attach(second, StreamsGeometry(), &provider).GetItemPointer(), shared.GetItemPointer());
    MeterGeometry otherKey = StreamsGeometry();
    otherKey.SystemKey = 7;
    // The reference is dropped at the end of the line, but the gateway stays cached until the
    // purge below removes it as idle.
    EXPECT_NE(GetUDPMulticastUpdateGateway(otherKey, &provider).GetItemPointer(), shared.GetItemPointer());
    EXPECT_EQ(GetUDPMulticastUpdateGateway(EmptyGeometryAt(0), &provider).GetItemPointer(), nullptr);
    PurgeIdleUDPMulticastUpdateGateways();
    // Only the gateway with its two subscribers is left.
    EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 1u);

    MeterGeometry changed = StreamsGeometry();
    AddBlock(changed, OutputMeter(30), OutputMeter(30), {5, 0, 22, 1, 1});
    // Target and key are the same but a block was added. The cached gateway can't decode the new
    // layout, so it gives up its subscribers and its place in the cache.
    const Ref<UDPMulticastUpdateGateway> replacement = GetUDPMulticastUpdateGateway(changed, &provider);
    // The addresses can be compared because shared still holds the old gateway, so its memory
    // can't have been reused.
    EXPECT_NE(replacement.GetItemPointer(), shared.GetItemPointer());
    EXPECT_EQ(first.GetControlPointGateway(), nullptr);
    EXPECT_EQ(second.GetControlPointGateway(), nullptr);
    EXPECT_FALSE(shared->HasRegisteredSubscribers());
    EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 1u);
    PurgeIdleUDPMulticastUpdateGateways();
    // The local reference replacement doesn't count as use; without subscribers the gateway is
    // idle and leaves the cache.
    EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 0u);
}

TEST_F(MeterCacheTest, AGoneProviderLeavesItsStreamsToAnotherOrTheGatewayLeavesTheCache)
{
    FakeSocketProvider survivor;
    // Held by pointer so that the provider can be destroyed in the middle of the test.
    auto leaving = std::make_unique<FakeSocketProvider>();
    const Ref<UDPMulticastUpdateGateway> shared = Attach(first, StreamsGeometry(), leaving.get());
    // Gives the same gateway a second provider, which stays in reserve while the first one serves
    // the streams.
    Attach(second, StreamsGeometry(), &survivor);
    EXPECT_EQ(leaving->OpenStreams(), std::set<uint8_t>{3});
    EXPECT_EQ(survivor.OpenStreams(), std::set<uint8_t>{});

    // The gateway moves its open stream to the remaining provider by itself; no subscriber has to
    // act.
    leaving.reset();
    EXPECT_EQ(survivor.OpenStreams(), std::set<uint8_t>{3});
    EXPECT_EQ(shared->GetSocketProvider(), &survivor);
    EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 1u);

    // A finished read holds the gateway in the cache; with its last provider gone it goes all the same.
    AnsweringGateway answering;
    RecordingSubscriber reader;
    answering.RegisterSubscriber(&reader, false);
    uint32_t flags = 0;
    ASSERT_OK(shared->RequestControlPointValues(
        String("r"), ConstAddressSetRef(new ListAddressSet(Addresses({OutputMeter(9)}))), flags, &reader));
    // Completes the read with level 9, which is what leaves a finished read behind.
    Deliver(*shared, {Packet(3, 0, 1, Hex("5A"))});
    EXPECT_EQ(answering.answers.size(), 1u);
    reader.SetControlPointGateway(nullptr);
    shared->UnregisterSubscriber(&second);
    second.SetControlPointGateway(nullptr);
    shared->UnregisterSubscriber(&first);
    first.SetControlPointGateway(nullptr);
    PurgeIdleUDPMulticastUpdateGateways();
    // Both subscribers are gone, so it is the finished read alone that keeps the purge from
    // removing the gateway.
    EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 1u);
    WithdrawUDPMulticastSocketProvider(&survivor);
    EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 0u);
    EXPECT_EQ(survivor.OpenStreams(), std::set<uint8_t>{});
}

TEST(MeterTargetKey, AddsTheTargetsRawHashAndTheKeyBeforeAllOnesIsReplaced)
{
    const IPAddressAndPort allOnes = support::AddressAndPortHashingToAllOnes();
    ASSERT_EQ(allOnes.RawHashCode(), 0xFFFFFFFFu);
    using Cache = Hashtable<MeterTargetKey, Void>;
    // The sum wraps around at 32 bits: 0xFFFFFFFF + 5 is 4. Adding the replaced hash code instead
    // of the raw one would give another result.
    EXPECT_EQ(Cache::HashOf({allOnes, 5}), 4u);

    const IPAddressAndPort target(IPAddress(0x100000, 0xFF12000000000000ull, 3), 30000);
    // An ordinary address, whose plain hash code can be used to work out the expected sum.
    EXPECT_EQ(Cache::HashOf({target, 5}), target.HashCode() + 5);
    // The key is chosen so that the sum is exactly 0xFFFFFFFF, the one result that the table turns
    // into 0.
    EXPECT_EQ(Cache::HashOf({target, 0xFFFFFFFF - target.HashCode()}), 0u);
}

} // namespace
} // namespace zentcommon::metering_test
