/*
 * Turns discovery reports into clickable rows, and a click or a typed address into a connection
 * request followed by a page change. A system's name serves as its row's key: a repeated name
 * updates the row, a lost name deletes it. Adding or deleting a row runs the layout again. The
 * page around the list places it beside three panes that open web pages and takes no part in
 * connecting.
 */
#include "gui/views/DiscoveryView.h"

#include "EditorAssets.h"
#include "gui/WindowContext.h"
#include "tessaron/TessaronClient.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace
{
constexpr int kPageInset = 10;
constexpr float kListProportion = 0.7f;
constexpr int kGap = 10;

constexpr int kTitleHeight = 40;
constexpr int kRowSlotHeight = 80;
constexpr int kRowInset = 10;
constexpr int kManualStripHeight = 60;

constexpr float kRowLabelShare = 0.5f;

void openInBrowser(const juce::URL& page)
{
    // Whether a browser could be started changes nothing here.
    (void)page.launchInDefaultBrowser();
}
} // namespace

DiscoveredSystemsListView::Row::Row() : juce::Button("DiscoveredSystemsListView::Row") {}

void DiscoveredSystemsListView::Row::paintButton(juce::Graphics& g, bool /*highlighted*/, bool /*down*/)
{
    g.setColour(WindowContext::get().palette.row);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), WindowContext::get().cornerSize);
}

void DiscoveredSystemsListView::Row::resized()
{
    auto area = getLocalBounds().reduced(kRowInset, 0);
    const auto top = area.removeFromTop(static_cast<int>(static_cast<float>(area.getHeight()) * kRowLabelShare));
    mNameLabel.setBounds(top.reduced(10, 2));
    mAddressLabel.setBounds(area.reduced(10, 2));
}

std::unique_ptr<DiscoveredSystemsListView::Row> DiscoveredSystemsListView::createRow(const juce::String& name,
                                                                                     const juce::String& address)
{
    auto row = std::make_unique<Row>();
    const auto setUp =
        [&row](StaticLabel& label, juce::Justification justification, juce::Colour colour, const juce::String& text)
    {
        label.setSettings({justification, juce::Font(), colour});
        label.setText(text);
        // A child label would otherwise take the click before it reaches the row, which is the
        // button.
        label.setInterceptsMouseClicks(false, false);
        row->addAndMakeVisible(label);
    };
    setUp(row->getNameLabel(), juce::Justification::bottomLeft, juce::Colours::white, name);
    setUp(row->getAddressLabel(), juce::Justification::topLeft, WindowContext::get().palette.text, address);
    return row;
}

DiscoveredSystemsListView::DiscoveredSystemsListView(TessaronClient& client, EditorModel& model)
    : mClient(client), mModel(model), mManualEntry("Please enter an address:")
{
    const auto& palette = WindowContext::get().palette;
    mTitle.setText("Connect to a Tessaron System", juce::dontSendNotification);
    mTitle.setJustificationType(juce::Justification::centred);
    mTitle.setColour(juce::Label::textColourId, palette.text);
    addAndMakeVisible(mTitle);

    mManualButton.onClick = [this]
    {
        mManualEntry.setVisible(true);
        mManualEntry.getEditor().grabKeyboardFocus();
    };
    mManualButton.setText("Connect manually");
    mManualButton.setRoundedCorners({false, false, true, true});
    addAndMakeVisible(mManualButton);

    mManualEntry.setSettings({juce::Justification::left, juce::Justification::centred, false});
    mManualEntry.onCancel = [this] { mManualEntry.setVisible(false); };
    mManualEntry.onSubmit = [this](const juce::String& text) { connectManually(text); };
    // Added hidden, and after the button, so that once shown it lies in front of the button, with
    // which it shares the bottom strip.
    addChildComponent(mManualEntry);

    mClient.addSubscriber(this);
}

DiscoveredSystemsListView::~DiscoveredSystemsListView()
{
    mClient.removeSubscriber(this);
}

DiscoveredSystemsListView::Row* DiscoveredSystemsListView::findRow(const juce::String& name) const
{
    // The text of the name label is the row's identity. No separate key is stored, so changing how
    // the label shows a name would break this lookup.
    for (auto* row : mRows)
        if (row->getNameLabel().getText() == name)
            return row;
    return nullptr;
}

void DiscoveredSystemsListView::coreSystemDiscovered(const juce::String& name, const juce::String& address)
{
    if (auto* row = findRow(name))
    {
        // The row keeps its place and its click handler, which stays right because it connects by
        // name, not by address.
        row->getAddressLabel().setText(address);
        return;
    }
    auto row = createRow(name, address);
    if (row == nullptr)
    {
        SPDLOG_ERROR("Failed to create system row");
        return;
    }
    // The name is captured by value, since the click comes after the reference passed in may have
    // ended. The page changes straight after the request, whatever its result.
    row->onClick = [this, name]
    {
        mClient.connectWithSystemName(name);
        mModel.selectedPage.setValue(WindowContext::SelectedPage::SingleChannel);
    };
    addAndMakeVisible(*mRows.add(row.release()));
    resized();
}

void DiscoveredSystemsListView::coreSystemLost(const juce::String& name)
{
    if (auto* row = findRow(name))
    {
        // removeObject also deletes the row, and a deleted component leaves its parent, so no
        // separate removal is needed. The layout then closes the gap.
        mRows.removeObject(row);
        resized();
    }
}

void DiscoveredSystemsListView::connectManually(const juce::String& address)
{
    // An empty entry is ignored. A refused address clears the editor and leaves the page as it is,
    // so the user can type again.
    if (address.isEmpty())
        return;
    if (mClient.connectWithIpAddress(address))
        mModel.selectedPage.setValue(WindowContext::SelectedPage::SingleChannel);
    else
        mManualEntry.getEditor().setText({}, true);
}

void DiscoveredSystemsListView::paint(juce::Graphics& g)
{
    g.setColour(WindowContext::get().palette.list);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), WindowContext::get().cornerSize);
}

void DiscoveredSystemsListView::resized()
{
    auto area = getLocalBounds();
    // Space goes to the title, then the rows, then the strip. In a list 400 high the title takes
    // 40 and four rows 320, which leaves the strip 40 of its 60; a fifth row would get a slot of
    // 40 and the strip nothing.
    mTitle.setBounds(area.removeFromTop(std::min(area.getHeight(), kTitleHeight)));
    for (auto* row : mRows)
        row->setBounds(area.removeFromTop(std::min(area.getHeight(), kRowSlotHeight)).reduced(kRowInset));
    const auto strip = area.removeFromBottom(std::min(area.getHeight(), kManualStripHeight));
    mManualEntry.setBounds(strip.reduced(kRowInset));
    mManualButton.setBounds(strip);
}

DiscoveryView::DiscoveryView(TessaronClient& client, EditorModel& model)
    : mList(client, model),
      mHelpPane("Do you have a question?\nVisit Tessaron Ambit Plugin Help", "Help"),
      mSupportPane("Do you have feedback?\nContact Technical Support", "Support")
{
    addAndMakeVisible(mList);

    mLogo.setImage(juce::ImageFileFormat::loadFrom(EditorAssets::CorvaneLogo_png, EditorAssets::CorvaneLogo_pngSize));
    mLogo.onClick = [] { openInBrowser(homePage()); };
    mLogo.setMargin(0.2f, 0.0f);
    addAndMakeVisible(mLogo);

    mSupportPane.onClick = [] { openInBrowser(contactPage()); };
    addAndMakeVisible(mSupportPane);

    mHelpPane.onClick = [] { openInBrowser(helpPage()); };
    addAndMakeVisible(mHelpPane);
}

juce::URL DiscoveryView::helpPage()
{
    return juce::URL("https://" AMBIT_HELP_HOST "/daw-plugin");
}

juce::URL DiscoveryView::contactPage()
{
    return juce::URL("https://" AMBIT_CONTACT_HOST "/contact/");
}

juce::URL DiscoveryView::homePage()
{
    return juce::URL("https://" AMBIT_HOME_HOST "/");
}

void DiscoveryView::resized()
{
    auto area = getLocalBounds().reduced(kPageInset);
    // For a page of 800 by 512 the inset area is 780 by 492. The list takes 70% of the full width,
    // 560, and the side column the 210 left after the gap.
    mList.setBounds(area.removeFromLeft(std::min(area.getWidth(), proportionOfWidth(kListProportion))));
    area.removeFromLeft(std::min(kGap, area.getWidth()));
    // At 492 high this gives 472 / 3, rounded to 157. The logo takes what is left, 158, and so
    // absorbs the rounding.
    const int paneHeight = juce::roundToInt(static_cast<float>(area.getHeight() - 2 * kGap) / 3.0f);
    mSupportPane.setBounds(area.removeFromTop(std::min(paneHeight, area.getHeight())));
    area.removeFromTop(std::min(kGap, area.getHeight()));
    mHelpPane.setBounds(area.removeFromTop(std::min(paneHeight, area.getHeight())));
    area.removeFromTop(std::min(kGap, area.getHeight()));
    mLogo.setBounds(area);
}
