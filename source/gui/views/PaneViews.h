#pragma once

#include "gui/EditorModel.h"
#include "gui/widgets/CustomTextButton.h"
#include "tessaron/PluginParametersBase.h"
#include "util/ScopedRelease.h"

#include <juce_gui_basics/juce_gui_basics.h>

/// Paints the frame of the page's lower panes: a black rounded panel with its title at the top left.
void paintPaneFrame(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title);

/// The pane that names the connected system; its button takes the user back to the discovery page
/// without disconnecting. Message thread only; the model must outlive the pane.
class SystemConfigPaneView : public juce::Component
{
public:
    explicit SystemConfigPaneView(EditorModel& model);

    CustomTextButton& getSystemButton() { return mSystemButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    EditorModel& mModel;
    CustomTextButton mSystemButton;
    ScopedRelease mNameRegistration;
};

/// A pane of two toggle buttons bound to two flags of the parameter tree. The set-list and system
/// panes differ only in their title, texts and flags, given by a row of `Flags`. Message thread
/// only; the parameter tree must outlive the pane.
class ToggleControlsPaneView : public juce::Component, public PluginParametersBase::Listener
{
public:
    /// What one pane binds.
    struct Flags
    {
        const char* title;
        const char* firstText;
        const char* secondText;
        void (PluginParametersBase::*setFirst)(bool);
        void (PluginParametersBase::*setSecond)(bool);
        /// The second button works only while the first is on.
        bool secondNeedsFirst;
    };

    juce::TextButton& getFirstButton() { return mFirstButton; }
    juce::TextButton& getSecondButton() { return mSecondButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    ToggleControlsPaneView(PluginParametersBase& parameters, const Flags& bindings);

    /// Registers with the parameter tree and takes its current flags; the derived pane calls this
    /// last in its constructor, once its listener calls can run.
    void listenToParameters();

    /// A flag changed in the tree: shows it; with `notify`, as a click would.
    void showFirst(bool on, bool notify);
    void showSecond(bool on);

private:
    using FlagSetter = void (PluginParametersBase::*)(bool);

    void setUpButton(juce::TextButton& button, const char* text, FlagSetter setter);
    /// Kept out of the click handlers: where a lambda applies a pointer to member to a member of
    /// `this`, GCC 12's undefined-behaviour sanitizer checks the closure's type in place of `this`'s
    /// and reads a vtable that is none.
    void setFlag(FlagSetter setter, bool on) { (mParameters.*setter)(on); }

    PluginParametersBase& mParameters;
    const Flags& mFlags;
    ScopedRelease mListenerRegistration;
    juce::TextButton mFirstButton;
    juce::TextButton mSecondButton;
};

/// Mix snapshots and, while they are on, channel snapshots.
class SetlistControlsPaneView : public ToggleControlsPaneView
{
public:
    explicit SetlistControlsPaneView(PluginParametersBase& parameters);

    void mixSnapshotsEnabledChanged(bool enabled) override { showFirst(enabled, true); }
    void channelSnapshotsEnabledChanged(bool enabled) override { showSecond(enabled); }
};

/// System snapshots and the mix level.
class SystemControlsPaneView : public ToggleControlsPaneView
{
public:
    explicit SystemControlsPaneView(PluginParametersBase& parameters);

    void systemSnapshotsEnabledChanged(bool enabled) override { showFirst(enabled, false); }
    void mixLevelEnabledChanged(bool enabled) override { showSecond(enabled); }
};
