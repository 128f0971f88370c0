/*
 * Sends hand-made meter packets over real multicast and checks what a metering socket object
 * passes to its receiver. The fixture sends from ambit1 to the group of a stream; the object's own
 * thread receives and filters, and its results reach the Recorder when the test pumps the
 * mechanism. The Recorder turns each call into a line of text, so tests compare order and counts
 * as strings. As a dropped packet causes no call, tests send a later packet that must be kept and
 * wait for that one. In each test the Recorder is declared before the stream that reports to it,
 * so it outlives the stream.
 */
#include "DiscoveryTestSupport.h"
#include "ProcessCounts.h"
#include "support/Isolation.h"
#include "support/MeterPacket.h"
#include "support/StatusMatchers.h"

#include "ostrum/base/Clock.h"
#include "ostrum/files/ScratchFolder.h"
#include "ostrum/net/SocketTransfer.h"
#include "zentcommon/connection/CoreConnectionMeteringSocketObject.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"
#include "zentcommon/settings/CoreSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using ::testing::ElementsAre;
using testing_support::PumpedMechanism;
using testing_support::PumpFor;
using testing_support::PumpUntil;

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSystem = 0x00C0FFEE;
// Five seconds in microseconds; it has to exceed the three seconds of silence after which a stream
// is reported stopped.
constexpr uint64_t kPatience = 5000000;

// The defaults make a packet that the fixture's stream accepts, so a test names only the fields
// that matter to it.
struct PacketFields
{
    uint16_t seq = 1;
    uint8_t role = 0;
    uint8_t stream = 2;
    uint32_t system = kSystem;
    uint32_t size = 30;
};

/// A packet of `size` bytes: the header, then filler.
Bytes Packet(const PacketFields& fields)
{
    Bytes bytes = support::MeterPacket({.system = fields.system,
                                        .stream = fields.stream,
                                        .role = fields.role,
                                        .seq = fields.seq,
                                        .period = 50,
                                        .clock = 123456789});
    // Pads with filler or cuts: a size smaller than what MeterPacket built removes the end of the
    // header, which is how a packet that is too short is made.
    bytes.resize(fields.size, 0xAB);
    return bytes;
}

/// What a socket object told its receiver, one line per call.
class Recorder : public IUDPPacketReceiver
{
public:
    void BeginMeterDataBatch() override { heard.push_back("begin"); }
    void MeterDataReceived(const ReceivedMeterData& packet) override
    {
        heard.push_back("role " + std::to_string(packet.header.packetRoleID) + " seq " +
                        std::to_string(packet.header.packetSeqNum));
        packets.push_back(packet);
    }
    void EndMeterDataBatch() override
    {
        heard.push_back("end");
        // Runs after the line is recorded, so a hook may release the stream from inside the
        // dispatch and the record is still complete.
        if (onEnd)
            onEnd();
    }
    void MeterDataExpired() override
    {
        heard.push_back("expired");
        if (onExpired)
            onExpired();
    }
    void SetStreamIsPanicked(uint8_t stream, bool isPanicked) override
    {
        heard.push_back((isPanicked ? "stopped " : "delivering ") + std::to_string(stream));
        // Only stream reports are timed; the silence test compares the last of these times with
        // the time of its packet.
        reportTimes.push_back(GetRunTimeMicros());
    }

    bool Heard(const std::string& line) const { return std::find(heard.begin(), heard.end(), line) != heard.end(); }
    int Count(const std::string& line) const { return static_cast<int>(std::count(heard.begin(), heard.end(), line)); }

    /// What was heard of batches, without the reports on the stream.
    std::vector<std::string> Batches() const
    {
        // "expired" lines stay in the result; only the two kinds of stream report are left out,
        // since they may share a dispatch with a batch or come in one of their own.
        std::vector<std::string> lines;
        std::copy_if(heard.begin(), heard.end(), std::back_inserter(lines),
                     [](const std::string& line)
                     { return !line.starts_with("delivering") && !line.starts_with("stopped"); });
        return lines;
    }

    std::vector<std::string> heard;
    std::vector<ReceivedMeterData> packets;
    std::vector<uint64_t> reportTimes;
    std::function<void()> onEnd;
    std::function<void()> onExpired;
};

/// Meter streams are heard on ambit0 only and sent from ambit1, so every datagram arrives once.
class MeteringSocket : public ::testing::Test
{
public:
    MeteringSocket()
    {
        // Keeps the receiving sockets off ambit1. The list belongs to the process and not to the
        // fixture, so the destructor clears it for the tests that follow.
        EXPECT_TRUE(GetExcludedInterfaceNamePatterns().Append(StringMatcher(String("ambit1"), true)));
        geometry = Geometry(0x000A0000);
        sender = CreateUDPSocket();
        // Port 0 lets the system choose any free port; receivers do not depend on the sender's
        // port.
        EXPECT_OK(BindUDPSocket(sender, 0));
    }
    ~MeteringSocket() override { GetExcludedInterfaceNamePatterns().Clear(); }

protected:
    static MeterGeometry Geometry(uint64_t groupLow, uint16_t port = 31000)
    {
        // Fixtures differ in `groupLow` only, so two geometries have different groups but by
        // default the same port.
        MeterGeometry result;
        result.MulticastTarget = IPAddressAndPort(IPAddress(groupLow, 0xFF12000000000000ull), port);
        result.SystemKey = kSystem;
        return result;
    }

    MulticastUDPSocketObjectRef Open(Recorder& recorder, uint8_t stream = 2)
    {
        // The result is null when no stream can be opened, so callers check it before they wait
        // for reports.
        return CreateMeteringSocketObject(&mechanism, &recorder, geometry, stream);
    }

    void Send(const Bytes& bytes, const MeterGeometry& to, uint8_t stream = 2)
    {
        // `stream` selects the destination only. What the packet says about its stream is in its
        // bytes, so the two can disagree.
        const IPAddressAndPort location = to.GetMulticastStreamLocation(stream);
        IPAddress group = location.GetIPAddress();
        // The interface index decides where the multicast leaves. Without ambit1 here the datagram
        // might not take the one path on which it arrives exactly once.
        group.SetInterfaceIndex(support::InterfaceIndexes().at("ambit1"));
        ASSERT_EQ(
            SendDataUDP(sender, bytes.data(), static_cast<uint32_t>(bytes.size()), true, group, location.GetPort()),
            static_cast<int32_t>(bytes.size()));
    }
    // Goes to the group of stream 2 whatever fields.stream says, which lets a test put a packet
    // marked as stream 3 on the wrong group.
    void Send(const PacketFields& fields) { Send(Packet(fields), geometry, 2); }

    /// Sends the packets while no thread reads the stream's socket, and gives that socket once they have arrived.
    ConstSocketRef SocketWithWaiting(const std::vector<PacketFields>& packets)
    {
        ConstSocketRef socket = CreateUDPMulticastReceiveSocket(geometry, 2);
        // Both sockets join the same group, and multicast gives each its own copy. Counting on the
        // witness tells when the packets have arrived without taking any from the socket under
        // test.
        const ConstSocketRef witness = CreateUDPMulticastReceiveSocket(geometry, 2);
        EXPECT_TRUE(socket && witness);
        for (const PacketFields& fields : packets)
            Send(fields);
        size_t arrived = 0;
        const uint64_t giveUp = GetRunTimeMicros() + kPatience;
        while (arrived < packets.size() && GetRunTimeMicros() < giveUp)
        {
            uint8_t scratch[64];
            // Only the number of datagrams matters, so their content is overwritten each time.
            arrived += ReceiveDataUDP(witness, scratch, sizeof scratch, false) > 0 ? 1 : 0;
        }
        EXPECT_EQ(arrived, packets.size());
        // The packets still wait in this socket, so the object that takes it over finds all of
        // them at its first read.
        return socket;
    }

    /// 0 when, with the receive cadence set to 4, the 4th and the 8th of eight datagrams are kept; else 1.
    int CheckReceiveCadenceInFreshProcess()
    {
        // Meant to run in a process of its own, because it changes HOME and relies on a setting
        // written there. The folder is declared first and so outlives the stream.
        const ostrum::testing::ScratchFolder home;
#if defined(_WIN32)
        SetEnvironmentVariableA("HOME", home.String().c_str());
#else
        setenv("HOME", home.String().c_str(), 1);
#endif
        // Asked for only after HOME is set, so that the path lies in the scratch folder. The file
        // has to be written before the socket object is made.
        const std::filesystem::path folder(GetCoreSettingsFolderPath().GetCharacters());
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "core_disable_receive_meter_packets_cadence") << "4\n";

        std::vector<PacketFields> packets;
        // Each packet has its own role, so none replaces another as the newest of its series. The
        // 4th and 8th datagrams are roles 3 and 7; if the foreign role 0 were not counted, the 4th
        // would be role 4 and there would be no 8th.
        for (uint8_t role = 0; role < 8; ++role)
            packets.push_back({.role = role, .system = role == 0 ? kSystem + 1 : kSystem}); // foreign ones count
        Recorder recorder;
        const Ref<CoreConnectionMeteringSocketObject> stream(
            new CoreConnectionMeteringSocketObject(&mechanism, SocketWithWaiting(packets), kSystem, 2, &recorder));
        if (!PumpUntilHeard(recorder, "end"))
            return 1;
        // Goes on pumping for 200 ms so that a surplus batch would show up in the comparison.
        PumpFor(mechanism, 200000);
        const std::vector<std::string> expected = {"begin", "role 3 seq 1", "role 7 seq 1", "end"};
        if (recorder.Batches() != expected)
        {
            // The parent sees only the exit code, so the lines heard are printed to explain a
            // mismatch.
            for (const std::string& line : recorder.heard)
                std::fprintf(stderr, "%s\n", line.c_str());
            return 1;
        }
        return 0;
    }

    bool PumpUntilHeard(const Recorder& recorder, const std::string& line)
    {
        return PumpUntil(
            mechanism, [&] { return recorder.Heard(line); }, kPatience);
    }

    PumpedMechanism mechanism;
    MeterGeometry geometry;
    ConstSocketRef sender;
};

// The cases share one stream and build on each other: what is kept depends on the newest sequence
// number accepted so far, so their order matters.
TEST_F(MeteringSocket, DropsForeignAndRepeatedPacketsAndFollowsSequenceNumbersAcrossTheWrap)
{
    Recorder recorder;
    const MulticastUDPSocketObjectRef stream = Open(recorder);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(PumpUntilHeard(recorder, "delivering 2"));

    struct Case
    {
        PacketFields packet;
        bool kept;
    };
    // The first three carry 65534 and must be dropped without being remembered, or the valid 65534
    // after them would look like a repeat. Then 65535, 0 and 1 each count as newer, although 0 is
    // the smaller number.
    const Case cases[] = {
        {{.seq = 65534, .system = kSystem + 1}, false},
        {{.seq = 65534, .stream = 3}, false}, // another stream's packet on this stream's group
        {{.seq = 65534, .size = 21}, false},
        {{.seq = 65534}, true},
        {{.seq = 65534}, false},
        {{.seq = 65510}, false}, // 24 behind
        {{.seq = 65535}, true},
        {{.seq = 0}, true},
        {{.seq = 1}, true},
    };
    // Counts from 1 to 9 over the nine cases, so each probe is newer than the last in its series.
    uint16_t probe = 0;
    for (const Case& c : cases)
    {
        recorder.heard.clear();
        Send(c.packet);
        // Another series behind it shows that the socket has got that far.
        Send({.seq = ++probe, .role = 9});
        ASSERT_TRUE(PumpUntilHeard(recorder, "role 9 seq " + std::to_string(probe)));
        // By now the socket has handled the case's packet, which was sent before the probe, so a
        // missing line means that it was dropped and not that it is late.
        EXPECT_EQ(recorder.Heard("role 0 seq " + std::to_string(c.packet.seq)), c.kept)
            << "seq " << c.packet.seq << " system " << c.packet.system << " stream " << int{c.packet.stream};
    }
}

// Of the sequence numbers 1, 2, 3 for role 0 and 7, 8 for role 1, only 3 and 8 may reach the
// receiver, in a single batch.
TEST_F(MeteringSocket, ABurstCostsOneDispatchThatCarriesTheNewestPacketOfEachSeriesUncopied)
{
    // The burst waits in the socket before the thread starts.
    const ConstSocketRef socket = SocketWithWaiting({{.seq = 1, .role = 0},
                                                     {.seq = 7, .role = 1},
                                                     {.seq = 2, .role = 0},
                                                     {.seq = 8, .role = 1},
                                                     {.seq = 3, .role = 0}});
    Recorder recorder;
    const Ref<CoreConnectionMeteringSocketObject> stream(
        new CoreConnectionMeteringSocketObject(&mechanism, socket, kSystem, 2, &recorder));
    ASSERT_TRUE(PumpUntilHeard(recorder, "end"));
    // Pumps past the first "end" so that a second batch, if there were one, would be recorded.
    PumpFor(mechanism, 200000);
    // The thread reports the stream delivering before it reads, in the same dispatch or in one of its own.
    EXPECT_THAT(recorder.Batches(), ElementsAre("begin", "role 0 seq 3", "role 1 seq 8", "end"));
    EXPECT_EQ(recorder.Count("delivering 2"), 1);
    for (const ReceivedMeterData& packet : recorder.packets)
    {
        EXPECT_EQ(packet.data->GetManager(), &GetMeteringByteBufferPool()); // the buffer it was received into
        // 30 is the default size in PacketFields: the buffer reports the length of the datagram,
        // not its own capacity.
        EXPECT_EQ(packet.data->GetNumBytes(), 30u);
    }
}

TEST_F(MeteringSocket, AnOversizedDatagramArrivesCutAndTheStreamGoesOn)
{
    Recorder recorder;
    const MulticastUDPSocketObjectRef stream = Open(recorder);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(PumpUntilHeard(recorder, "delivering 2"));
    // The two packets use different roles, so they belong to separate series and neither can take
    // the other's place in a batch.
    Send({.seq = 1, .role = 0, .size = 2000});
    Send({.seq = 1, .role = 1});
    ASSERT_TRUE(PumpUntilHeard(recorder, "role 1 seq 1"));
    ASSERT_TRUE(recorder.Heard("role 0 seq 1"));
    // The oversized packet was sent first and is the first one recorded. Its length is that of the
    // receive buffer, not 2000.
    EXPECT_EQ(recorder.packets.front().data->GetNumBytes(), CoreConnectionMeteringSocketObject::kReceiveBufferBytes);
}

TEST_F(MeteringSocket, IgnoresAnotherSystemWhoseGroupSharesThePort)
{
    // Where a socket bound to any address also hears the groups that others joined on its port (Linux sockets
    // without the option that ostrum sets, such as Wine's), only the system key keeps the systems apart.
    MeterGeometry other = Geometry(0x000B0000);
    other.SystemKey = kSystem + 1;
    // The test means nothing unless both systems use the same port, so this is checked before
    // anything is sent.
    ASSERT_EQ(other.GetMulticastStreamLocation(2).GetPort(), geometry.GetMulticastStreamLocation(2).GetPort());
    Recorder mine;
    Recorder theirs;
    const MulticastUDPSocketObjectRef myStream = Open(mine);
    const MulticastUDPSocketObjectRef theirStream = CreateMeteringSocketObject(&mechanism, &theirs, other, 2);
    ASSERT_TRUE(myStream && theirStream);
    ASSERT_TRUE(PumpUntilHeard(theirs, "delivering 2"));

    Send(Packet({.seq = 1, .role = 0}), geometry);
    Send(Packet({.seq = 1, .role = 1, .system = kSystem + 1}), other);
    // The second packet for `mine` is sent after the foreign one, so hearing it shows that a
    // foreign packet would have been handled by then. On the other side, role 1 does the same for
    // the role 0 packet sent before it.
    Send(Packet({.seq = 2, .role = 0}), geometry);
    ASSERT_TRUE(PumpUntil(
        mechanism, [&] { return mine.Heard("role 0 seq 2") && theirs.Heard("role 1 seq 1"); }, kPatience));
    EXPECT_FALSE(mine.Heard("role 1 seq 1"));
    EXPECT_FALSE(theirs.Heard("role 0 seq 1"));
}

TEST_F(MeteringSocket, ReportsThreeSecondsOfSilenceOnceAndTheRecoveryOnce)
{
    Recorder recorder;
    const MulticastUDPSocketObjectRef stream = Open(recorder);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(PumpUntilHeard(recorder, "delivering 2"));
    Send({.seq = 1});
    ASSERT_TRUE(PumpUntilHeard(recorder, "role 0 seq 1"));
    // Taken after the packet was dispatched, so slightly later than its arrival. The limit of 2.9
    // seconds below leaves 100 ms for that difference.
    const uint64_t lastPacket = GetRunTimeMicros();

    ASSERT_TRUE(PumpUntilHeard(recorder, "stopped 2"));
    EXPECT_GE(recorder.reportTimes.back() - lastPacket, 2900000u);
    EXPECT_EQ(recorder.Count("expired"), 1); // the series went a second after its packet
    // Another second of silence would reveal a report that is repeated.
    PumpFor(mechanism, 1000000);
    EXPECT_EQ(recorder.Count("stopped 2"), 1);

    Send({.seq = 2});
    ASSERT_TRUE(PumpUntilHeard(recorder, "role 0 seq 2"));
    PumpFor(mechanism, 200000);
    // The full list also fixes the order: the series expires before the stream is reported
    // stopped, and on recovery the batch comes before the new "delivering 2".
    EXPECT_THAT(recorder.heard, ElementsAre("delivering 2", "begin", "role 0 seq 1", "end", "expired", "stopped 2",
                                            "begin", "role 0 seq 2", "end", "delivering 2"));
}

TEST_F(MeteringSocket, AStreamClosedByItsReceiverDuringItsDispatchReportsNothingMore)
{
    // Counted before the first stream exists, as the number to which the process must return once
    // the streams' threads have ended.
    const std::optional<int> threadsBefore = testing_support::CountThreads();
    Recorder recorder;
    Ref<CoreConnectionMeteringSocketObject> stream(new CoreConnectionMeteringSocketObject(
        &mechanism, CreateUDPMulticastReceiveSocket(geometry, 2), kSystem, 2, &recorder));
    ASSERT_TRUE(PumpUntilHeard(recorder, "delivering 2"));
    recorder.heard.clear();

    recorder.onExpired = [&stream] { stream.Reset(); };
    // The hook empties `stream` in the middle of the call, so the call goes through a plain
    // pointer.
    CoreConnectionMeteringSocketObject* const raw = stream.GetItemPointer();
    // All three bits are passed at once. The expiry is reported first and its hook drops the
    // stream, so the stopped and delivering reports must not follow.
    raw->DispatchCallbacks(CoreConnectionMeteringSocketObject::kSeriesExpiredBit |
                           CoreConnectionMeteringSocketObject::kStreamStoppedBit |
                           CoreConnectionMeteringSocketObject::kStreamDeliveringBit);
    EXPECT_THAT(recorder.heard, ElementsAre("expired"));
    // Compares optionals, so where threads cannot be counted both sides are empty and the check
    // passes.
    const auto threadsBack = [&] { return testing_support::CountThreads() == threadsBefore; };
    EXPECT_TRUE(PumpUntil(mechanism, threadsBack, kPatience)); // its thread has ended

    // The same through a real dispatch, as a one-shot read that lets go of the stream with its answer.
    Recorder reader;
    MulticastUDPSocketObjectRef held = Open(reader);
    ASSERT_TRUE(held);
    // The test's reference goes at the end of the batch, while the object is still dispatching.
    reader.onEnd = [&held] { held.Reset(); };
    Send({.seq = 1});
    ASSERT_TRUE(PumpUntilHeard(reader, "end"));
    PumpFor(mechanism, 300000);
    // Any report after the release would have become the last line during the 300 ms of pumping.
    EXPECT_EQ(reader.heard.back(), "end");
    EXPECT_TRUE(PumpUntil(mechanism, threadsBack, kPatience));
}

TEST_F(MeteringSocket, TheReceiveCadenceSettingKeepsOneDatagramInNBeforeAnyCheck)
{
    // In this style the child starts the test program anew and runs only this test, so it has no
    // threads or settings left from earlier tests, and the change of HOME does not touch the
    // parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckReceiveCadenceInFreshProcess()), ::testing::ExitedWithCode(0), "");
}

TEST(MeteringSocketOpening, NeedsAGeometryWithStreams)
{
    MeterGeometry none;
    EXPECT_FALSE(CreateUDPMulticastReceiveSocket(none, 0));
    // Now there is a group address but port 0, which must be refused just like the empty geometry.
    none.MulticastTarget = IPAddressAndPort(IPAddress(1, 0xFF12000000000000ull), 0);
    EXPECT_FALSE(CreateUDPMulticastReceiveSocket(none, 0));
    PumpedMechanism mechanism;
    Recorder recorder;
    // The object's creation has to pass the failure on as a null result.
    EXPECT_FALSE(CreateMeteringSocketObject(&mechanism, &recorder, none, 0));
}

} // namespace
} // namespace zentcommon
