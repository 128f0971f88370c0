/*
 * Feeds hand-made packets to a packet receiver and records what it passes on: packets to decode,
 * system clocks and changes of the all-panicked state. Packets normally go through Deliver, where
 * a batch first collects them by series and its end decodes the newest of each; tests of malformed
 * input call ParsePacket directly to see its status. A receiver opens no stream until its wanted
 * streams are first computed, which Rig does on construction. The fake provider's open set then
 * mirrors the living stream objects. The cadence test needs a fresh process for each setting.
 */
#include "zentcommon/metering/UDPPacketReceiver.h"

#include "ostrum/files/ScratchFolder.h"
#include "support/Bytes.h"
#include "support/FakeClock.h"
#include "support/MeterPacket.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/settings/CoreSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// Geometry uses the same key, so a packet is accepted by default and a test makes it foreign by
// changing system.
constexpr uint32_t kSystem = 0x01020304;

/// The fields of a packet that the tests vary.
struct PacketFields
{
    // The defaults describe a packet that a Rig accepts: stream 3 with role 0 carries the input
    // meters. The tests use designated initialisers, which must follow the order of these members.
    uint16_t seq = 1;
    uint8_t stream = 3;
    uint8_t role = 0;
    uint32_t system = kSystem;
    uint16_t period = 10;
    uint64_t clock = 0;
    char kind = 'G';
};

Bytes Packet(const PacketFields& fields, const Bytes& body = {})
{
    return support::MeterPacket({.kind = fields.kind,
                                 .system = fields.system,
                                 .stream = fields.stream,
                                 .role = fields.role,
                                 .setSize = 2,
                                 .seq = fields.seq,
                                 .period = fields.period,
                                 .clock = fields.clock},
                                body);
}

Bytes Compressed(const Bytes& plain)
{
    // compressBound gives the worst case; compress replaces it with the real length, to which the
    // buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes bytes(size);
    EXPECT_EQ(compress(bytes.data(), &size, plain.data(), static_cast<uLong>(plain.size())), Z_OK);
    bytes.resize(size);
    return bytes;
}

ReceivedMeterData Received(const Bytes& bytes, uint16_t fromPort = 5000)
{
    ReceivedMeterData packet;
    // Address and port together identify a sender, so tests vary the port to imitate several
    // senders.
    packet.fromIP = IPAddressAndPort(IPAddress(1, 0xFE80000000000000ull), fromPort);
    // The header is read back from the bytes, so this helper is only for well-formed packets.
    EXPECT_OK(packet.header.SetFromPacket(bytes));
    packet.data = ObtainByteBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    // The packet expires one second after the current run time, which a FakeClock in the test
    // controls.
    packet.expTime = GetRunTimeMicros() + 1000000;
    return packet;
}

BlockAddressSet MeterBlock(const char* kind)
{
    // The result is dereferenced unchecked, so kind has to be a known keyword.
    const int16_t token = *FindKeywordToken(kind);
    // The last element runs from 0 to 3, which makes the four readings that each location in
    // Geometry counts.
    return BlockAddressSet({token, KeywordToken("Meter"), 0}, {token, KeywordToken("Meter"), 3});
}

/// Input meters in stream 3 role 0, output meters in stream 3 role 1, aux meters in stream 7 role 2.
MeterGeometry Geometry()
{
    MeterGeometry geometry;
    geometry.MulticastTarget = IPAddressAndPort(IPAddress(0x100000, 0xFF12000000000000ull), 30000);
    geometry.SystemKey = kSystem;
    // The location gives stream, role, offset, count and width; 22 is the first byte after the
    // header.
    EXPECT_NE(geometry.locations.Put(MeterBlock("Input"), MeterDataLocation{3, 0, 22, 4, 1}), nullptr);
    EXPECT_NE(geometry.locations.Put(MeterBlock("Output"), MeterDataLocation{3, 1, 22, 4, 1}), nullptr);
    EXPECT_NE(geometry.locations.Put(MeterBlock("Aux"), MeterDataLocation{7, 2, 22, 4, 1}), nullptr);
    return geometry;
}

/// Stream objects that only say whether they are open.
class FakeProvider : public IMulticastUDPSocketProvider
{
public:
    // Its lifetime is the open state: the constructor enters the stream in the provider's open set
    // and the destructor removes it. The provider must outlive it because it is held by reference.
    class Stream : public IMulticastUDPSocketObject
    {
    public:
        Stream(FakeProvider& provider, uint8_t stream) : mProvider(provider), mStream(stream)
        {
            mProvider.open.insert(stream);
        }
        ~Stream() override { mProvider.open.erase(mStream); }

    private:
        FakeProvider& mProvider;
        const uint8_t mStream;
    };

    MulticastUDPSocketObjectRef CreateMulticastUDPSocketObject(IUDPPacketReceiver*, const MeterGeometry&,
                                                               uint8_t stream) override
    {
        // Counted before the failure check, so refused attempts count as requests too.
        ++requests[stream];
        if (failing.contains(stream))
            return {};
        // The receiver gets the only reference kept here, so the stream closes as soon as the
        // receiver drops it.
        return MulticastUDPSocketObjectRef(new Stream(*this, stream));
    }

    std::set<uint8_t> open;
    std::set<uint8_t> failing;
    std::map<uint8_t, int> requests;
};

struct Handled
{
    Bytes bytes;
    // Kept only to compare buffer addresses, never to read through; the buffer may have been
    // reused since.
    const uint8_t* where = nullptr;
    bool expired = false;
};

class RecordingReceiver : public UDPPacketReceiver
{
public:
    // Opens nothing yet, so a test can set wantsBlock before the first computation.
    explicit RecordingReceiver(FakeProvider& provider) : UDPPacketReceiver(Geometry(), &provider) {}

    std::function<bool(const BlockAddressSet&)> wantsBlock = [](const BlockAddressSet&) { return true; };
    bool wantsAnything = true;

    std::vector<Handled> handled;
    std::vector<uint64_t> clocks;
    std::vector<bool> allPanicked;

    using UDPPacketReceiver::mRequestBatchNestCount;
    using UDPPacketReceiver::SetUpstreamConnected;
    using UDPPacketReceiver::WantedStreamsChanged;

    /// One batch of the packets, as a socket's dispatch delivers it.
    void Deliver(const std::vector<ReceivedMeterData>& packets)
    {
        // Packets are only collected between the two batch calls, and the handling happens at the
        // end. A test of consecutive packets in one series therefore needs a batch for each.
        BeginMeterDataBatch();
        for (const ReceivedMeterData& packet : packets)
            MeterDataReceived(packet);
        EndMeterDataBatch();
    }

    std::vector<uint16_t> HandledSequenceNumbers() const
    {
        std::vector<uint16_t> numbers;
        // The sequence number sits in bytes 10 and 11 of the header, low byte first.
        for (const Handled& packet : handled)
            numbers.push_back(static_cast<uint16_t>(packet.bytes[10] | packet.bytes[11] << 8));
        return numbers;
    }

protected:
    bool IsBlockWanted(const BlockAddressSet& block) const override { return wantsBlock(block); }
    bool IsAnythingWanted() const override { return wantsAnything; }
    void HandleMeterPacket(std::span<const uint8_t> packet, bool isExpired) override
    {
        // The bytes are copied because the span is only good for this call: compressed packets are
        // all inflated into one buffer.
        handled.push_back({Bytes(packet.begin(), packet.end()), packet.data(), isExpired});
    }
    void SystemClockReceived(uint64_t sysClock) override { clocks.push_back(sysClock); }
    void AllStreamsPanickedChanged(bool all) override { allPanicked.push_back(all); }
};

/// A receiver with every block of the geometry wanted, so streams 3 and 7 are open.
struct Rig
{
    // Computes the wanted streams once. provider is declared before receiver, so the receiver
    // closes its streams while the provider still exists.
    Rig() { receiver.UpdateWantedStreams(); }

    FakeProvider provider;
    RecordingReceiver receiver{provider};
};

TEST(MeterPacketHeader, ReadsTheFirstTwentyTwoBytesLittleEndian)
{
    // Two bytes of magic, the system key, four single bytes, the sequence number, the period and
    // an eight-byte clock make 22. The FF at the end lies beyond them and must not matter.
    const Bytes packet = Hex("'GM' 04 03 02 01  09 03 02 05  34 12  0A 00  08 07 06 05 04 03 02 01  FF");
    UDPPacketHeaderInfo header;
    ASSERT_OK(header.SetFromPacket(packet));
    EXPECT_EQ(header, (UDPPacketHeaderInfo{0x01020304, 9, 3, 2, 5, 0x1234, 10, 0x0102030405060708ull}));
    // The key packs the four single bytes into one number: 9, 3, 2 and 5 become 05 02 09 03.
    EXPECT_EQ(header.GetPacketKey(), 0x05020903u);
    EXPECT_OK(header.SetFromPacket(Hex("'ZM' 00 00 00 00  00 00 00 00  00 00  00 00  00 00 00 00 00 00 00 00")));

    // One byte too short, an unknown kind, and a wrong second letter.
    for (const Bytes& bad : {Bytes(packet.begin(), packet.begin() + 21), Packet({.kind = 'A'}),
                             Hex("'GX' 00 00 00 00  00 00 00 00  00 00  00 00  00 00 00 00 00 00 00 00")})
    {
        // Starts with a 7 so that a header partly filled in before the failure would be noticed.
        UDPPacketHeaderInfo unchanged{7};
        EXPECT_EQ(unchanged.SetFromPacket(bad), kBadData);
        EXPECT_EQ(unchanged, UDPPacketHeaderInfo{7});
    }
}

TEST(UDPPacketReceiver, HandsOnOnlyMeterPackets)
{
    Rig rig;
    const Bytes packet = Packet({});
    // One byte less than a header. ParsePacket works on this packet alone, without batch or
    // sequence check, and so its status can be looked at.
    EXPECT_EQ(rig.receiver.ParsePacket(std::span(packet).first(21), false), kBadData);
    Bytes wrongMagic = packet;
    wrongMagic[1] = 'X';
    EXPECT_EQ(rig.receiver.ParsePacket(wrongMagic, false), kBadData);
    EXPECT_EQ(rig.receiver.ParsePacket(Packet({.kind = 'A'}), false), kBadData);
    EXPECT_THAT(rig.receiver.handled, IsEmpty());

    ASSERT_OK(rig.receiver.ParsePacket(packet, false));
    ASSERT_EQ(rig.receiver.handled.size(), 1u);
    EXPECT_EQ(rig.receiver.handled[0].bytes, packet); // a bare header is a packet with no readings
}

TEST(UDPPacketReceiver, TakesEachSeriesInSequenceAndDropsLateAndRepeatedPackets)
{
    struct Case
    {
        std::vector<uint16_t> arriving;
        std::vector<uint16_t> handled;
    };
    // In short, a packet slightly behind the last one is late and ignored, while one far behind is
    // taken as a restarted sender. The restart packet itself is dropped but becomes the new
    // reference. In the last case 4 is 26 behind 30 and so is dropped as a restart; the fourth
    // shows that 0 follows 65535.
    const Case cases[] = {
        {{100, 100, 99, 76, 101}, {100, 101}}, // 76 is 24 behind: late, and no new reference
        {{100, 74, 75, 101}, {100, 75, 101}},  // 74 is 26 behind: a restart, dropped, but 75 is new after it
        {{100, 50, 51}, {100, 51}},
        {{65534, 65535, 0, 1}, {65534, 65535, 0, 1}},
        {{5, 30, 4}, {5, 30}},
    };
    for (const Case& c : cases)
    {
        // A new receiver for each case, so no reference number is carried over.
        Rig rig;
        for (const uint16_t seq : c.arriving)
            rig.receiver.Deliver({Received(Packet({.seq = seq}))});
        EXPECT_EQ(rig.receiver.HandledSequenceNumbers(), c.handled) << "first " << c.arriving[0];
    }
}

TEST(UDPPacketReceiver, DecodesOnlyTheNewestPacketOfEachSeriesPerBatchWithoutCopyingIt)
{
    Rig rig;
    const ReceivedMeterData outputs1 = Received(Packet({.seq = 1, .role = 1}, {0x11}));
    const ReceivedMeterData inputs1 = Received(Packet({.seq = 1, .role = 0}, {0x21}));
    const ReceivedMeterData outputs2 = Received(Packet({.seq = 2, .role = 1}, {0x12}));
    const ReceivedMeterData outputs3 = Received(Packet({.seq = 3, .role = 1}, {0x13}));
    // Two series are mixed: role 1 comes first and is then replaced twice by newer packets, while
    // role 0 comes once.
    rig.receiver.Deliver({outputs1, inputs1, outputs2, outputs3});

    ASSERT_EQ(rig.receiver.handled.size(), 2u);
    EXPECT_EQ(rig.receiver.handled[0].bytes.back(), 0x13); // in the order in which the series first came
    // The same address as the received buffer: an uncompressed packet is handed on where it lies.
    EXPECT_EQ(rig.receiver.handled[0].where, outputs3.data->GetBuffer());
    EXPECT_EQ(rig.receiver.handled[1].bytes.back(), 0x21);
    EXPECT_EQ(rig.receiver.handled[1].where, inputs1.data->GetBuffer());

    rig.receiver.Deliver({});
    EXPECT_EQ(rig.receiver.handled.size(), 2u); // the batch was emptied
}

TEST(UDPPacketReceiver, ForeignUnwantedAndDisconnectedPacketsChangeNothing)
{
    const std::function<void(Rig&)> setUps[] = {
        [](Rig&) {},
        [](Rig& rig) { rig.receiver.SetUpstreamConnected(false); },
    };
    // Each entry differs from an accepted packet in one respect besides its sequence number:
    // system, stream or role.
    const PacketFields foreign[] = {
        {.seq = 200, .system = kSystem + 1},
        {.seq = 200, .stream = 4}, // no socket for it
        {.seq = 200, .role = 2},   // stream 3 carries roles 0 and 1
    };
    for (const PacketFields& fields : foreign)
    {
        Rig rig;
        rig.receiver.Deliver({Received(Packet(fields))});
        EXPECT_THAT(rig.receiver.handled, IsEmpty());
        EXPECT_THAT(rig.receiver.clocks, IsEmpty()); // nor does it count as a sender
    }

    Rig rig;
    rig.receiver.Deliver({Received(Packet({.seq = 200, .system = kSystem + 1}))});
    // 190 is 10 behind 200 and would be dropped as late if the foreign packet had counted.
    rig.receiver.Deliver({Received(Packet({.seq = 190}))}); // the foreign packet set no reference
    EXPECT_EQ(rig.receiver.HandledSequenceNumbers(), std::vector<uint16_t>{190});

    rig.receiver.SetUpstreamConnected(false);
    // 191 is the next number in the series, so only the lost connection can explain that it isn't
    // handled.
    rig.receiver.Deliver({Received(Packet({.seq = 191}))});
    EXPECT_EQ(rig.receiver.handled.size(), 1u);
    EXPECT_THAT(rig.provider.open, IsEmpty());
}

TEST(UDPPacketReceiver, InflatesCompressedPacketsIntoOneReusedBuffer)
{
    Rig rig;
    const Bytes readings = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes first = Packet({.seq = 1, .kind = 'Z'}, Compressed(readings));
    const Bytes second = Packet({.seq = 2, .kind = 'Z'}, Compressed({9, 9}));
    rig.receiver.Deliver({Received(first)});
    rig.receiver.Deliver({Received(second)});

    ASSERT_EQ(rig.receiver.handled.size(), 2u);
    // The packet handed on is the original header, still marked Z, followed by the inflated
    // readings.
    EXPECT_EQ(rig.receiver.handled[0].bytes, Packet({.seq = 1, .kind = 'Z'}, readings));
    EXPECT_EQ(rig.receiver.handled[1].bytes, Packet({.seq = 2, .kind = 'Z'}, {9, 9}));
    // Equal addresses show that the second packet was inflated over the first.
    EXPECT_EQ(rig.receiver.handled[0].where, rig.receiver.handled[1].where);

    // 100000 zeros deflate to about 100 bytes, which may stand for at most 20 x 100 + 1000.
    const Bytes bomb = Packet({.seq = 3, .kind = 'Z'}, Compressed(Bytes(100000, 0)));
    EXPECT_LT(bomb.size(), 200u);
    // The limit here is about 3000 bytes, far below the 100000 that the stream would produce.
    EXPECT_EQ(rig.receiver.ParsePacket(bomb, false), kBadData);
    Bytes corrupt = first;
    // The body starts at byte 22 with the two-byte zlib header, so byte 24 is the first byte of
    // the deflated data.
    corrupt[24] ^= 0xFF;
    EXPECT_EQ(rig.receiver.ParsePacket(corrupt, false), kBadData);
    EXPECT_EQ(rig.receiver.ParsePacket(Packet({.kind = 'Z'}), false), kBadData); // an empty stream is none
    // None of the three broken packets reached the decoder.
    EXPECT_EQ(rig.receiver.handled.size(), 2u);
}

TEST(UDPPacketReceiver, HandsAnExpiredSeriesOnOnceAndThenTakesItAsNew)
{
    support::FakeClock clock(1000);
    Rig rig;
    rig.receiver.Deliver({Received(Packet({.seq = 100, .role = 0}, {0x40}))}); // expires a second from now
    clock.Advance(500000);
    rig.receiver.Deliver({Received(Packet({.seq = 7, .role = 1}))});

    // The time is now 1000000 and the first packet expires at 1001000, so the call below must find
    // nothing.
    clock.Advance(499000);
    rig.receiver.MeterDataExpired();
    EXPECT_EQ(rig.receiver.handled.size(), 2u);
    clock.Advance(1000);
    // Called twice at the moment of expiry; the series is forgotten with the first call, so the
    // second has nothing to hand on. Role 1 came half a second later and is still valid.
    rig.receiver.MeterDataExpired();
    rig.receiver.MeterDataExpired();
    ASSERT_EQ(rig.receiver.handled.size(), 3u);
    EXPECT_TRUE(rig.receiver.handled[2].expired);
    // The expired packet comes back with its original bytes, from which the decoder can tell what
    // to unset.
    EXPECT_EQ(rig.receiver.handled[2].bytes, Packet({.seq = 100, .role = 0}, {0x40}));

    // 90 is 10 behind 100 and would count as late if the old reference were still there.
    rig.receiver.Deliver({Received(Packet({.seq = 90, .role = 0}))}); // behind the old series, but a new one
    EXPECT_EQ(rig.receiver.HandledSequenceNumbers(), (std::vector<uint16_t>{100, 7, 100, 90}));
}

TEST(UDPPacketReceiver, FollowsTheClockOfTheFastestSenderAndForgetsSilentOnes)
{
    support::FakeClock clock(1000);
    Rig rig;
    // Two senders in one batch: the one with the period of 10 is the faster, so its clock of 1000
    // is passed on and not the 5000.
    rig.receiver.Deliver({Received(Packet({.seq = 1, .role = 0, .period = 10, .clock = 1000}), 1),
                          Received(Packet({.seq = 1, .role = 1, .period = 20, .clock = 5000}), 2)});
    rig.receiver.Deliver({Received(Packet({.seq = 2, .role = 0, .period = 10, .clock = 2000}), 3)});
    rig.receiver.Deliver(
        {Received(Packet({.seq = 1, .role = 0, .period = 10, .clock = 1500}), 4)}); // late: still a sender
    // One clock per batch. The late packet brought 1500, but the 2000 of an equally fast sender
    // stays the one reported.
    EXPECT_THAT(rig.receiver.clocks, ElementsAre(1000, 2000, 2000));

    // The limit grows with the period: 50000 microseconds for the senders with period 10, but
    // 100000 for the one with period 20, which is still remembered.
    clock.Advance(51000); // more than 5000 periods of 10 microseconds
    rig.receiver.Deliver({Received(Packet({.seq = 2, .role = 1, .period = 20, .clock = 6000}), 2)});
    rig.receiver.Deliver({Received(Packet({.seq = 3, .role = 1, .period = 20, .clock = 7000}), 2)});
    // The first batch after the pause still reports the 2000 of a silent sender; the slower
    // sender's clock is followed from the next batch on.
    EXPECT_THAT(rig.receiver.clocks, ElementsAre(1000, 2000, 2000, 2000, 7000));
}

TEST(UDPPacketReceiver, ReportsWhenAllOpenStreamsHaveStoppedAndWhenOneDeliversAgain)
{
    Rig rig;
    ASSERT_THAT(rig.provider.open, UnorderedElementsAre(3, 7));
    // Each row is a report, stream and whether it has panicked, with the notifications it must
    // cause. Only a change of the overall state causes one, apart from the very first report,
    // which always does.
    const std::vector<std::pair<std::pair<uint8_t, bool>, std::vector<bool>>> reports = {
        {{3, false}, {false}}, // every stream starts out as delivering
        {{7, false}, {}},      {{7, true}, {}}, {{3, true}, {true}}, {{3, true}, {}}, {{7, false}, {false}},
    };
    for (const auto& [report, expected] : reports)
    {
        // Cleared for each row, so that a row sees only its own notifications; the panic states
        // carry over.
        rig.receiver.allPanicked.clear();
        rig.receiver.SetStreamIsPanicked(report.first, report.second);
        EXPECT_EQ(rig.receiver.allPanicked, expected) << int{report.first} << " " << report.second;
    }

    FakeProvider provider;
    // Its wanted streams are never computed, so it has no open stream.
    RecordingReceiver closed(provider);
    closed.SetStreamIsPanicked(5, true);
    EXPECT_THAT(closed.allPanicked, ElementsAre(false)); // with no stream open, never all panicked
}

TEST(UDPPacketReceiver, OpensExactlyTheWantedStreamsWithTheirRoles)
{
    FakeProvider provider;
    RecordingReceiver receiver(provider);
    // Wants just the blocks whose first token is in kinds and recomputes the streams. The inner
    // lambda copies kinds, because the callback outlives the argument.
    const auto only = [&receiver](const std::set<int16_t>& kinds)
    {
        receiver.wantsBlock = [kinds](const BlockAddressSet& block) { return kinds.contains(block.corner[0][0]); };
        receiver.WantedStreamsChanged();
    };
    // Lists the roles wanted on a stream; a stream that isn't open has no role set and gives an
    // empty list.
    const auto roles = [&receiver](uint8_t stream)
    {
        std::vector<uint32_t> bits;
        const UDPPacketReceiver::RoleSet* set = receiver.GetWantedRoles(stream);
        for (uint32_t bit = 0; set && bit < 256; ++bit)
            if (set->IsBitSet(bit))
                bits.push_back(bit);
        return bits;
    };
    EXPECT_THAT(provider.open, IsEmpty()); // nothing until the first recomputation

    only({KeywordToken("Input"), KeywordToken("Aux")});
    EXPECT_THAT(provider.open, UnorderedElementsAre(3, 7));
    EXPECT_THAT(roles(3), ElementsAre(0));
    EXPECT_THAT(roles(7), ElementsAre(2));

    // Aux is dropped and Output added: stream 7 closes, while stream 3 stays open and only gains
    // role 1.
    only({KeywordToken("Output"), KeywordToken("Input")});
    EXPECT_THAT(provider.open, ElementsAre(3));
    EXPECT_THAT(roles(3), ElementsAre(0, 1));
    EXPECT_EQ(receiver.GetWantedRoles(7), nullptr);

    {
        // Raises the nesting count for the length of this block, as an open request batch does.
        NestCountGuard batch(receiver.mRequestBatchNestCount);
        receiver.SetClockStreamWanted(true);
        EXPECT_THAT(provider.open, ElementsAre(3)); // deferred to the batch's end
    }
    // The end of the guard only lowers the count; the deferred change takes effect with this call.
    receiver.UpdateWantedStreams();
    EXPECT_THAT(provider.open, UnorderedElementsAre(3, 255));
    EXPECT_THAT(roles(255), ElementsAre(0));

    receiver.SetUpstreamConnected(false);
    EXPECT_THAT(provider.open, IsEmpty());
    receiver.SetUpstreamConnected(true);
    EXPECT_THAT(provider.open, UnorderedElementsAre(3, 255));
    // Overrules everything else: the blocks and the clock stream are still wanted one by one, yet
    // all streams close.
    receiver.wantsAnything = false;
    receiver.WantedStreamsChanged();
    EXPECT_THAT(provider.open, IsEmpty());
    // Stream 3 was requested at the start and after the reconnection, but not when its roles
    // changed. Stream 7 was requested once, and the clock stream twice.
    EXPECT_THAT(provider.requests, UnorderedElementsAre(Pair(3, 2), Pair(7, 1), Pair(255, 2)));
}

TEST(UDPPacketReceiver, TriesAStreamWhoseSocketFailedAgainAtTheNextChange)
{
    FakeProvider provider;
    provider.failing = {7};
    {
        RecordingReceiver receiver(provider);
        receiver.UpdateWantedStreams();
        EXPECT_THAT(provider.open, ElementsAre(3));
        // A stream whose socket failed isn't kept as open without one, so it has no roles either.
        EXPECT_EQ(receiver.GetWantedRoles(7), nullptr);
        EXPECT_EQ(receiver.SetStreamWantedRoles(7, {2}), kIOError);

        provider.failing.clear();
        // The change concerns only the clock, but the recomputation tries every wanted stream that
        // isn't open, including 7.
        receiver.SetClockStreamWanted(true);
        EXPECT_THAT(provider.open, UnorderedElementsAre(3, 7, 255));

        FakeProvider other;
        // A new provider takes over all open streams at once, and the old one's are closed.
        receiver.SetSocketProvider(&other);
        EXPECT_THAT(provider.open, IsEmpty());
        EXPECT_THAT(other.open, UnorderedElementsAre(3, 7, 255));
        // other is declared after receiver and is destroyed first, so the streams have to go back
        // to the provider that outlives them.
        receiver.SetSocketProvider(&provider);
    }
    EXPECT_THAT(provider.open, IsEmpty()); // the receiver closes its streams when it goes
}

/// 0 when, in a process whose settings ask for the cadence `setting`, the first and then every `expected` packet
/// of a series is decoded and the clock passed on at every `expected` batch; else 1.
int CheckCadenceInFreshProcess(const char* setting, uint16_t expected)
{
    const ostrum::testing::ScratchFolder home;
#if defined(_WIN32)
    // Must come before the settings folder is looked up, because its path depends on HOME.
    SetEnvironmentVariableA("HOME", home.String().c_str());
#else
    setenv("HOME", home.String().c_str(), 1);
#endif
    const std::filesystem::path folder(GetCoreSettingsFolderPath().GetCharacters());
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the receiver is built.
    std::ofstream(folder / "disable_receive_meter_packets_cadence") << setting << "\n";

    Rig rig;
    // One batch per packet, with the clock equal to the sequence number. For a cadence of 3 these
    // are 10 packets.
    for (int seq = 1; seq <= 3 * expected + 1; ++seq)
        rig.receiver.Deliver(
            {Received(Packet({.seq = static_cast<uint16_t>(seq), .clock = static_cast<uint64_t>(seq)}))});
    // For 3 the decoded packets are 1, 4, 7 and 10: the first one counts at once.
    const std::vector<uint16_t> wanted = {1, static_cast<uint16_t>(expected + 1),
                                          static_cast<uint16_t>(2 * expected + 1),
                                          static_cast<uint16_t>(3 * expected + 1)};
    // For 3 the clocks are 3, 6 and 9: unlike decoding, the first clock comes only with the third
    // batch.
    const std::vector<uint64_t> clocks = {expected, 2u * expected, 3u * expected};
    if (rig.receiver.HandledSequenceNumbers() != wanted || rig.receiver.clocks != clocks)
    {
        // A death test shows the child's error output when it fails, so the counts are printed
        // there.
        std::fprintf(stderr, "%zu packets and %zu clocks\n", rig.receiver.handled.size(), rig.receiver.clocks.size());
        return 1;
    }
    return 0;
}

TEST(UDPPacketReceiver, TheCadenceSettingThinsDecodingPerSeriesAndTheClockPerBatch)
{
    // In this style the child starts the test program anew instead of going on from a fork, so no
    // setting read earlier in this process is carried into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckCadenceInFreshProcess("3", 3)), ::testing::ExitedWithCode(0), "");
    // A setting of -5 isn't used as it stands; the receiver then behaves as with a cadence of 2.
    EXPECT_EXIT(std::exit(CheckCadenceInFreshProcess("-5", 2)), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zentcommon
