/*
 * Checks that listening, connected, accepted and UDP sockets all carry the close-on-exec flag from
 * the moment they are handed out, and that a plain descriptor gains it on being wrapped.
 */
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketTransfer.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace
{

using namespace ostrum;

bool IsCloseOnExec(const ConstSocketRef& socket)
{
    const int flags = fcntl(GetSocketHandle(socket), F_GETFD);
    // On failure fcntl gives -1, which has the FD_CLOEXEC bit set too, so the sign must be tested
    // before the flag.
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

TEST(SocketHandles, AreNotInheritedByChildProcesses)
{
    uint16_t port = 0;
    const ConstSocketRef listener = CreateAcceptingSocket(0, 1, &port, LocalhostIPv6Address);
    ASSERT_TRUE(listener);
    const ConstSocketRef client = Connect(LocalhostIPv6Address, port);
    ASSERT_TRUE(client);
    const ConstSocketRef accepted = Accept(listener);
    ASSERT_TRUE(accepted);
    const ConstSocketRef datagram = CreateUDPSocket();
    ASSERT_TRUE(datagram);
    for (const ConstSocketRef* socket : {&listener, &client, &accepted, &datagram})
        EXPECT_TRUE(IsCloseOnExec(*socket)) << GetSocketHandle(*socket);

    // A handle made elsewhere loses its inheritance once it is wrapped.
    const int plain = fcntl(GetSocketHandle(datagram), F_DUPFD, 0);
    ASSERT_GE(plain, 0);
    ASSERT_EQ(fcntl(plain, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_TRUE(IsCloseOnExec(GetConstSocketRefFromPool(plain)));
}

} // namespace
