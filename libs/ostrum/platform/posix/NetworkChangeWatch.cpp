/*
 * Waits on a stop pipe and, on Linux, a route-change socket, and turns the kernel's messages into
 * observer calls. OpenStopSignal must come before Watch; changes made between the two wait in the
 * socket. Each datagram passes from ReadRouteSocket to ReportRouteMessages, which gets an
 * interface index for each message from InterfaceIndexOf. Elsewhere than on Linux, Watch does no
 * more than wait for its end. The object owns the descriptors until CloseStopSignal.
 */
#include "ostrum/platform/NetworkChangeWatch.h"

#include "ostrum/base/ByteReader.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#endif

namespace ostrum::platform
{
namespace
{

int DescriptorOf(intptr_t handle)
{
    return static_cast<int>(handle);
}

#if defined(__linux__)

constexpr size_t kNetlinkAlignment = 4;
constexpr size_t kNetlinkHeaderSize = 16;

// Rounds up to a multiple of 4: 30 gives 33 with its low two bits cleared, so 32, while 16 stays
// 16.
size_t AlignedNetlinkSize(size_t size)
{
    return (size + kNetlinkAlignment - 1) & ~(kNetlinkAlignment - 1);
}

// The interface index that a link or address message names, or 0. The kernel writes in host order, which is the
// little-endian order of every platform that we build for.
uint32_t InterfaceIndexOf(uint16_t type, ByteReader payload)
{
    if (type == RTM_NEWLINK || type == RTM_DELLINK)
    {
        // The reads follow the start of the kernel's ifinfomsg: 1 + 1 + 2 bytes, then the index at
        // offset 4.
        uint8_t family = 0;
        uint8_t padding = 0;
        uint16_t deviceType = 0;
        int32_t index = 0;
        if (payload.Read(family, padding, deviceType, index).IsSuccess() && index > 0)
            return static_cast<uint32_t>(index);
    }
    else if (type == RTM_NEWADDR || type == RTM_DELADDR)
    {
        // The start of ifaddrmsg: four single bytes, then the index, again at offset 4.
        uint8_t family = 0;
        uint8_t prefixLength = 0;
        uint8_t flags = 0;
        uint8_t scope = 0;
        uint32_t index = 0;
        if (payload.Read(family, prefixLength, flags, scope, index).IsSuccess())
            return index;
    }
    // Other message types and payloads too short to read end here; the caller takes 0 as nothing
    // to report.
    return 0;
}

// One datagram can carry several messages, each a 16-byte header, a payload and padding. A
// malformed one ends the walk, but those before it have already been reported.
void ReportRouteMessages(std::span<const uint8_t> datagram, NetworkChangeObserver& observer)
{
    ByteReader reader(datagram);
    while (reader.GetNumRemaining() >= kNetlinkHeaderSize)
    {
        const size_t start = reader.GetPosition();
        uint32_t length = 0;
        uint16_t type = 0;
        uint16_t flags = 0;
        uint32_t sequence = 0;
        uint32_t port = 0;
        // `length` counts the header too. A value below 16 would wrap around in the subtraction
        // below, and one beyond the datagram would reach past its end.
        if (reader.Read(length, type, flags, sequence, port).IsError() || length < kNetlinkHeaderSize ||
            length > datagram.size() - start)
            return;
        std::span<const uint8_t> payload;
        if (reader.ReadView(length - kNetlinkHeaderSize, payload).IsError())
            return;
        if (const uint32_t index = InterfaceIndexOf(type, ByteReader(payload)); index != 0)
            observer.InterfaceChanged(index);
        // Skips the padding up to the next message: 2 bytes after a length of 30. The last message
        // may come without padding, hence the limit to what the datagram holds.
        if (reader.Skip(std::min(AlignedNetlinkSize(length), datagram.size() - start) - length).IsError())
            return;
    }
}

// Reads the waiting datagrams, a few at a time, so that a stream of changes cannot hold off the stop signal. False
// when the socket failed.
bool ReadRouteSocket(int socket, NetworkChangeObserver& observer, const std::atomic<bool>& keepGoing)
{
    // Datagrams left over are not lost: poll reports the socket ready again at once, after a look
    // at the stop signal.
    constexpr int kMaxDatagramsPerWake = 8;
    alignas(8) uint8_t buffer[16384];
    for (int datagram = 0; datagram < kMaxDatagramsPerWake && keepGoing; ++datagram)
    {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t received =
            recvfrom(socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (received < 0)
        {
            if (errno == EINTR)
                continue;
            // The socket does not block, so this is the normal end, with all waiting datagrams
            // read.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            if (errno == ENOBUFS)
            {
                // The kernel dropped messages: anything may have changed.
                observer.AddressesChanged();
                // This try counts towards the limit as well, so repeated overruns cannot keep the
                // loop going.
                continue;
            }
            observer.WatchFailed(NetworkWatchFailure::kReadFailed, StatusFromErrno(), -1, errno);
            return false;
        }
        // Only the kernel speaks for the system's links.
        if (senderSize >= sizeof sender && sender.nl_pid == 0)
            ReportRouteMessages(std::span<const uint8_t>(buffer, static_cast<size_t>(received)), observer);
    }
    return true;
}

// The socket, or -1 with the reason in `error`.
int OpenRouteSocket(int& error)
{
    const int routeSocket = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (routeSocket < 0)
    {
        error = errno;
        return -1;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Link changes plus IPv4 and IPv6 address changes; messages begin to queue once bind succeeds.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(routeSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    {
        // Saved before close, which may change errno.
        error = errno;
        close(routeSocket);
        return -1;
    }
    return routeSocket;
}

#endif

} // namespace

bool NetworkChangeWatch::OpenStopSignal()
{
    CloseStopSignal();
    int ends[2] = {-1, -1};
    // Non-blocking, so that RaiseStopSignal cannot hang on a full pipe.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    mStopSignal[0] = ends[0];
    mStopSignal[1] = ends[1];
#if defined(__linux__)
    mChangeSocketError = 0;
    // A failure here does not make the call fail: the error is kept, and Watch reports it as
    // kNoChangeSocket.
    mChangeSocket = OpenRouteSocket(mChangeSocketError);
#endif
    return true;
}

void NetworkChangeWatch::RaiseStopSignal()
{
    if (mStopSignal[1] == kNone)
        return;
    const char byte = 'S';
    // Only an interrupted write is repeated; a full pipe already holds a signal. Nothing reads the
    // byte back, so the signal stays raised and ends every later Watch until OpenStopSignal makes
    // a new pipe.
    while (write(DescriptorOf(mStopSignal[1]), &byte, 1) < 0 && errno == EINTR)
    {
    }
}

void NetworkChangeWatch::CloseStopSignal()
{
    for (intptr_t& end : mStopSignal)
    {
        if (end != kNone)
            close(DescriptorOf(end));
        // Marked as closed, so that a second call, such as the destructor's, does not close a
        // descriptor number that may have been given out again.
        end = kNone;
    }
    if (mChangeSocket != kNone)
        close(DescriptorOf(mChangeSocket));
    mChangeSocket = kNone;
}

void NetworkChangeWatch::Watch(NetworkChangeObserver& observer, const std::atomic<bool>& keepGoing)
{
    if (mStopSignal[0] == kNone)
        return;
    const int routeSocket = DescriptorOf(mChangeSocket);
#if defined(__linux__)
    if (routeSocket < 0)
    {
        observer.WatchFailed(NetworkWatchFailure::kNoChangeSocket,
                             StatusFromErrorCode(std::error_code(mChangeSocketError, std::generic_category())), -1,
                             mChangeSocketError);
        return;
    }
#endif
    while (keepGoing)
    {
        pollfd waits[2] = {{DescriptorOf(mStopSignal[0]), POLLIN, 0}, {routeSocket, POLLIN, 0}};
        // There is no time limit, so clearing `keepGoing` alone does not wake the wait; it takes
        // the stop signal or a network message. Without a route socket only the first entry is
        // passed.
        const int ready = poll(waits, routeSocket >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // Looked at before the route socket, so the stop signal wins when both are ready.
        if (ready < 0 || waits[0].revents != 0)
            break;
#if defined(__linux__)
        // Error flags lead here as well as data, since the read is what fetches the reason, such
        // as ENOBUFS after an overrun.
        if (waits[1].revents != 0 && !ReadRouteSocket(routeSocket, observer, keepGoing))
            break;
#endif
    }
}

} // namespace ostrum::platform
