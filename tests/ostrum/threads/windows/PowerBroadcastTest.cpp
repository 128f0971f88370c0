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

TEST(PowerBroadcasts, SuspendAndResumeCodesGiveOneSleepOrWakeEachTimeTheStateChanges)
{
    PowerListener listener;
    ASSERT_OK(listener.StartListening());
    HWND window = FindHiddenWindow();
    if (!window)
        GTEST_SKIP() << "no window station here, so the detector runs without its window";

    // Each step sends its codes in turn and then reads the one notice that they make together.
    const struct
    {
        std::vector<WPARAM> codes;
        const char* report;
    } steps[] = {
        {{0, 4}, "sleep"}, // a suspend query and the suspend
        {{18, 7}, "wake"}, // the resume events of one wake-up
        {{0}, "sleep"},    // a query...
        {{2}, "wake"},     // ...that failed
        {{4}, "sleep"},    // a suspend without a query
        {{6}, "wake"},     // a critical resume
    };
    std::vector<std::string> expected;
    for (const auto& step : steps)
    {
        for (const WPARAM code : step.codes)
            SendMessageA(window, WM_POWERBROADCAST, code, 0);
        ASSERT_TRUE(listener.ReadOneNotice()) << step.report;
        expected.emplace_back(step.report);
    }
    EXPECT_EQ(listener.reports, expected);
}

} // namespace
