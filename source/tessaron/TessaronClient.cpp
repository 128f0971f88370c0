/*
 * Runs one plug-in instance's link to the processor: systems found on the network, at most one
 * connection, its subscribers, and a saved record of which system to return to. Discovery reports
 * and connect calls arrive on the message thread, change the members there and go out through
 * notify(); the touch counters report through the same path. Each successful connect call writes
 * the chosen system into the client state and refreshes a locked copy. Saves read only that copy,
 * so they can run on any thread. A restore replaces the copy at once and posts the reconnection to
 * the message thread.
 */
#include "tessaron/TessaronClient.h"

#include "ostrum/net/IPAddress.h"
#include "ostrum/threads/CallbackMechanism.h"
#include "util/WireText.h"
#include "zentcommon/connection/CoreConnectionModule.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <new>

namespace
{

/// The identifiers of the client's saved state, one table per module, destroyed when the module unloads (as
/// pluginIds() is, for the same reasons).
struct ClientIdentifiers
{
    const juce::Identifier TessaronClient_TessaronClient{"TessaronClient_TessaronClient"};
    const juce::Identifier TessaronClient_ConnectedSystemName{"TessaronClient_ConnectedSystemName"};
    const juce::Identifier TessaronClient_ConnectedSystemIpAddress{"TessaronClient_ConnectedSystemIpAddress"};
};

// The table is built on first use. C++ makes that initialisation thread-safe, which matters
// because saves and restores may reach it from any thread.
const ClientIdentifiers& clientIds()
{
    static const ClientIdentifiers ids;
    return ids;
}

// The subjects that have a counter. Each must fall into one of the five slots of mTouchCounters,
// because counterFor() does not check its index.
constexpr TouchSubject kCountedSubjects[] = {TouchSubject::XY, TouchSubject::CROSSFADE, TouchSubject::SPREAD,
                                             TouchSubject::RATE, TouchSubject::MIXLEVEL};

} // namespace

// mSavedCopy is initialised from mClientState, so mClientState has to stay declared before it in
// the class.
TessaronClient::TessaronClient(std::unique_ptr<ostrum::ICallbackMechanism> callbackBridge)
    : mCallbackBridge(std::move(callbackBridge)),
      mClientState(clientIds().TessaronClient_TessaronClient),
      mSavedCopy(mClientState.createCopy()),
      mSelf(std::make_shared<TessaronClient*>(this))
{
    // Ties every counter to the subscribers: the first holder on a channel is told as a touch that
    // began, the last release as one that ended. The subject is captured by value because the loop
    // variable is gone when the callbacks run.
    for (const TouchSubject subject : kCountedSubjects)
    {
        TouchCounter& counter = counterFor(subject);
        counter.onFirstTouch = [this, subject](int channel)
        { notify(Order::backward, [&](ITessaronClientSubscriber& s) { s.channelTouchBegan(channel, subject); }); };
        counter.onLastRelease = [this, subject](int channel)
        { notify(Order::backward, [&](ITessaronClientSubscriber& s) { s.channelTouchEnded(channel, subject); }); };
    }
}

// Takes the client apart from the outside in. Discovery is detached first so that no report
// reaches a half-dismantled object, and the counter callbacks are cut before the subscriber list
// is emptied. Both modules go here, while the callback bridge they were built with is still alive.
TessaronClient::~TessaronClient()
{
    SetDiscoveryModule(nullptr);
    // From here a posted restore finds its weak pointer expired and does nothing.
    mSelf.reset();
    mDiscoveredSystems.clear();
    mClientState = {};
    for (auto counter = mTouchCounters.rbegin(); counter != mTouchCounters.rend(); ++counter)
        counter->onFirstTouch = counter->onLastRelease = nullptr;
    // Subscribers are not told: they are leaving, or gone.
    mSubscribers.clear();
    mCoreConnectionModule.reset();
    mDiscoveryModule.reset();
}

// The slot is the subject's distance from XY, so XY gives 0 and MIXLEVEL gives 4. A subject
// outside the five counted ones must not be passed.
TouchCounter& TessaronClient::counterFor(TouchSubject subject)
{
    return mTouchCounters[static_cast<size_t>(subject) - static_cast<size_t>(TouchSubject::XY)];
}

// Calls the subscribers one after another. Modules and touches go backward, discovery news
// forward. The list has no lock, so this belongs to the message thread.
template <typename Call>
void TessaronClient::notify(Order order, Call&& call)
{
    if (order == Order::backward)
    {
        // A subscriber may remove others (or itself) while it is called; the walk goes on from the last one left.
        for (auto index = static_cast<std::ptrdiff_t>(mSubscribers.size()) - 1; index >= 0; --index)
        {
            // Removals may have left the index past the end. With three subscribers, if the call
            // at 2 removes two of them, the next index is 1 and the clamp brings it to 0, the only
            // place left.
            index = std::min(index, static_cast<std::ptrdiff_t>(mSubscribers.size()) - 1);
            // An emptied list gives -1, which the signed index type can hold.
            if (index < 0)
                break;
            call(*mSubscribers[static_cast<size_t>(index)]);
        }
        return;
    }
    // Forward: over the subscribers registered when the notification began that are still registered when their
    // turn comes.
    const std::vector<ITessaronClientSubscriber*> snapshot = mSubscribers;
    // Compares pointers only, so a subscriber that was removed, and perhaps destroyed, during an
    // earlier call is never dereferenced. One added meanwhile is not in the snapshot;
    // addSubscriber() has already replayed the known systems to it.
    for (ITessaronClientSubscriber* subscriber : snapshot)
        if (std::find(mSubscribers.begin(), mSubscribers.end(), subscriber) != mSubscribers.end())
            call(*subscriber);
}

void TessaronClient::startDiscovery()
{
    if (!mDiscoveryModule)
        mDiscoveryModule.reset(new (std::nothrow) zentcommon::CoreDiscoveryModule(mCallbackBridge.get()));
    if (!mDiscoveryModule)
    {
        SPDLOG_ERROR("Failed to allocate CoreDiscoveryModule");
        return;
    }
    // The client becomes the target before the module starts, so that the first reports already
    // have somewhere to go.
    SetDiscoveryModule(mDiscoveryModule.get());
    (void)mDiscoveryModule->Start(kDiscoveryPeriodMicros);
}

// The text is parsed before anything is touched, so a bad address leaves both the connection and
// the saved state as they were. Unlike a repeated name, a repeated address builds a new
// connection. True means that the text was an address, not that the link is up.
bool TessaronClient::connectWithIpAddress(const juce::String& address)
{
    const std::string text = address.toStdString();
    ostrum::IPAddress parsed;
    if (parsed.SetIPAddressFromString(text.c_str()).IsError())
    {
        SPDLOG_ERROR("Could not parse IP address: {}", text);
        return false;
    }
    if (mCoreConnectionModule)
    {
        mCoreConnectionModule->Stop();
        mCoreConnectionModule.reset();
    }
    setupAndStartCoreConnectionModule(std::unique_ptr<zentcommon::CoreConnectionModule>(
        new (std::nothrow) zentcommon::CoreConnectionModule(mCallbackBridge.get(), parsed)));
    const ClientIdentifiers& ids = clientIds();
    setClientSystem(ids.TessaronClient_ConnectedSystemIpAddress, ids.TessaronClient_ConnectedSystemName, address);
    return true;
}

// Asking again for the name the current module already uses returns early, so a restore or a
// repeated choice does not interrupt a running connection.
void TessaronClient::connectWithSystemName(const juce::String& name)
{
    const std::string text = name.toStdString();
    if (mCoreConnectionModule && mCoreConnectionModule->GetSystemName().View() == text)
    {
        SPDLOG_INFO("Already connecting to [{}], not doing anything now", text);
        return;
    }
    if (mCoreConnectionModule)
    {
        mCoreConnectionModule->Stop();
        mCoreConnectionModule.reset();
    }
    setupAndStartCoreConnectionModule(std::unique_ptr<zentcommon::CoreConnectionModule>(
        new (std::nothrow) zentcommon::CoreConnectionModule(mCallbackBridge.get(), ostrum::String(text.c_str()))));
    const ClientIdentifiers& ids = clientIds();
    setClientSystem(ids.TessaronClient_ConnectedSystemName, ids.TessaronClient_ConnectedSystemIpAddress, name);
}

// Takes over the module, starts it and only then announces it, so subscribers receive a module
// whose start has been attempted. A failed start is only logged: the module stays and is announced
// all the same. A null module is not announced.
void TessaronClient::setupAndStartCoreConnectionModule(std::unique_ptr<zentcommon::CoreConnectionModule> module)
{
    mCoreConnectionModule = std::move(module);
    if (!mCoreConnectionModule)
    {
        SPDLOG_ERROR("No CoreConnectionModule available");
        return;
    }
    if (const ostrum::status_t status = mCoreConnectionModule->Start(); status.IsError())
        SPDLOG_ERROR("{} returned error: {}", "mCoreConnectionModule->Start()", status.Describe());
    zentcommon::CoreConnectionModule* created = mCoreConnectionModule.get();
    notify(Order::backward, [&](ITessaronClientSubscriber& s) { s.coreConnectionModuleCreated(created); });
}

bool TessaronClient::isConnected() const
{
    return mCoreConnectionModule && mCoreConnectionModule->GetMixerGateway()->IsConnected() &&
           mCoreConnectionModule->GetAutomationGateway()->IsConnected();
}

// The replay gives a late subscriber what earlier notifications told the others, the module first
// and then the systems.
void TessaronClient::addSubscriber(ITessaronClientSubscriber* subscriber)
{
    if (subscriber == nullptr)
        return;
    if (std::find(mSubscribers.begin(), mSubscribers.end(), subscriber) == mSubscribers.end())
        mSubscribers.push_back(subscriber);
    if (mCoreConnectionModule)
        subscriber->coreConnectionModuleCreated(mCoreConnectionModule.get());
    // A copy: the subscriber may connect or be told of changes meanwhile.
    const auto systems = mDiscoveredSystems;
    for (const auto& [name, description] : systems)
        subscriber->coreSystemDiscovered(name, description);
}

void TessaronClient::removeSubscriber(ITessaronClientSubscriber* subscriber)
{
    const auto found = std::find(mSubscribers.begin(), mSubscribers.end(), subscriber);
    if (found != mSubscribers.end())
        mSubscribers.erase(found);
}

// Adds a holder to the channel's count for this subject. Only the first holder and the last
// release reach the subscribers, through the callbacks set in the constructor.
ScopedRelease TessaronClient::touchPosition(int channel)
{
    return counterFor(TouchSubject::XY).touch(channel);
}

ScopedRelease TessaronClient::touchCrossfade(int channel)
{
    return counterFor(TouchSubject::CROSSFADE).touch(channel);
}

ScopedRelease TessaronClient::touchSpread(int channel)
{
    return counterFor(TouchSubject::SPREAD).touch(channel);
}

ScopedRelease TessaronClient::touchRate(int channel)
{
    return counterFor(TouchSubject::RATE).touch(channel);
}

ScopedRelease TessaronClient::touchMixLevel()
{
    return counterFor(TouchSubject::MIXLEVEL).touch(0);
}

// A null message means that the system went offline. The map is changed before the subscribers are
// told, so one that reads getDiscoveredSystems() in its callback sees the new situation. A loss is
// passed on even for a name that was not in the map.
void TessaronClient::DiscoveryUpdate(const ostrum::String& systemName, const ostrum::MessageRef& systemMessage)
{
    const juce::String name = textFromWire(systemName.View());
    const std::string logName = name.toStdString();
    SPDLOG_INFO("Vantic Core system [{}] is now {}", logName, systemMessage ? "ONLINE" : "OFFLINE");
    if (!systemMessage)
    {
        mDiscoveredSystems.erase(name);
        notify(Order::forward, [&](ITessaronClientSubscriber& s) { s.coreSystemLost(name); });
        return;
    }
    // Stays empty when the message has no "modinfo" part, and becomes "n/a" when that part has no
    // "mlname".
    juce::String description;
    ostrum::MessageRef moduleInfo;
    if (systemMessage->FindMessage("modinfo", 0, moduleInfo).IsSuccess() && moduleInfo)
    {
        const ostrum::String* moduleName = nullptr;
        description = moduleInfo->FindString("mlname", 0, moduleName).IsSuccess() && moduleName
                          ? textFromWire(moduleName->View())
                          : juce::String("n/a");
    }
    // A known system keeps the description it was first reported with.
    if (mDiscoveredSystems.emplace(name, description).second)
        notify(Order::forward, [&](ITessaronClientSubscriber& s) { s.coreSystemDiscovered(name, description); });
}

// Keeps the state down to one system. Without the removal, a name left over from earlier would win
// over a newer address in applyRestoredState().
void TessaronClient::setClientSystem(const juce::Identifier& set, const juce::Identifier& removed,
                                     const juce::String& value)
{
    mClientState.setProperty(set, value, nullptr);
    mClientState.removeProperty(removed, nullptr);
    refreshSavedCopy();
}

// The deep copy is made before the lock is taken, so a saving thread waits only for the
// assignment.
void TessaronClient::refreshSavedCopy()
{
    juce::ValueTree copy = mClientState.createCopy();
    const std::lock_guard lock(mSavedCopyLock);
    mSavedCopy = copy; // shares the copy's object; a ValueTree has no move assignment
}

void TessaronClient::getStateInformation(juce::ValueTree& state) const
{
    // Held during the whole copy, because a change or a restore may replace mSavedCopy from
    // another thread.
    const std::lock_guard lock(mSavedCopyLock);
    state.getOrCreateChildWithName(clientIds().TessaronClient_TessaronClient, nullptr)
        .copyPropertiesAndChildrenFrom(mSavedCopy, nullptr);
}

void TessaronClient::setStateInformation(const juce::ValueTree& state)
{
    const juce::ValueTree child = state.getChildWithName(clientIds().TessaronClient_TessaronClient);
    if (!child.isValid())
    {
        SPDLOG_WARN("Invalid saved state for TessaronClient");
        return;
    }
    // ValueTree objects share their data, so a private copy is needed: the caller may alter its
    // tree before the posted step runs.
    juce::ValueTree restored = child.createCopy();
    {
        const std::lock_guard lock(mSavedCopyLock);
        // A second copy, so that the tree read by saves is not the one handed to the message
        // thread.
        mSavedCopy = restored.createCopy();
    }
    // Posted even when already on the message thread. Until it runs, getClientState() still shows
    // the old state while a save already gives the restored one.
    juce::MessageManager::callAsync(
        [self = std::weak_ptr<TessaronClient*>(mSelf), restored]
        {
            if (const auto client = self.lock())
                (*client)->applyRestoredState(restored);
        });
}

void TessaronClient::applyRestoredState(const juce::ValueTree& restored)
{
    mClientState.copyPropertiesAndChildrenFrom(restored, nullptr);
    refreshSavedCopy();
    const ClientIdentifiers& ids = clientIds();
    // Both texts are read before connecting, since connecting rewrites these properties. A missing
    // property reads as empty. The name takes precedence over the address, and with neither the
    // current connection is left alone.
    const juce::String name = mClientState.getProperty(ids.TessaronClient_ConnectedSystemName).toString();
    const juce::String address = mClientState.getProperty(ids.TessaronClient_ConnectedSystemIpAddress).toString();
    if (name.isNotEmpty())
        connectWithSystemName(name);
    else if (address.isNotEmpty())
        (void)connectWithIpAddress(address);
    else
        SPDLOG_INFO("TessaronClient state restored, but no previously connected system available");
}
