#include "ostrum/net/SocketFunctions.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

namespace ostrum
{
namespace
{

TEST(SocketFunctions, AReusingListenerTakesAPortThatOnlyClosingLinksHoldButNeverALiveListenersPort)
{
    uint16_t port = 0;
    {
        const ConstSocketRef listener = CreateAcceptingSocket(0, 1, &port, InvalidIPAddress, true);
        ASSERT_TRUE(listener);
        ConstSocketRef client = Connect(LocalhostIPv6Address, port);
        ConstSocketRef accepted = Accept(listener);
        ASSERT_TRUE(client && accepted);
        accepted.Reset(); // the server closes first, so its end of the link waits out the close on the port
        client.Reset();
    }
    EXPECT_TRUE(CreateAcceptingSocket(port, 1).IsNull());
    const ConstSocketRef again = CreateAcceptingSocket(port, 1, nullptr, InvalidIPAddress, true);
    EXPECT_TRUE(again);
    EXPECT_TRUE(CreateAcceptingSocket(port, 1, nullptr, InvalidIPAddress, true).IsNull());
}

} // namespace
} // namespace ostrum
