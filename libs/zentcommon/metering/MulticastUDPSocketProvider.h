#pragma once

#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// How a packet receiver gets the socket of a meter stream without knowing who runs it. The connection module is the
/// provider: each object it hands out has joined one stream's group and delivers that stream's packets to the
/// receiver on the module's dispatch thread until its last reference goes, which stops its thread and closes the
/// socket. Dispatch thread only.
namespace zentcommon
{

class IUDPPacketReceiver;
class MeterGeometry;

/// A stream held open; holding a reference keeps it delivering.
class IMulticastUDPSocketObject : public RefCountable
{
public:
    ~IMulticastUDPSocketObject() override = default;

protected:
    IMulticastUDPSocketObject() = default;
};

using MulticastUDPSocketObjectRef = ConstRef<IMulticastUDPSocketObject>;

class IMulticastUDPSocketProvider
{
public:
    virtual ~IMulticastUDPSocketProvider() = default;

    /// A socket object that delivers `meterStream` of the geometry to `receiver`, which must outlive it; null when no
    /// socket could be opened.
    virtual MulticastUDPSocketObjectRef CreateMulticastUDPSocketObject(IUDPPacketReceiver* receiver,
                                                                       const MeterGeometry& geometry,
                                                                       uint8_t meterStream) = 0;

protected:
    IMulticastUDPSocketProvider() = default;
    IMulticastUDPSocketProvider(const IMulticastUDPSocketProvider&) = default;
    IMulticastUDPSocketProvider& operator=(const IMulticastUDPSocketProvider&) = default;
};

} // namespace zentcommon
