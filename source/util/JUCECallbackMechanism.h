#pragma once

#include "ostrum/threads/CallbackMechanism.h"

#include <juce_events/juce_events.h>

/// The callback mechanism whose dispatch thread is JUCE's message thread: a worker's first request of a batch
/// triggers an asynchronous update, and the update delivers every pending request there. One per plug-in instance.
///
/// Threads: requests from any thread; construction, destruction and attaching subscribers on the message thread.
/// Destroying it cancels an update that was triggered and not yet delivered, so nothing is dispatched afterwards.
namespace ostrum
{

class JUCECallbackMechanism : public ICallbackMechanism, private juce::AsyncUpdater
{
public:
    JUCECallbackMechanism() = default;
    ~JUCECallbackMechanism() override;

protected:
    void WakeDispatchThread() override { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override { DispatchCallbacks(); }
};

} // namespace ostrum
