/*
 * Passes on the processor's names for the first 32 channels. Registering with the client brings
 * each new connection module, whose mixer gateway is then subscribed for the name range. Values
 * coming back are filtered by address and handed to channelNameChanged() as text.
 */
#include "tessaron/TessaronMultiChannelSubscriber.h"

#include "tessaron/ChannelAddresses.h"
#include "tessaron/TessaronClient.h"
#include "util/WireText.h"
#include "zentcommon/connection/CoreConnectionModule.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/gateways/NullGateways.h"

#include <spdlog/spdlog.h>

TessaronMultiChannelSubscriber::TessaronMultiChannelSubscriber(TessaronClient& client) : mClient(client)
{
    // A module that exists already is announced inside this call. The object is still under
    // construction then, so overrides of a further derived class are not reached.
    mClient.addSubscriber(this);
}

TessaronMultiChannelSubscriber::~TessaronMultiChannelSubscriber()
{
    mClient.removeSubscriber(this);
    if (zentcommon::IControlPointValueUpdateGateway* gateway = GetControlPointGateway())
    {
        SetControlPointGateway(nullptr);
        gateway->UnregisterSubscriber(this);
    }
}

void TessaronMultiChannelSubscriber::coreConnectionModuleCreated(zentcommon::CoreConnectionModule* module)
{
    zentcommon::IControlPointValueUpdateGateway* gateway = module ? module->GetMixerGateway() : nullptr;
    // With the same gateway the registration is kept, and only the subscription below is made
    // again.
    if (gateway != GetControlPointGateway())
    {
        if (zentcommon::IControlPointValueUpdateGateway* old = GetControlPointGateway())
            old->UnregisterSubscriber(this);
        SetControlPointGateway(gateway);
        if (gateway)
            gateway->RegisterSubscriber(this, false);
    }
    // Without a module the null gateway takes the request, so no separate case is needed. The
    // range runs from row 0 to row 31.
    zentcommon::IControlPointValueUpdateGateway& target =
        gateway ? *gateway : zentcommon::GetNullControlPointValueUpdateGateway();
    (void)target.AddMixerSubscription(zentcommon::BlockAddressSet(ChannelAddresses::channelName(0),
                                                                  ChannelAddresses::channelName(kNumNamedChannels - 1)),
                                      this);
}

void TessaronMultiChannelSubscriber::ControlPointValueUpdated(const zentcommon::ControlPointAddress& address,
                                                              const zentcommon::ControlPointValue& value)
{
    // Only the keywords are compared, so the address of row 0 serves as the pattern for all rows.
    if (!address.KeywordsMatch(ChannelAddresses::channelName(0)))
        return;
    const int16_t index = address.GetIndex(0);
    if (index < 0)
    {
        SPDLOG_ERROR("Invalid channel index: {}", index);
        return;
    }
    channelNameChanged(index, textFromWire(value.GetString().View()));
}
