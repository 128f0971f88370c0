/*
 * Checks network change notices against the real kernel: interfaces are altered with the ip
 * command or through ioctl, and a listener's socket is polled for the notices that follow. One
 * test traces an added address through to the interface name that the listener reports. The other
 * starts and stops listeners on two threads while a third toggles an interface, under a time limit
 * that turns a hang into a failure. Both need an interface called ambit1 and the right to change
 * it.
 */
#include "ostrum/threads/DetectNetworkConfigChangesThread.h"
#include "ostrum/threads/NetworkConfigChangesListener.h"

#include "ostrum/net/SocketMultiplexer.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using namespace ostrum;

class NamesListener : public NetworkConfigChangesListener
{
public:
    NamesListener() { mSocket = CreateNoticeSocket(); }
    // Stopping here, and not in the base destructor, ends the listening while mSocket and the
    // overrides still exist.
    ~NamesListener() override { StopListening(); }

    std::vector<std::string> reported;

    // The three steps short-circuit: notices are read only after the socket became ready within
    // the patience, which is added to the present time to make a deadline.
    bool WaitForNotice(uint64_t patience = 20 * kMicrosPerSecond)
    {
        SocketMultiplexer multiplexer;
        return multiplexer.RegisterSocket(GetSocketHandle(mSocket), SocketMultiplexer::kReadReady).IsSuccess() &&
               multiplexer.WaitForEvents(GetRunTimeMicros() + patience) > 0 && ReadNotices() > 0;
    }

protected:
    void ReportComputerIsAboutToSleep() override {}
    void ReportComputerJustWokeUp() override {}
    void ReportNetworkInterfacesChanged(const InterfaceNameSet& names) override
    {
        for (const auto* entry = names.GetFirstEntry(); entry; entry = names.GetNextEntry(entry))
            reported.emplace_back(entry->GetKey().GetCharacters());
    }

private:
    ConstSocketRef mSocket;
};

// The sandbox is a network namespace of our own, so its interfaces may be changed.
TEST(RouteChanges, AnAddressAddedToAnInterfaceIsReportedUnderThatInterfacesName)
{
    NamesListener listener;
    listener.SetSettleDelay(0);
    // Listening must begin before the address is added, or the change could pass unheard.
    ASSERT_OK(listener.StartListening());
    ASSERT_EQ(std::system("ip address add 192.0.2.77/24 dev ambit1"), 0);
    ASSERT_TRUE(listener.WaitForNotice());
    listener.ReportDueChanges(GetRunTimeMicros());
    EXPECT_THAT(listener.reported, testing::ElementsAre("ambit1"));
    EXPECT_EQ(std::system("ip address del 192.0.2.77/24 dev ambit1"), 0);
}

/// Takes an interface of the sandbox down or up, which the kernel announces as link and address changes.
bool SetInterfaceUp(int controlSocket, const char* name, bool up)
{
    // The zeroed request keeps the name terminated, as strncpy copies at most IFNAMSIZ - 1
    // characters. The flags are read first so that only IFF_UP changes and the others are written
    // back as they were.
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(controlSocket, SIOCGIFFLAGS, &request) != 0)
        return false;
    request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
    return ioctl(controlSocket, SIOCSIFFLAGS, &request) == 0;
}

// The detector's own thread delivers the kernel's notices under the process-wide lock while the last listener of
// each round stops it.
TEST(RouteChanges, AttachingAndDetachingWhileTheKernelReportsChangesNeverDeadlocks)
{
    const int controlSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(controlSocket, 0);
    std::atomic<bool> toggling = true;
    // Stays false after the first failed toggle, so one check at the end covers them all.
    std::atomic<bool> toggled = true;
    auto toggle = [&]
    {
        for (bool up = false; toggling; up = !up)
            toggled = toggled && SetInterfaceUp(controlSocket, "ambit1", up);
        toggled = toggled && SetInterfaceUp(controlSocket, "ambit1", true);
    };
    auto cycle = []
    {
        for (int round = 0; round < 100; ++round)
        {
            NamesListener listener;
            if (listener.StartListening().IsError())
                return false;
            // Stops while the detector is busy delivering, whether or not a notice came for this listener.
            (void)listener.WaitForNotice(50 * kMicrosPerMilli);
        }
        return true;
    };

    // The work runs on a thread of its own so that this one is free to give up after the time
    // limit.
    auto work = std::async(std::launch::async,
                           [&]
                           {
                               std::thread toggler(toggle);
                               auto other = std::async(std::launch::async, cycle);
                               const bool cycled = cycle() && other.get();
                               toggling = false;
                               toggler.join();
                               return cycled;
                           });
    if (work.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    {
        ADD_FAILURE() << "attaching and detaching deadlocked";
        // A future from std::async waits for its task when it is destroyed, so returning from here
        // would hang as well.
        std::abort();
    }
    EXPECT_TRUE(work.get());
    EXPECT_TRUE(toggled);
    close(controlSocket);
    // Both cycles have ended and destroyed their listeners by now, so no listener is left to keep
    // the detector running.
    EXPECT_FALSE(DetectNetworkConfigChangesThread::IsDetectorRunning());
}

} // namespace
