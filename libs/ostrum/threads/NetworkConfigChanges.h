#pragma once

#include "ostrum/base/FourCC.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Void.h"
#include "ostrum/text/String.h"

#include <cstdint>

/// What the process's network-change detector tells its users, and what a session or session factory implements to
/// hear of it.
namespace ostrum
{

/// Notices from the detector, Messages that never leave the process.
inline constexpr uint32_t kNetworkConfigChangedCode = FourCC("dncc"); ///< with the changed names in "if", if known
inline constexpr uint32_t kComputerWillSleepCode = FourCC("dncd");
inline constexpr uint32_t kComputerJustWokeCode = FourCC("dnce");

/// The String field of a change notice that holds one item per changed interface name.
inline constexpr const char* kChangedInterfaceNamesField = "if";

/// A set of interface names.
using InterfaceNameSet = Hashtable<String, Void>;

class INetworkConfigChangesTarget
{
public:
    virtual ~INetworkConfigChangesTarget() = default;

    /// The host's interfaces or addresses changed; an empty set means that any of them may have.
    virtual void NetworkInterfacesChanged(const InterfaceNameSet& changedInterfaceNames) = 0;
    virtual void ComputerIsAboutToSleep() = 0;
    virtual void ComputerJustWokeUp() = 0;
};

} // namespace ostrum
