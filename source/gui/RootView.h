#pragma once

#include "gui/CustomLookAndFeel.h"
#include "gui/EditorModel.h"
#include "gui/views/DiscoveryView.h"
#include "gui/views/SingleChannelView.h"
#include "tessaron/ITessaronClientSubscriber.h"
#include "util/ScopedRelease.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

#include <juce_gui_basics/juce_gui_basics.h>

/// The editor's one child: it owns the look and feel, the model the pages share and both pages,
/// and shows the page that the model selects. A new connection module selects the single-channel
/// page; every connection-state report of either of its links selects the single-channel page
/// when both are up and the discovery page otherwise.
///
/// Message thread only. The client and the parameter tree must outlive it; the model outlives the
/// pages, which are declared after it.
class RootView : public juce::Component,
                 public ITessaronClientSubscriber,
                 public zentcommon::IControlPointValueSubscriber,
                 public zentcommon::IAutomationSubscriber
{
public:
    RootView(PluginParametersBase& parameters, TessaronClient& client);
    ~RootView() override;

    EditorModel& getModel() { return mModel; }
    DiscoveryView& getDiscoveryPage() { return mDiscoveryPage; }
    SingleChannelView& getSingleChannelPage() { return mSingleChannelPage; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    void coreConnectionModuleCreated(zentcommon::CoreConnectionModule* module) override;
    void MixerGatewayConnectionStateChanged() override { updatePageFromConnectionState(); }
    void AutomationGatewayConnectionStateChanged() override { updatePageFromConnectionState(); }

    void updatePageFromConnectionState();

private:
    void showPage(WindowContext::SelectedPage page);

    EditorModel mModel;
    TessaronClient& mClient;
    CustomLookAndFeel mLookAndFeel;
    DiscoveryView mDiscoveryPage;
    SingleChannelView mSingleChannelPage;
    ScopedRelease mPageRegistration;
};
