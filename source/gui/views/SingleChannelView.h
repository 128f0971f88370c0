#pragma once

#include "gui/EditorModel.h"
#include "gui/views/ChannelSelectorView.h"
#include "gui/views/PaneViews.h"
#include "gui/views/TessaronSelectionView.h"
#include "gui/widgets/PannerView.h"
#include "gui/widgets/SliderViews.h"
#include "gui/widgets/TrajectoryTransportView.h"
#include "tessaron/PluginParametersBase.h"
#include "tessaron/TessaronSingleChannelSubscriber.h"
#include "util/ScopedRelease.h"

#include <juce_gui_basics/juce_gui_basics.h>

/// The channel control pane: the panner, the channel selector, the map names, the crossfade,
/// spread and rate sliders and the trajectory transport of the selected channel.
///
/// It follows the channel stored in the parameter tree with a subscriber of its own, sends the
/// user's gestures to the processor through it and holds a touch of the client for the length of
/// each drag. Values that the processor reports move the widgets without notification, so nothing
/// travels back. It never writes a host parameter. Message thread only; the client and the
/// parameter tree must outlive it.
class ControlPaneView : public juce::Component,
                        public TessaronSingleChannelSubscriber,
                        public PluginParametersBase::Listener
{
public:
    ControlPaneView(TessaronClient& client, PluginParametersBase& parameters);
    ~ControlPaneView() override;

    PannerView& getPanner() { return mPanner; }
    ChannelSelectorView& getChannelSelector() { return mChannelSelector; }
    TessaronSelectionView& getMapNames() { return mMapNames; }
    CrossfadeSliderView& getCrossfade() { return mCrossfade; }
    SpreadSliderView& getSpread() { return mSpread; }
    TrajectoryTransportView& getTransport() { return mTransport; }
    RateSliderView& getRate() { return mRate; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    void positionChanged(float x, float y) override;
    void tessaronNameChanged(bool mapA, const juce::String& name) override;
    void tessaronSelectionChanged(int mapAIndex, int mapBIndex) override;
    void crossfadeChanged(float value) override;
    void spreadChanged(float percent) override;
    void rateChanged(float value) override;
    void trajectoryNameChanged(const juce::String& name) override;
    void trajectoryIndexChanged(int index) override;
    void trajectoryStateChanged(TrajectoryState state) override;

    void selectedChannelIndexChanged(int index) override;

private:
    /// Takes one touch of a subject for a channel.
    using TouchFunction = std::function<ScopedRelease(int channel)>;

    void connectGestures();
    /// Takes the touch at a drag's start and releases it at its end.
    void holdTouchWhileDragging(std::function<void(bool)>& onDragStateChanged, ScopedRelease& touch,
                                TouchFunction takeTouch);
    void updatePannerColour();
    void clearChildCallbacks();

    TessaronClient& mClient;
    PluginParametersBase& mParameters;
    ScopedRelease mListenerRegistration;
    PannerView mPanner;
    ChannelSelectorView mChannelSelector;
    TessaronSelectionView mMapNames;
    CrossfadeSliderView mCrossfade;
    SpreadSliderView mSpread;
    TrajectoryTransportView mTransport;
    RateSliderView mRate;
    ScopedRelease mPositionTouch;
    ScopedRelease mCrossfadeTouch;
    ScopedRelease mSpreadTouch;
    ScopedRelease mRateTouch;
    /// The crossfade, -100 to 100, as the processor last reported it or the user last set it; the
    /// slider's own value is forced to one end while only one map is set.
    float mLastCrossfade = -100.0f;
};

/// The page shown while connected: the control pane above the system, set-list and system-control
/// panes and a one-line notice. Message thread only; what it is given must outlive it.
class SingleChannelView : public juce::Component
{
public:
    SingleChannelView(PluginParametersBase& parameters, TessaronClient& client, EditorModel& model);

    ControlPaneView& getControlPane() { return mControlPane; }
    SystemConfigPaneView& getSystemPane() { return mSystemPane; }
    SetlistControlsPaneView& getSetlistPane() { return mSetlistPane; }
    SystemControlsPaneView& getSystemControlsPane() { return mSystemControlsPane; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    ControlPaneView mControlPane;
    SystemConfigPaneView mSystemPane;
    SetlistControlsPaneView mSetlistPane;
    SystemControlsPaneView mSystemControlsPane;
    juce::Label mAboutLabel;
};
