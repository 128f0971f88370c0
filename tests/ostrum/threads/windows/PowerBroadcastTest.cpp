#include "ostrum/threads/DetectNetworkConfigChangesThread.h"
#include "ostrum/threads/NetworkConfigChangesListener.h"

#include "ostrum/net/SocketMultiplexer.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include <windows.h>

namespace
{

using namespace ostrum;

class PowerListener : public NetworkConfigChangesListener
{
public:
    PowerListener() { mSocket = CreateNoticeSocket(); }
    ~PowerListener() override { StopListening(); }

    std::vector<std::string> reports;

    bool ReadOneNotice()
    {
        SocketMultiplexer multiplexer;
        return multiplexer.RegisterSocket(GetSocketHandle(mSocket), SocketMultiplexer::kReadReady).IsSuccess() &&
               multiplexer.WaitForEvents(GetRunTimeMicros() + 20 * kMicrosPerSecond) > 0 && ReadNotices() > 0;
    }

protected:
    void ReportComputerIsAboutToSleep() override { reports.emplace_back("sleep"); }
    void ReportComputerJustWokeUp() override { reports.emplace_back("wake"); }
    void ReportNetworkInterfacesChanged(const InterfaceNameSet&) override {}

private:
    ConstSocketRef mSocket;
};

/// The detector's hidden window, once its thread has made it; null without a window station.
HWND FindHiddenWindow()
{
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        if (HWND window = FindWindowA("DetectNetworkConfigChangesThread_HiddenWndClass", nullptr))
            return window;
        Sleep(10); // bounded: the detector's thread makes its window right after it starts
    }
    return nullptr;
}

TEST(PowerBroadcasts, ASuspendQueryAndTheSuspendGiveOneSleepAndTheResumeEventsOneWake)
{
    PowerListener listener;
    ASSERT_OK(listener.StartListening());
    HWND window = FindHiddenWindow();
    if (!window)
        GTEST_SKIP() << "no window station here, so the detector runs without its window";

    constexpr WPARAM kQuerySuspend = 0;
    constexpr WPARAM kSuspend = 4;
    constexpr WPARAM kResumeAutomatic = 18;
    constexpr WPARAM kResumeSuspend = 7;
    SendMessageA(window, WM_POWERBROADCAST, kQuerySuspend, 0);
    SendMessageA(window, WM_POWERBROADCAST, kSuspend, 0);
    ASSERT_TRUE(listener.ReadOneNotice());
    SendMessageA(window, WM_POWERBROADCAST, kResumeAutomatic, 0);
    SendMessageA(window, WM_POWERBROADCAST, kResumeSuspend, 0);
    ASSERT_TRUE(listener.ReadOneNotice());
    EXPECT_THAT(listener.reports, testing::ElementsAre("sleep", "wake"));
}

} // namespace
