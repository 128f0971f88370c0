#pragma once

#include "tessaron/ITessaronClientSubscriber.h"
#include "tessaron/TouchSubject.h"
#include "util/ScopedRelease.h"
#include "util/TouchCounter.h"
#include "zentcommon/connection/CoreDiscoveryModule.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrum
{
class ICallbackMechanism;
}

namespace zentcommon
{
class CoreConnectionModule;
}

/// The one object of a plug-in instance that talks to the connection layer. It discovers processor systems from
/// the moment startDiscovery is called, owns at most one connection module (replaced by each connect call), tells
/// its subscribers of systems, modules and touches, counts touch holders per channel and subject, and keeps the
/// small state that names the system to reconnect to.
///
/// Message thread only (the thread the callback bridge dispatches on), except getStateInformation and
/// setStateInformation, which any thread may call. Subscribers are not owned and must leave before they go; the
/// module handed to them stays valid until the next coreConnectionModuleCreated or the client's end.
class TessaronClient : public zentcommon::IDiscoveryNotificationTarget
{
public:
    static constexpr uint64_t kDiscoveryPeriodMicros = 500000;

    /// `callbackBridge` carries the modules' events to the message thread; the client owns it and outlives both
    /// modules with it. No network activity yet.
    explicit TessaronClient(std::unique_ptr<ostrum::ICallbackMechanism> callbackBridge);
    ~TessaronClient() override;

    TessaronClient(const TessaronClient&) = delete;
    TessaronClient& operator=(const TessaronClient&) = delete;

    /// Creates the discovery module when there is none and (re)starts it. Multicasts on every interface.
    void startDiscovery();

    /// Replaces the connection module with one for the numeric address `address` (host names are refused). False,
    /// keeping the current module, when the text is no address.
    bool connectWithIpAddress(const juce::String& address);

    /// Replaces the connection module with one that finds the system `name` through discovery; nothing when the
    /// current module already looks for that name.
    void connectWithSystemName(const juce::String& name);

    /// Both links of the current module are up.
    bool isConnected() const;

    zentcommon::CoreConnectionModule* getConnectionModule() const { return mCoreConnectionModule.get(); }

    /// Registers once, then replays the current module and every discovered system to `subscriber` (also when it
    /// was registered already). A null pointer is ignored.
    void addSubscriber(ITessaronClientSubscriber* subscriber);
    void removeSubscriber(ITessaronClientSubscriber* subscriber);

    /// Touch tokens: the touch is held until the token is reset or destroyed.
    [[nodiscard]] ScopedRelease touchPosition(int channel);
    [[nodiscard]] ScopedRelease touchCrossfade(int channel);
    [[nodiscard]] ScopedRelease touchSpread(int channel);
    [[nodiscard]] ScopedRelease touchRate(int channel);
    /// The mix level is system-wide: always channel 0.
    [[nodiscard]] ScopedRelease touchMixLevel();

    /// The systems that answer discovery now: name -> description, in name order.
    const std::map<juce::String, juce::String>& getDiscoveredSystems() const { return mDiscoveredSystems; }

    void DiscoveryUpdate(const ostrum::String& systemName, const ostrum::MessageRef& systemMessage) override;

    /// Writes the client state into its child of `state`. Any thread: reads a copy that every change refreshes and
    /// that an accepted restore replaces at once, so a save straight after a restore gives the restored state.
    void getStateInformation(juce::ValueTree& state) const;

    /// Takes the client child of `state` and reconnects to the system it names, later, on the message thread; that
    /// step does nothing once the client is gone. Any thread.
    void setStateInformation(const juce::ValueTree& state);

    /// The client state as the message thread sees it.
    const juce::ValueTree& getClientState() const { return mClientState; }

private:
    enum class Order
    {
        forward,
        backward
    };

    void setupAndStartCoreConnectionModule(std::unique_ptr<zentcommon::CoreConnectionModule> module);
    void applyRestoredState(const juce::ValueTree& restored);
    void setClientSystem(const juce::Identifier& set, const juce::Identifier& removed, const juce::String& value);
    void refreshSavedCopy();
    TouchCounter& counterFor(TouchSubject subject);

    template <typename Call>
    void notify(Order order, Call&& call);

    std::unique_ptr<ostrum::ICallbackMechanism> mCallbackBridge;
    std::unique_ptr<zentcommon::CoreDiscoveryModule> mDiscoveryModule;
    std::unique_ptr<zentcommon::CoreConnectionModule> mCoreConnectionModule;
    std::vector<ITessaronClientSubscriber*> mSubscribers;
    std::array<TouchCounter, 5> mTouchCounters; ///< XY, CROSSFADE, SPREAD, RATE, MIXLEVEL
    juce::ValueTree mClientState;
    std::map<juce::String, juce::String> mDiscoveredSystems;

    mutable std::mutex mSavedCopyLock;
    juce::ValueTree mSavedCopy; ///< under mSavedCopyLock; a deep copy of mClientState for saves from any thread

    /// Posted restores hold a weak view of this, so that one that runs after the client's end does nothing.
    std::shared_ptr<TessaronClient*> mSelf;
};
