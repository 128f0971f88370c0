/*
 * Pins down how observables and their removers behave: a new callback is called at once with the
 * current value, then on each set until its remover runs. The tests log the calls and compare the
 * whole sequence, so order and repeats count too.
 */
#include "gui/EditorModel.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using testing::ElementsAre;

TEST(Observable, ANewCallbackHearsTheCurrentValueAtOnceThenEverySetAlsoOfAnEqualValue)
{
    Observable<juce::String> name;
    name.setValue("Alpha");
    std::vector<std::string> heard;
    const auto remove = name.addCallback([&heard](const juce::String& value) { heard.push_back(value.toStdString()); });
    name.setValue("Beta");
    name.setValue("Beta");
    EXPECT_THAT(heard, ElementsAre("Alpha", "Beta", "Beta"));
    remove();
    name.setValue("Gamma");
    EXPECT_THAT(heard, ElementsAre("Alpha", "Beta", "Beta"));
}

TEST(Observable, ARemoverRemovesOnlyItsOwnCallbackAndTheOthersKeepTheirOrder)
{
    EditorModel model;
    EXPECT_EQ(model.selectedPage.getValue(), WindowContext::SelectedPage::Discovery);
    std::vector<std::string> heard;
    std::vector<CallbackList<WindowContext::SelectedPage>::Remover> removers;
    for (const char* who : {"a", "b", "c", "d"})
        removers.push_back(
            model.selectedPage.addCallback([&heard, who](WindowContext::SelectedPage) { heard.push_back(who); }));
    // Drops the four calls made on adding, so that just the later set is compared.
    heard.clear();
    const auto copy = removers[1];
    removers[1]();
    copy(); // a second call, also through a copy, does nothing
    model.selectedPage.setValue(WindowContext::SelectedPage::SingleChannel);
    EXPECT_THAT(heard, ElementsAre("a", "c", "d"));
}

TEST(Observable, AnEmptyCallbackAddsNothingAndACallbackMayRemoveItselfWhileItIsCalled)
{
    Observable<int> value;
    // The remover for an empty callback is empty itself, so it must be tested before it is called.
    EXPECT_FALSE(static_cast<bool>(value.addCallback({})));

    std::vector<int> heard;
    // Declared first so that the callback can capture it. The immediate call comes with 0, before
    // the assignment, when calling it would fail; the check for 2 avoids that.
    CallbackList<int>::Remover removeSelf;
    removeSelf = value.addCallback(
        [&](int v)
        {
            heard.push_back(v);
            if (v == 2)
                removeSelf();
        });
    const auto keep = value.addCallback([&heard](int v) { heard.push_back(-v); });
    value.setValue(2);
    value.setValue(3);
    // Adding gives 0 and -0, which is 0. Setting 2 reaches both, although the first removes itself
    // on the way, and 3 reaches only the second.
    EXPECT_THAT(heard, ElementsAre(0, 0, 2, -2, -3));
}

TEST(Observable, ARemoverCalledAfterItsListIsGoneDoesNothing)
{
    // Outlives the observable on purpose; calling it later must not touch the destroyed list.
    CallbackList<int>::Remover remove;
    {
        auto value = std::make_unique<Observable<int>>();
        remove = value->addCallback([](int) {});
    }
    remove();
    SUCCEED();
}

} // namespace
