// What a Windows test run through run-isolated may rely on: Wine, started in the namespace, shows
// the program no adapter but loopback and the veth pair.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <set>
#include <string>
#include <vector>

namespace
{

using ::testing::ElementsAre;

std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; text && *text; ++text)
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    return narrow;
}

/// The adapters' friendly names, loopback as "loopback".
std::set<std::string> AdapterNames()
{
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    EXPECT_EQ(result, static_cast<ULONG>(NO_ERROR));

    std::set<std::string> names;
    if (result != NO_ERROR)
        return names;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next)
    {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            names.insert("loopback");
        else
            names.insert(Narrow(adapter->FriendlyName));
    }
    return names;
}

TEST(Isolation, SeesOnlyLoopbackAndTheVethPair)
{
    EXPECT_THAT(AdapterNames(), ElementsAre("ambit0", "ambit1", "loopback"));
}

} // namespace
