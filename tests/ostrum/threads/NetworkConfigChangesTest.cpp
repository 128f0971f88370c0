/*
 * Follows network and sleep notices from one shared detector to its listeners and on to the
 * reports they make. The tests inject notices through the detector's static Simulate calls; a
 * listener picks them up from its notice socket. Sleep and wake are reported as they are read,
 * while interface changes are held until no further one has come for the settle delay, which a
 * fake clock steps through. The remaining cases check that the detector runs only while someone
 * listens, and that joining and leaving under load does not block.
 */
#include "ostrum/threads/DetectNetworkConfigChangesThread.h"
#include "ostrum/threads/NetworkConfigChangesListener.h"

#include "ostrum/net/NetworkInterfaces.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "support/FakeClock.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace ostrum;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint64_t kPatienceMicros = 20 * kMicrosPerSecond;
constexpr uint64_t kSettle = NetworkConfigChangesListener::kDefaultSettleDelayMicros;

/// Writes each report as a line: "sleep", "wake", or "change:" with the sorted names, "*" for any interface.
class RecordingListener : public NetworkConfigChangesListener
{
public:
    RecordingListener() { mSocket = CreateNoticeSocket(); }
    // Stops here and not only in a base destructor, so that listening ends while this class's
    // overrides and members still exist.
    ~RecordingListener() override { StopListening(); }

    std::vector<std::string> reports;

    /// Reads notices until `numNotices` wake-up bytes have come, each notice bringing one. False when they do not
    /// come in time.
    bool ReadNotices(uint32_t numNotices)
    {
        const uint64_t deadline = GetRunTimeMicros() + kPatienceMicros;
        // Counts bytes rather than reads, since one read may return the bytes of several notices.
        // For two notices, one read of 2 or two reads of 1 both end the loop.
        uint32_t numRead = 0;
        while (numRead < numNotices)
        {
            SocketMultiplexer multiplexer;
            if (multiplexer.RegisterSocket(GetSocketHandle(mSocket), SocketMultiplexer::kReadReady).IsError() ||
                multiplexer.WaitForEvents(deadline) <= 0)
                return false;
            // The qualified name is needed because the one-argument ReadNotices of this class
            // hides the base method.
            const int32_t bytes = NetworkConfigChangesListener::ReadNotices();
            if (bytes < 0)
                return false;
            numRead += static_cast<uint32_t>(bytes);
        }
        return true;
    }

protected:
    void ReportComputerIsAboutToSleep() override { reports.emplace_back("sleep"); }
    void ReportComputerJustWokeUp() override { reports.emplace_back("wake"); }
    void ReportNetworkInterfacesChanged(const InterfaceNameSet& names) override
    {
        // The sorted set gives the line a fixed order whatever order the names are iterated in.
        std::set<std::string> sorted;
        for (const auto* entry = names.GetFirstEntry(); entry; entry = names.GetNextEntry(entry))
            sorted.insert(entry->GetKey().GetCharacters());
        std::string line = "change:";
        if (sorted.empty())
            line += "*";
        // A comma is left out only right after the colon, so eth0 and lo give "change:eth0,lo".
        for (const std::string& name : sorted)
            line += (line.back() == ':' ? "" : ",") + name;
        reports.push_back(line);
    }

private:
    ConstSocketRef mSocket;
};

/// Interface names by the interface index that their addresses carry.
std::map<uint32_t, std::set<std::string>> ListedInterfacesByIndex()
{
    Queue<NetworkInterfaceInfo> interfaces;
    (void)ListNetworkInterfaces(interfaces);
    // Names are grouped in sets, so an interface with several addresses counts once and interfaces
    // sharing an index are kept together. A failed listing is not reported here; callers assert
    // that the map is not empty.
    std::map<uint32_t, std::set<std::string>> byIndex;
    for (const NetworkInterfaceInfo& info : interfaces)
        if (info.GetLocalAddress().IsInterfaceIndexValid())
            byIndex[info.GetLocalAddress().GetInterfaceIndex()].insert(info.GetName().GetCharacters());
    return byIndex;
}

// Uses the same order and commas as the recorded change lines, so that the two can be compared as
// text.
std::string Joined(const std::set<std::string>& names)
{
    std::string line;
    for (const std::string& name : names)
        line += (line.empty() ? "" : ",") + name;
    return line;
}

TEST(NetworkConfigChanges, TwoListenersGetOneReportOfTheNamedChangesOnceTheyHaveSettled)
{
    const auto byIndex = ListedInterfacesByIndex();
    ASSERT_FALSE(byIndex.empty());
    // Linux lists the sandbox's three interfaces; Wine may show all addresses under one index.
    const auto a = byIndex.begin();
    // With a single index, b is the same entry as a; the loop below then signals one index three
    // times and the expected names are just that entry's.
    const auto b = byIndex.size() > 1 ? std::next(a) : a;
    std::set<std::string> both = a->second;
    both.insert(b->second.begin(), b->second.end());

    support::FakeClock clock;
    RecordingListener first, second;
    ASSERT_OK(first.StartListening());
    ASSERT_OK(second.StartListening());

    // The repeated first index checks that a duplicate adds no second name, and that it still
    // postpones the report.
    for (uint32_t index : {a->first, b->first, a->first})
    {
        DetectNetworkConfigChangesThread::SimulateInterfaceChange(index);
        for (RecordingListener* listener : {&first, &second})
        {
            ASSERT_TRUE(listener->ReadNotices(1));
            // The delay counts from the latest notice, so each new one moves the report time on.
            EXPECT_EQ(listener->GetNextReportTime(), GetRunTimeMicros() + kSettle);
        }
        clock.Advance(kMicrosPerSecond);
    }
    // The loop has already moved one second past the last notice. This step ends one millisecond
    // before the report is due, and the next one lands exactly on it.
    clock.Advance(kSettle - kMicrosPerSecond - kMicrosPerMilli);
    for (RecordingListener* listener : {&first, &second})
    {
        listener->ReportDueChanges(GetRunTimeMicros());
        EXPECT_THAT(listener->reports, IsEmpty());
    }
    clock.Advance(kMicrosPerMilli);
    for (RecordingListener* listener : {&first, &second})
    {
        listener->ReportDueChanges(GetRunTimeMicros());
        // A second call at the same instant must add nothing, which shows that reporting empties
        // the pending set.
        listener->ReportDueChanges(GetRunTimeMicros());
        EXPECT_THAT(listener->reports, ElementsAre("change:" + Joined(both)));
        EXPECT_EQ(listener->GetNextReportTime(), kTimeNever);
    }
}

TEST(NetworkConfigChanges, SleepAndWakeArriveOnceEachInOrderAndAChangeWithoutNamesMeansAnyInterface)
{
    support::FakeClock clock;
    RecordingListener listener;
    ASSERT_OK(listener.StartListening());

    // A suspend query and the suspend, then two resume events: one sleep, one wake.
    for (bool sleeping : {true, true, false, false})
        DetectNetworkConfigChangesThread::SimulateSleepState(sleeping);
    ASSERT_TRUE(listener.ReadNotices(2));
    EXPECT_THAT(listener.reports, ElementsAre("sleep", "wake"));

    const auto byIndex = ListedInterfacesByIndex();
    ASSERT_FALSE(byIndex.empty());
    DetectNetworkConfigChangesThread::SimulateInterfaceChange(byIndex.begin()->first);
    // Joins the named change still waiting to settle. One change without names widens the whole
    // report to any interface, so a single "change:*" comes out.
    DetectNetworkConfigChangesThread::SimulateAddressChange();
    ASSERT_TRUE(listener.ReadNotices(2));
    clock.Advance(kSettle);
    listener.ReportDueChanges(GetRunTimeMicros());

    // An interface that the listing no longer shows is reported without names as well.
    DetectNetworkConfigChangesThread::SimulateInterfaceChange(0x7FFFFFF0);
    ASSERT_TRUE(listener.ReadNotices(1));
    clock.Advance(kSettle);
    listener.ReportDueChanges(GetRunTimeMicros());
    EXPECT_THAT(listener.reports, ElementsAre("sleep", "wake", "change:*", "change:*"));
}

TEST(NetworkConfigChanges, TheDetectorLivesFromTheFirstListenerToTheLast)
{
    EXPECT_FALSE(DetectNetworkConfigChangesThread::IsDetectorRunning());
    RecordingListener never;
    // Stopping a listener that never started must not count as a departure, neither here nor below
    // while another one is listening.
    never.StopListening();
    EXPECT_FALSE(DetectNetworkConfigChangesThread::IsDetectorRunning());
    {
        RecordingListener first;
        ASSERT_OK(first.StartListening());
        // Starting twice must register once: the destructor stops once, and a double count would
        // keep the detector running after this scope.
        ASSERT_OK(first.StartListening());
        {
            RecordingListener second;
            ASSERT_OK(second.StartListening());
        }
        EXPECT_TRUE(DetectNetworkConfigChangesThread::IsDetectorRunning());
        never.StopListening();
        EXPECT_TRUE(DetectNetworkConfigChangesThread::IsDetectorRunning());
    }
    EXPECT_FALSE(DetectNetworkConfigChangesThread::IsDetectorRunning());
}

TEST(NetworkConfigChanges, AttachingAndDetachingInALoopDuringAFloodOfNoticesNeverDeadlocks)
{
    const auto byIndex = ListedInterfacesByIndex();
    ASSERT_FALSE(byIndex.empty());
    const uint32_t index = byIndex.begin()->first;

    std::atomic<bool> flooding = true;
    auto flood = [&]
    {
        for (uint32_t n = 0; flooding; ++n)
        {
            DetectNetworkConfigChangesThread::SimulateSleepState(n % 2 == 0);
            DetectNetworkConfigChangesThread::SimulateAddressChange();
            if (n % 8 == 0)
                DetectNetworkConfigChangesThread::SimulateInterfaceChange(index);
        }
    };
    auto cycle = []
    {
        // The keeper listens from rounds 0, 3, 6 and so on until the round after each. In every
        // third round only the passing listener is left in this cycle, so the detector may have to
        // start and stop repeatedly under the flood.
        RecordingListener keeper;
        for (int round = 0; round < 150; ++round)
        {
            RecordingListener passing;
            if (passing.StartListening().IsError())
                return false;
            if (round % 3 == 0 && keeper.StartListening().IsError())
                return false;
            (void)passing.NetworkConfigChangesListener::ReadNotices();
            (void)keeper.NetworkConfigChangesListener::ReadNotices();
            if (round % 3 == 1)
                keeper.StopListening();
        }
        return true;
    };

    // Runs in a task of its own so that the test thread stays free to notice a deadlock by
    // time-out.
    auto work = std::async(std::launch::async,
                           [&]
                           {
                               std::thread flooder(flood);
                               auto other = std::async(std::launch::async, cycle);
                               const bool cycled = cycle() && other.get();
                               // Must come before the join, since the flooder loops until it sees
                               // this. It is also reached when a cycle failed.
                               flooding = false;
                               flooder.join();
                               return cycled;
                           });
    if (work.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    {
        ADD_FAILURE() << "attaching and detaching deadlocked";
        // Returning would not get out of a deadlock: a future from std::async blocks in its
        // destructor until the task ends.
        std::abort();
    }
    EXPECT_TRUE(work.get());
    EXPECT_FALSE(DetectNetworkConfigChangesThread::IsDetectorRunning());
}

} // namespace
