/*
 * Tests a data I/O that finds a system by name on the network before it connects, and checks that
 * searches leave nothing behind. StartLink runs a ByNameSession on a server thread against a
 * DiscoveryResponder that plays the system; the session's callbacks write what happened into a
 * LinkRecord, which the test thread polls. EvaluateAnswer is tested without any network, on
 * answers made by hand. The lifecycle test runs discovery modules and searches without a server
 * and compares the process's counts before and after.
 */
#include "DiscoveryResponder.h"
#include "DiscoveryTestSupport.h"
#include "ProcessCounts.h"
#include "ostrum/server/ServerThread.h"

#include "ostrum/net/SocketFunctions.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "zentcommon/connection/ServiceDiscoveryDataIO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace zentcommon
{
namespace
{

using ostrum::testing_support::ServerThread;
using ostrum::testing_support::WaitUntil;
using testing_support::DiscoveryResponder;
using testing_support::NameAnswer;

constexpr uint16_t kControlPointPort = 38002;
constexpr uint16_t kAutomationPort = 38001;

/// What a link by name went through.
struct LinkRecord
{
    // Atomic, since the server thread writes these fields while the test thread reads them.
    std::atomic<int> connected = 0;
    std::atomic<int> closed = 0;
    std::atomic<uint16_t> destinationPort = 0;
    // Starts as true, so that a false seen later must have been stored by AsyncConnectCompleted.
    std::atomic<bool> reconnectViaTCP = true;
};

/// A link session of a connection by name: no socket of its own, a data I/O that searches first.
class ByNameSession : public AbstractReflectSession
{
public:
    // Keeps a reference to the record, which must therefore outlive the session and the thread
    // that runs it.
    ByNameSession(const char* systemName, uint16_t port, LinkRecord& record)
        : mSystemName(systemName), mPort(port), mRecord(record)
    {
    }

    ConstSocketRef CreateDefaultSocket() override { return GetNullSocket(); }
    DataIORef CreateDataIO(const ConstSocketRef&) override
    {
        return DataIORef(new ServiceDiscoveryDataIO(mSystemName, mPort, this));
    }
    void AsyncConnectCompleted() override
    {
        AbstractReflectSession::AsyncConnectCompleted();
        // The counter goes up last: a test that sees it above zero can rely on the port and the
        // reconnect flag being stored already.
        mRecord.destinationPort = GetConnectDestination().GetPort();
        mRecord.reconnectViaTCP = IsReconnectViaTCP();
        ++mRecord.connected;
    }
    bool ClientConnectionClosed() override
    {
        ++mRecord.closed;
        return true;
    }
    void MessageReceivedFromGateway(const MessageRef&, void*) override {}

private:
    String mSystemName;
    uint16_t mPort;
    LinkRecord& mRecord;
};

// The name is captured as a pointer and the record by reference, so both must stay valid while the
// thread runs; the callers pass literals and declare the record before the link, which is thus
// destroyed first.
std::unique_ptr<ServerThread> StartLink(const char* systemName, LinkRecord& record,
                                        uint16_t basePort = kControlPointPort)
{
    auto thread = std::make_unique<ServerThread>(
        [systemName, basePort, &record](ReflectServer& server)
        {
            return server.AddNewSession(AbstractReflectSessionRef(new ByNameSession(systemName, basePort, record)),
                                        ConstSocketRef());
        });
    // An ASSERT would not compile here, since it returns nothing from a function that has a
    // result.
    EXPECT_TRUE(thread->Start());
    return thread;
}

TEST(ServiceDiscoveryDataIO, ConnectsToTheAnsweringHostOnThePortThatThePortKeyGives)
{
    struct Case
    {
        std::optional<int32_t> portKey;
        uint16_t basePort;
        uint16_t port;
    };
    // TCP index 2 moves the port on by 200; a missing key counts as index 0.
    for (const Case& c : {Case{0, kControlPointPort, 38002}, Case{131072, kControlPointPort, 38202},
                          Case{std::nullopt, kAutomationPort, 38001}})
    {
        SCOPED_TRACE(c.port);
        uint16_t bound = 0;
        const ConstSocketRef listener = CreateAcceptingSocket(c.port, 5, &bound);
        ASSERT_TRUE(listener);
        DiscoveryResponder responder;
        responder.SetNameAnswer(NameAnswer{"Alpha", c.portKey});
        ASSERT_TRUE(responder.Start({"ambit1"}));

        LinkRecord record;
        const auto link = StartLink("Alpha", record, c.basePort);
        ASSERT_TRUE(WaitUntil([&] { return record.connected.load() > 0; }, 3000000));
        EXPECT_EQ(record.destinationPort.load(), c.port);
        EXPECT_FALSE(record.reconnectViaTCP.load());
        // Accepting this late works, as the system completes the TCP handshake for a listening
        // socket and queues the connection.
        const ConstSocketRef accepted = Accept(listener);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(record.closed.load(), 0);
        EXPECT_TRUE(link->Stop().IsSuccess());
        // Read again after the stop, so that a second connect during the test would show.
        EXPECT_EQ(record.connected.load(), 1);
    }
}

TEST(ServiceDiscoveryDataIO, ARefusedOrUnansweredSearchEndsAsAClosedLinkAndNeverAsAConnectedOne)
{
    struct Case
    {
        const char* what;
        std::optional<NameAnswer> answer;
    };
    // Nothing listens on the answer's port; then the system is not there at all.
    for (const Case& c : {Case{"refused", NameAnswer{"Alpha", 0x03000000 | 0x00050000}}, Case{"silent", std::nullopt}})
    {
        SCOPED_TRACE(c.what);
        DiscoveryResponder responder;
        responder.SetNameAnswer(c.answer);
        ASSERT_TRUE(responder.Start({"ambit1"}));

        LinkRecord record;
        // Taken before the link starts, so the measured time can only be longer than the search; a
        // value below kSearchMicros means that it gave up early.
        const uint64_t start = GetRunTimeMicros();
        const auto link = StartLink("Alpha", record);
        ASSERT_TRUE(WaitUntil([&] { return record.closed.load() > 0; }, 4000000));
        if (!c.answer)
        {
            EXPECT_GE(GetRunTimeMicros() - start, ServiceDiscoveryDataIO::kSearchMicros);
        }
        // Shows that the query did reach the responder, so the silent case ends for want of an
        // answer and not of a question.
        EXPECT_GT(responder.GetQueriesByName(), 0u);
        EXPECT_TRUE(link->Stop().IsSuccess());
        EXPECT_EQ(record.connected.load(), 0);
    }
}

TEST(ServiceDiscoveryDataIO, AnswersWithAnotherTagOrForAnotherSystemAreIgnored)
{
    const Message answer(FourCC("!Pr5"));
    Message tagged(FourCC("!Pr5"));
    ASSERT_TRUE(tagged.AddInt64(String("tag"), 41).IsSuccess());
    ASSERT_TRUE(tagged.AddInt32(String("portkey"), 0x000200FF).IsSuccess());
    const IPAddressAndPort sender(IPAddress(5, 0xFE80000000000000ull, 3), 36000);
    const String alpha("Alpha");

    EXPECT_FALSE(
        ServiceDiscoveryDataIO::EvaluateAnswer(answer, sender, 41, alpha, kControlPointPort).GetIPAddress().IsValid());
    EXPECT_FALSE(
        ServiceDiscoveryDataIO::EvaluateAnswer(tagged, sender, 42, alpha, kControlPointPort).GetIPAddress().IsValid());
    // A non-zero low byte means index 255.
    const IPAddressAndPort found = ServiceDiscoveryDataIO::EvaluateAnswer(tagged, sender, 41, alpha, kControlPointPort);
    EXPECT_EQ(found.GetIPAddress(), sender.GetIPAddress());
    // Only the sender's address is taken over, not its port 36000; the port is 38002 + 255 * 100 =
    // 63502.
    EXPECT_EQ(found.GetPort(), 63502);

    // An answer that names a system is taken only for that system's name.
    Message named = tagged;
    ASSERT_TRUE(named.AddString(String("systemname"), String("Beta")).IsSuccess());
    bool forAnotherSystem = false;
    EXPECT_FALSE(ServiceDiscoveryDataIO::EvaluateAnswer(named, sender, 41, alpha, kControlPointPort, &forAnotherSystem)
                     .GetIPAddress()
                     .IsValid());
    EXPECT_TRUE(forAnotherSystem);
    forAnotherSystem = false;
    EXPECT_EQ(
        ServiceDiscoveryDataIO::EvaluateAnswer(named, sender, 41, String("Beta"), kControlPointPort, &forAnotherSystem),
        found);
    EXPECT_FALSE(forAnotherSystem);
    // Names are told apart as the list of discovered systems tells them apart: exactly, case counting.
    EXPECT_FALSE(ServiceDiscoveryDataIO::EvaluateAnswer(named, sender, 41, String("beta"), kControlPointPort)
                     .GetIPAddress()
                     .IsValid());
    // The name differs here too, but the flag must stay false: the tag decides first whether an
    // answer belongs to this search.
    EXPECT_FALSE(ServiceDiscoveryDataIO::EvaluateAnswer(named, sender, 42, alpha, kControlPointPort, &forAnotherSystem)
                     .GetIPAddress()
                     .IsValid());
    EXPECT_FALSE(forAnotherSystem) << "an answer with another tag is another search's";
}

TEST(ConnectionLifecycle, ModulesAndSearchesComeAndGoWithoutLeavingThreadsOrDescriptors)
{
    DiscoveryResponder responder;
    responder.SetModules({{"Alpha", 7}});
    responder.SetNameAnswer(NameAnswer{"Nobody", 0});
    ASSERT_TRUE(responder.Start({"ambit1"}));
    // Taken once the responder runs, so that its own threads and sockets belong to the baseline.
    const testing_support::ProcessCounts before;

    testing_support::PumpedMechanism mechanism;
    for (int round = 0; round < 8; ++round)
    {
        auto module = std::make_unique<CoreDiscoveryModule>(&mechanism);
        testing_support::RecordingTarget target;
        target.SetDiscoveryModule(module.get());
        ASSERT_TRUE(module->Start(500000).IsSuccess());
        const DataIORef search(new ServiceDiscoveryDataIO(String("Alpha"), kControlPointPort, nullptr));
        // Goes from 0 up to 140000 across the eight rounds, so that the shutdown comes after a
        // different wait each time.
        testing_support::PumpFor(mechanism, uint64_t(round) * 20000);
        if (round % 2 == 0)
        {
            ASSERT_TRUE(module->Start(500000).IsSuccess());
        }
        testing_support::PumpFor(mechanism, 10000);
        search->Shutdown();
        EXPECT_EQ(search->Read(nullptr, 0), -1);
        // Detaches the target while the module still exists; the module and the search are
        // destroyed at the end of the round, so ExpectBackAt sees only what they left.
        target.SetDiscoveryModule(nullptr);
    }
    testing_support::ExpectBackAt(before);
}

} // namespace
} // namespace zentcommon

#include "support/SystemSetup.h"
