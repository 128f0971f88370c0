#pragma once

#include "ostrum/net/IPAddress.h"

/// Host texts to addresses. Blocks the calling thread while the OS's resolver works; any thread.
namespace ostrum
{

/// Numeric text is read without asking the network (a dotted text that fails to read is never looked up); any other
/// text is looked up, and of the answers the first IPv6 one is taken when `preferIPv6` is set or there is no IPv4
/// one, else the first IPv4 one in the mapped form. The invalid address when nothing fits. With `expandLoopback`, a
/// loopback result becomes the remembered local address (IPAddress::ReplaceLoopbackWithLocalAddress).
IPAddress ResolveHostName(const char* name, bool expandLoopback, bool preferIPv6);

} // namespace ostrum
