#include "ostrum/threads/DetectNetworkConfigChangesThread.h"
#include "ostrum/threads/NetworkConfigChangesListener.h"

#include "ostrum/net/SocketMultiplexer.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace ostrum;

class NamesListener : public NetworkConfigChangesListener
{
public:
    NamesListener() { mSocket = CreateNoticeSocket(); }
    ~NamesListener() override { StopListening(); }

    std::vector<std::string> reported;

    bool WaitForNotice()
    {
        SocketMultiplexer multiplexer;
        return multiplexer.RegisterSocket(GetSocketHandle(mSocket), SocketMultiplexer::kReadReady).IsSuccess() &&
               multiplexer.WaitForEvents(GetRunTimeMicros() + 20 * kMicrosPerSecond) > 0 && ReadNotices() > 0;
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
    ASSERT_OK(listener.StartListening());
    ASSERT_EQ(std::system("ip address add 192.0.2.77/24 dev ambit1"), 0);
    ASSERT_TRUE(listener.WaitForNotice());
    listener.ReportDueChanges(GetRunTimeMicros());
    EXPECT_THAT(listener.reported, testing::ElementsAre("ambit1"));
    EXPECT_EQ(std::system("ip address del 192.0.2.77/24 dev ambit1"), 0);
}

} // namespace
