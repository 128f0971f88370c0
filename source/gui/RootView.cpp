/*
 * Switches the editor between the discovery page and the single-channel page. Reports from the
 * client and from the two gateways become a selected page in the shared model, and the callback
 * registered on that value shows one page and hides the other. Code here therefore changes pages
 * by setting the model, not by calling showPage.
 */
#include "gui/RootView.h"

#include "gui/WindowContext.h"
#include "tessaron/TessaronClient.h"
#include "util/WireText.h"
#include "zentcommon/connection/CoreConnectionModule.h"
#include "zentcommon/gateways/NullGateways.h"

namespace
{
juce::String systemNameOf(const zentcommon::CoreConnectionModule& module)
{
    const auto wireText = [](const ostrum::String& text)
    { return textFromWire(std::string_view(text.GetCharacters(), text.Length())); };
    juce::String name = wireText(module.GetSystemName());
    if (name.isEmpty())
        name = wireText(module.GetServerAddress().ToString(true, true));
    return name.isEmpty() ? juce::String("n/a") : name;
}
} // namespace

RootView::RootView(PluginParametersBase& parameters, TessaronClient& client)
    : mClient(client), mDiscoveryPage(client, mModel), mSingleChannelPage(parameters, client, mModel)
{
    const auto& context = WindowContext::get();
    setSize(context.width, context.height);
    setLookAndFeel(&mLookAndFeel);
    addAndMakeVisible(mDiscoveryPage);
    addChildComponent(mSingleChannelPage);

    mClient.addSubscriber(this);
    // An editor opened while the client is already connected starts on the single-channel page
    // without waiting for a report.
    if (mClient.isConnected())
        mModel.selectedPage.setValue(WindowContext::SelectedPage::SingleChannel);
    // addCallback calls showPage at once, so registering after the choice above shows the right
    // page from the start. The registration is the last member and so is destroyed before the
    // pages that the callback touches.
    mPageRegistration =
        ScopedRelease(mModel.selectedPage.addCallback([this](WindowContext::SelectedPage page) { showPage(page); }));
}

RootView::~RootView()
{
    // The component must let go of mLookAndFeel before that member is destroyed.
    setLookAndFeel(nullptr);
    mClient.removeSubscriber(this);
}

void RootView::showPage(WindowContext::SelectedPage page)
{
    mDiscoveryPage.setVisible(page == WindowContext::SelectedPage::Discovery);
    mSingleChannelPage.setVisible(page == WindowContext::SelectedPage::SingleChannel);
}

void RootView::paint(juce::Graphics& g)
{
    g.fillAll(WindowContext::get().palette.background);
}

void RootView::resized()
{
    mDiscoveryPage.setBounds(getLocalBounds());
    mSingleChannelPage.setBounds(getLocalBounds());
}

void RootView::coreConnectionModuleCreated(zentcommon::CoreConnectionModule* module)
{
    if (module == nullptr)
        return;

    // Both gateways are swapped alike. An unchanged one is left alone, so this view is not
    // registered with it twice. Otherwise the view leaves the old gateway before the stored
    // pointer is replaced, and a null new gateway is stored but not registered with.
    auto* automationGateway = module->GetAutomationGateway();
    if (automationGateway != GetAutomationGateway())
    {
        if (auto* old = GetAutomationGateway())
            old->UnregisterSubscriber(this);
        SetAutomationGateway(automationGateway);
        if (automationGateway != nullptr)
            automationGateway->RegisterSubscriber(this);
    }

    auto* controlPointGateway = module->GetMixerGateway();
    if (controlPointGateway != GetControlPointGateway())
    {
        if (auto* old = GetControlPointGateway())
            old->UnregisterSubscriber(this);
        SetControlPointGateway(controlPointGateway);
        if (controlPointGateway != nullptr)
            controlPointGateway->RegisterSubscriber(this, false);
    }

    // The name is set before the page, so whatever hears this page selection finds the new name in
    // the model.
    mModel.connectedSystemName.setValue(systemNameOf(*module));
    mModel.selectedPage.setValue(WindowContext::SelectedPage::SingleChannel);
}

void RootView::updatePageFromConnectionState()
{
    const auto* automationGateway = GetAutomationGateway();
    const auto* controlPointGateway = GetControlPointGateway();
    // A link without a gateway is answered by the shared null gateway, so IsConnected is never
    // called through a null pointer.
    const bool automationUp =
        (automationGateway != nullptr ? *automationGateway : zentcommon::GetNullAutomationUpdateGateway())
            .IsConnected();
    const bool controlPointsUp =
        (controlPointGateway != nullptr ? *controlPointGateway : zentcommon::GetNullControlPointValueUpdateGateway())
            .IsConnected();
    mModel.selectedPage.setValue(automationUp && controlPointsUp ? WindowContext::SelectedPage::SingleChannel
                                                                 : WindowContext::SelectedPage::Discovery);
}
