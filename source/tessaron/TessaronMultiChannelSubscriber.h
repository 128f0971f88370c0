#pragma once

#include "tessaron/ITessaronClientSubscriber.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

#include <juce_core/juce_core.h>

class TessaronClient;

/// Follows the names of the processor's first 32 mixer channels (matrix rows 0 to 31) for a channel selector,
/// subscribing them on every new connection module. Message thread only; the client must outlive it.
class TessaronMultiChannelSubscriber : public zentcommon::IControlPointValueSubscriber, public ITessaronClientSubscriber
{
public:
    static constexpr int16_t kNumNamedChannels = 32;

    explicit TessaronMultiChannelSubscriber(TessaronClient& client);
    ~TessaronMultiChannelSubscriber() override;

    /// The name of row `index` changed; a value that is no text gives the empty name.
    virtual void channelNameChanged(int /*index*/, const juce::String& /*name*/) {}

    void ControlPointValueUpdated(const zentcommon::ControlPointAddress& address,
                                  const zentcommon::ControlPointValue& value) override;
    void coreConnectionModuleCreated(zentcommon::CoreConnectionModule* module) override;

private:
    TessaronClient& mClient;
};
