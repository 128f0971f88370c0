#pragma once

#include "tessaron/TouchSubject.h"

#include <juce_core/juce_core.h>

namespace zentcommon
{
class CoreConnectionModule;
}

/// What a TessaronClient tells the objects registered with it. Every call comes on the message thread and does
/// nothing unless overridden. A subscriber may add or remove subscribers from within any of the calls.
class ITessaronClientSubscriber
{
public:
    virtual ~ITessaronClientSubscriber() = default;

    /// A processor system answered discovery for the first time.
    virtual void coreSystemDiscovered(const juce::String& /*name*/, const juce::String& /*description*/) {}

    /// A processor system stopped answering (also reported for a name that was never discovered).
    virtual void coreSystemLost(const juce::String& /*name*/) {}

    /// `module` (owned by the client, valid until the next such call or the client's end) replaced the previous one;
    /// the old module's gateways are gone.
    virtual void coreConnectionModuleCreated(zentcommon::CoreConnectionModule* /*module*/) {}

    /// The first holder of a touch on that channel and subject appeared.
    virtual void channelTouchBegan(int /*channel*/, TouchSubject /*subject*/) {}

    /// The last holder of that touch let go.
    virtual void channelTouchEnded(int /*channel*/, TouchSubject /*subject*/) {}
};
