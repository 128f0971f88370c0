#pragma once

#include "zentcommon/metering/MulticastUDPSocketProvider.h"
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"

#include <new>

namespace fuzz
{

/// A meter-socket provider whose streams are plain objects: nothing is opened and nothing is received, so a harness
/// hands the meter gateway its packets itself. Withdraws itself from every shared meter gateway when it goes.
class PlainMeterStreams : public zentcommon::IMulticastUDPSocketProvider
{
public:
    class Stream : public zentcommon::IMulticastUDPSocketObject
    {
    };

    ~PlainMeterStreams() override { zentcommon::WithdrawUDPMulticastSocketProvider(this); }

    zentcommon::MulticastUDPSocketObjectRef
    CreateMulticastUDPSocketObject(zentcommon::IUDPPacketReceiver*, const zentcommon::MeterGeometry&, uint8_t) override
    {
        return zentcommon::MulticastUDPSocketObjectRef(new (std::nothrow) Stream);
    }
};

} // namespace fuzz
