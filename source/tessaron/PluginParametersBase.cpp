/*
 * Keeps the small parameter state in a value tree and, beside it, a separate copy under a lock
 * from which saves are answered. A setter writes the tree, whose first listener refreshes the copy
 * before the other listeners receive the change as typed calls. A restore replaces the copy at
 * once and then the tree on the message thread, directly or through a posted call. Posted calls
 * and listener releases hold only a weak reference to the object, so they do nothing once it is
 * gone.
 */
#include "tessaron/PluginParametersBase.h"

#include "tessaron/PluginIdentifiers.h"

#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>

namespace
{

/// The channel index that a stored value names. A saved state may hold any value there, and JUCE's conversion of a
/// number that no int can hold is undefined or wraps round to some other channel, so such a number (and a
/// non-finite one) names no channel, -1. A fractional index is cut toward zero, as the conversion does.
int channelIndexOf(const juce::var& value)
{
    // Two to the power of 31, one more than the largest int: 2147483647.5 passes and is cut to
    // 2147483647, while 2147483648.0 gives -1.
    constexpr double kIntLimit = 2147483648.0;
    if (value.isInt64())
    {
        // Compared at full width before the cast: 4294967297 gives -1, where a plain narrowing
        // would wrap to channel 1.
        const auto index = static_cast<juce::int64>(value);
        return index >= std::numeric_limits<int>::min() && index <= std::numeric_limits<int>::max()
                   ? static_cast<int>(index)
                   : -1;
    }
    if (value.isDouble())
    {
        const auto index = static_cast<double>(value);
        // The lower bound lies one below the smallest int and is itself excluded, because the cut
        // toward zero brings -2147483648.5 to -2147483648, which still fits.
        return std::isfinite(index) && index > -kIntLimit - 1.0 && index < kIntLimit ? static_cast<int>(index) : -1;
    }
    // A stored int passes unchanged. Other kinds take JUCE's own conversion, in which a void value
    // gives 0.
    return static_cast<int>(value);
}

} // namespace

void PluginParametersBase::Listener::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    const PluginIdentifiers& ids = pluginIds();
    // A value tree listener also hears of changes in child trees, and those must not be taken for
    // the state's own properties.
    if (tree.getType() != ids.TGO_PluginParameters)
        return;
    // A property that was removed reads as void, which becomes index 0 or false, the same as the
    // getters' defaults.
    const juce::var& value = tree.getProperty(property);
    if (property == ids.TGO_SelectedChannelIndex)
        selectedChannelIndexChanged(channelIndexOf(value));
    else if (property == ids.TGO_MixLevelEnabled)
        mixLevelEnabledChanged(static_cast<bool>(value));
    else if (property == ids.TGO_SystemSnapshotsEnabled)
        systemSnapshotsEnabledChanged(static_cast<bool>(value));
    else if (property == ids.TGO_ChannelSnapshotsEnabled)
        channelSnapshotsEnabledChanged(static_cast<bool>(value));
    else if (property == ids.TGO_MixSnapshotsEnabled)
        mixSnapshotsEnabledChanged(static_cast<bool>(value));
}

/// Keeps the saved copy equal to the state after every change, whoever makes it.
class PluginParametersBase::CopyRefresher : public juce::ValueTree::Listener
{
public:
    explicit CopyRefresher(PluginParametersBase& owner) : mOwner(owner) {}

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { mOwner.refreshSavedCopy(); }
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override { mOwner.refreshSavedCopy(); }
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override { mOwner.refreshSavedCopy(); }
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override { mOwner.refreshSavedCopy(); }

private:
    PluginParametersBase& mOwner;
};

PluginParametersBase::PluginParametersBase()
    : mState(pluginIds().TGO_PluginParameters),
      mCopyRefresher(std::make_unique<CopyRefresher>(*this)),
      mSavedCopy(mState.createCopy()),
      mSelf(std::make_shared<PluginParametersBase*>(this))
{
    // First among the listeners, so that a listener that saves sees the new value.
    mState.addListener(mCopyRefresher.get());
}

PluginParametersBase::~PluginParametersBase()
{
    mState.removeListener(mCopyRefresher.get());
}

// Skips only the excluded listener, so that whoever makes the change need not hear of it; the copy
// refresher still runs. Setting the value that is already held notifies nobody.
void PluginParametersBase::setSelectedChannelIndex(int index, Listener* excludedListener)
{
    mState.setPropertyExcludingListener(excludedListener, pluginIds().TGO_SelectedChannelIndex, index, nullptr);
}

void PluginParametersBase::setMixLevelEnabled(bool enabled)
{
    mState.setProperty(pluginIds().TGO_MixLevelEnabled, enabled, nullptr);
}

void PluginParametersBase::setSystemSnapshotsEnabled(bool enabled)
{
    mState.setProperty(pluginIds().TGO_SystemSnapshotsEnabled, enabled, nullptr);
}

void PluginParametersBase::setChannelSnapshotsEnabled(bool enabled)
{
    mState.setProperty(pluginIds().TGO_ChannelSnapshotsEnabled, enabled, nullptr);
}

void PluginParametersBase::setMixSnapshotsEnabled(bool enabled)
{
    mState.setProperty(pluginIds().TGO_MixSnapshotsEnabled, enabled, nullptr);
}

// An index that was never set reads as 0, and a stored number outside the int range as -1, so
// callers must expect a negative index.
int PluginParametersBase::getSelectedChannelIndex() const
{
    return channelIndexOf(mState.getProperty(pluginIds().TGO_SelectedChannelIndex, 0));
}

bool PluginParametersBase::isMixLevelEnabled() const
{
    return static_cast<bool>(mState.getProperty(pluginIds().TGO_MixLevelEnabled, false));
}

bool PluginParametersBase::isSystemSnapshotsEnabled() const
{
    return static_cast<bool>(mState.getProperty(pluginIds().TGO_SystemSnapshotsEnabled, false));
}

bool PluginParametersBase::isChannelSnapshotsEnabled() const
{
    return static_cast<bool>(mState.getProperty(pluginIds().TGO_ChannelSnapshotsEnabled, false));
}

bool PluginParametersBase::isMixSnapshotsEnabled() const
{
    return static_cast<bool>(mState.getProperty(pluginIds().TGO_MixSnapshotsEnabled, false));
}

// The listener is kept as a plain pointer and must live until the returned release has run. A null
// listener is not added and gets an empty release.
ScopedRelease PluginParametersBase::addListener(Listener* listener, bool notifyNow)
{
    if (listener == nullptr)
        return {};
    mState.addListener(listener);
    // Without this, a new listener would learn only of later changes and not of the values already
    // set.
    if (notifyNow)
    {
        listener->selectedChannelIndexChanged(getSelectedChannelIndex());
        listener->mixSnapshotsEnabledChanged(isMixSnapshotsEnabled());
        listener->channelSnapshotsEnabledChanged(isChannelSnapshotsEnabled());
        listener->systemSnapshotsEnabledChanged(isSystemSnapshotsEnabled());
        listener->mixLevelEnabledChanged(isMixLevelEnabled());
    }
    return ScopedRelease(
        [self = std::weak_ptr<PluginParametersBase*>(mSelf), listener]
        {
            if (const auto owner = self.lock())
                (*owner)->mState.removeListener(listener);
        });
}

// Reads the locked copy and not the live tree, so a call from another thread gets a warning but is
// still answered.
void PluginParametersBase::getStateInformation(juce::ValueTree& savedState)
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        SPDLOG_WARN("saveState called from non-MessageManager thread");
    // Comes before the lock is taken, since a state change made in this call refreshes the copy,
    // which takes the same lock.
    aboutToSaveState();
    const std::lock_guard lock(mSavedCopyLock);
    // An existing child is reused and its contents replaced, so a repeated save into the same tree
    // does not add a second one.
    savedState.getOrCreateChildWithName(pluginIds().TGO_PluginParameters, nullptr)
        .copyPropertiesAndChildrenFrom(mSavedCopy, nullptr);
}

void PluginParametersBase::setStateInformation(const juce::ValueTree& savedState)
{
    const juce::ValueTree child = savedState.getChildWithName(pluginIds().TGO_PluginParameters);
    if (!child.isValid())
    {
        SPDLOG_WARN("No state information for PluginParameters available");
        return;
    }
    // A save made before the posted restore has run must already give the restored state.
    juce::ValueTree restored = child.createCopy();
    {
        const std::lock_guard lock(mSavedCopyLock);
        // A second copy, because the message thread works with `restored` while a save on another
        // thread may be reading this one.
        mSavedCopy = restored.createCopy();
    }
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyRestoredState(restored);
        return;
    }
    // The instance may be destroyed before the message loop gets here; the weak reference has then
    // expired and the restore is dropped.
    juce::MessageManager::callAsync(
        [self = std::weak_ptr<PluginParametersBase*>(mSelf), restored]
        {
            if (const auto owner = self.lock())
                (*owner)->applyRestoredState(restored);
        });
}

void PluginParametersBase::applyRestoredState(const juce::ValueTree& restored)
{
    // Properties that the restored tree lacks are removed, and listeners are told of the
    // differences while the tree is still being changed.
    mState.copyPropertiesAndChildrenFrom(restored, nullptr);
    // Equal values notify no listener, so the copy is brought into line here whatever the
    // refresher has seen.
    refreshSavedCopy();
    // Comes last, so that an override finds the tree and the copy both restored, even when no
    // property differed.
    stateRestored();
}

void PluginParametersBase::refreshSavedCopy()
{
    // The tree is copied before the lock is taken, so a save on another thread waits only for the
    // exchange of the reference and not for the copying.
    juce::ValueTree copy = mState.createCopy();
    const std::lock_guard lock(mSavedCopyLock);
    mSavedCopy = copy; // shares the copy's object; a ValueTree has no move assignment
}
