#pragma once

#include "gui/Observable.h"
#include "gui/WindowContext.h"

#include <juce_core/juce_core.h>

/// What the editor's pages share: the page that is shown and the name of the connected system (its
/// address text when it was reached by address, or "n/a"). Owned by the root view, which outlives
/// the pages. Message thread only.
struct EditorModel
{
    Observable<WindowContext::SelectedPage> selectedPage;
    Observable<juce::String> connectedSystemName;
};
