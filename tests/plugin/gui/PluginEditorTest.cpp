#include "gui/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include "support/Gui.h"

#include <gmock/gmock.h>

#include <memory>

namespace
{

using Page = WindowContext::SelectedPage;

/// The host's side: opens and closes the window of a plug-in instance.
struct Instance
{
    void open()
    {
        editor.reset(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
    }

    /// As a host's wrapper does: tells the processor, then deletes the window.
    void close()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    ~Instance() { close(); }

    PluginEditor& window() { return dynamic_cast<PluginEditor&>(*editor); }

    PluginProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST(PluginEditor, IsAFixedWindowOnTheDiscoveryPageWhileNotConnected)
{
    Instance instance;
    instance.open();
    EXPECT_EQ(instance.editor->getBounds(), juce::Rectangle<int>(0, 0, 800, 512));
    EXPECT_FALSE(instance.editor->isResizable());
    EXPECT_EQ(instance.window().getRootView().getBounds(), instance.editor->getLocalBounds());
    EXPECT_TRUE(instance.window().getRootView().getDiscoveryPage().isVisible());
}

TEST(PluginEditor, AnAcceptedAddressShowsTheSingleChannelPageNamedByTheAddress)
{
    Instance instance;
    instance.open();
    auto& root = instance.window().getRootView();
    auto& entry = root.getDiscoveryPage().getList().getManualEntry();
    entry.setVisible(true);
    entry.getEditor().setText("127.0.0.1");
    entry.getEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    support::DispatchMessages();
    ASSERT_NE(instance.processor.getClient().getConnectionModule(), nullptr);
    EXPECT_TRUE(root.getSingleChannelPage().isVisible());
    EXPECT_EQ(entry.getEditor().getText(), "127.0.0.1");
    const auto name = root.getSingleChannelPage().getSystemPane().getSystemButton().getButtonText();
    // A module built for an address has no port of its own, so the address stands alone.
    EXPECT_EQ(name, "127.0.0.1");

    // The window opened again while the module exists shows the single-channel page at once.
    instance.close();
    instance.open();
    EXPECT_TRUE(instance.window().getRootView().getSingleChannelPage().isVisible());
    EXPECT_EQ(instance.window().getRootView().getModel().connectedSystemName.getValue(), name);
}

TEST(PluginEditor, TheEditorsOfTwoInstancesOpenAndCloseInEitherOrder)
{
    for (const bool firstClosesFirst : {true, false})
    {
        Instance first;
        Instance second;
        first.open();
        second.open();
        (firstClosesFirst ? first : second).close();
        auto& open = firstClosesFirst ? second : first;
        open.window().getRootView().getModel().selectedPage.setValue(Page::SingleChannel);
        const auto picture = support::Render(*open.editor);
        EXPECT_THAT(picture.getPixelAt(2, 2), support::IsColour(WindowContext::get().palette.pageBackground));
        open.close();

        // A window opened again starts afresh on the page that the connection gives.
        first.open();
        EXPECT_TRUE(first.window().getRootView().getDiscoveryPage().isVisible());
    }
}

} // namespace
