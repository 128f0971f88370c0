#pragma once

#include "util/ScopedRelease.h"

#include <juce_data_structures/juce_data_structures.h>

#include <mutex>

/// The instance's small state that the host does not automate: the selected channel and whether mix-level sending
/// and the three kinds of snapshot recall are enabled. Kept as properties of one value tree, told to listeners at
/// every change, and saved as a child of the instance's state.
///
/// Setters, listeners and restores run on the message thread (a restore from another thread is posted there and
/// does nothing once the object is gone). A save may come from any thread: it reads a copy that every change
/// refreshes and that an accepted restore replaces at once.
class PluginParametersBase
{
public:
    /// Hears the changes of a PluginParametersBase's state.
    class Listener : public juce::ValueTree::Listener
    {
    public:
        virtual void selectedChannelIndexChanged(int /*index*/) {}
        virtual void mixLevelEnabledChanged(bool /*enabled*/) {}
        virtual void systemSnapshotsEnabledChanged(bool /*enabled*/) {}
        virtual void channelSnapshotsEnabledChanged(bool /*enabled*/) {}
        virtual void mixSnapshotsEnabledChanged(bool /*enabled*/) {}

        /// Turns a property change of the parameter state into the calls above; trees of another type are ignored.
        void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    };

    PluginParametersBase();
    virtual ~PluginParametersBase();

    PluginParametersBase(const PluginParametersBase&) = delete;
    PluginParametersBase& operator=(const PluginParametersBase&) = delete;

    /// Notifies every listener but `excludedListener` (the caller) when the index changes.
    virtual void setSelectedChannelIndex(int index, Listener* excludedListener);
    virtual void setMixLevelEnabled(bool enabled);
    virtual void setSystemSnapshotsEnabled(bool enabled);
    virtual void setChannelSnapshotsEnabled(bool enabled);
    virtual void setMixSnapshotsEnabled(bool enabled);

    /// Called on the message thread after a restore has been applied.
    virtual void stateRestored() {}
    /// Called before a save, on the saving thread.
    virtual void aboutToSaveState() {}

    int getSelectedChannelIndex() const;
    bool isMixLevelEnabled() const;
    bool isSystemSnapshotsEnabled() const;
    bool isChannelSnapshotsEnabled() const;
    bool isMixSnapshotsEnabled() const;

    /// Registers `listener` until the returned holder goes; with `notifyNow` it hears the current values at once
    /// (channel, then mix, channel and system snapshots, then mix level). A null listener gets an empty holder.
    [[nodiscard]] ScopedRelease addListener(Listener* listener, bool notifyNow);

    /// Writes the state into its child of `savedState`. Any thread.
    void getStateInformation(juce::ValueTree& savedState);

    /// Replaces the state with the child of `savedState`: at once on the message thread, else posted there. Any
    /// thread.
    void setStateInformation(const juce::ValueTree& savedState);

    const juce::ValueTree& getState() const { return mState; }

private:
    class CopyRefresher;

    void applyRestoredState(const juce::ValueTree& restored);
    void refreshSavedCopy();

    juce::ValueTree mState;
    std::unique_ptr<CopyRefresher> mCopyRefresher;

    mutable std::mutex mSavedCopyLock;
    juce::ValueTree mSavedCopy; ///< under mSavedCopyLock

    std::shared_ptr<PluginParametersBase*> mSelf;
};
