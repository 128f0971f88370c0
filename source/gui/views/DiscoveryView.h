#pragma once

#include "gui/EditorModel.h"
#include "gui/widgets/ButtonPaneView.h"
#include "gui/widgets/CustomTextButton.h"
#include "gui/widgets/ImagePaneView.h"
#include "gui/widgets/StaticLabel.h"
#include "gui/widgets/TextBox.h"
#include "tessaron/ITessaronClientSubscriber.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TessaronClient;

/// The list of the processor systems that discovery sees, one row each in the order they were
/// reported, with an entry for a typed address below them. A click on a row or an accepted address
/// connects and selects the single-channel page. The list does not scroll.
/// Message thread only; the client and the model must outlive the list.
class DiscoveredSystemsListView : public juce::Component, public ITessaronClientSubscriber
{
public:
    /// One discovered system: its name above its description.
    class Row : public juce::Button
    {
    public:
        Row();

        StaticLabel& getNameLabel() { return mNameLabel; }
        StaticLabel& getAddressLabel() { return mAddressLabel; }

        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
        void resized() override;

    private:
        StaticLabel mNameLabel;
        StaticLabel mAddressLabel;
    };

    DiscoveredSystemsListView(TessaronClient& client, EditorModel& model);
    ~DiscoveredSystemsListView() override;

    static std::unique_ptr<Row> createRow(const juce::String& name, const juce::String& address);

    int getNumRows() const { return mRows.size(); }
    Row& getRow(int index) { return *mRows[index]; }
    TextBox& getManualEntry() { return mManualEntry; }
    CustomTextButton& getManualButton() { return mManualButton; }

    void coreSystemDiscovered(const juce::String& name, const juce::String& address) override;
    void coreSystemLost(const juce::String& name) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    Row* findRow(const juce::String& name) const;
    void connectManually(const juce::String& address);

    TessaronClient& mClient;
    EditorModel& mModel;
    juce::Label mTitle;
    juce::OwnedArray<Row> mRows;
    TextBox mManualEntry;
    CustomTextButton mManualButton;
};

/// The page shown while not connected: the systems list beside the help and support panes and the
/// maker's logo, the three opening the maker's web pages. Message thread only.
class DiscoveryView : public juce::Component
{
public:
    DiscoveryView(TessaronClient& client, EditorModel& model);

    DiscoveredSystemsListView& getList() { return mList; }
    ImagePaneView& getLogo() { return mLogo; }
    ButtonPaneView& getHelpPane() { return mHelpPane; }
    ButtonPaneView& getSupportPane() { return mSupportPane; }

    /// The web pages the panes open.
    static juce::URL helpPage();
    static juce::URL contactPage();
    static juce::URL homePage();

    void resized() override;

private:
    DiscoveredSystemsListView mList;
    ImagePaneView mLogo;
    ButtonPaneView mHelpPane;
    ButtonPaneView mSupportPane;
};
