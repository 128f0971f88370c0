#pragma once

#include "ostrum/base/Compiler.h"

#include <juce_core/juce_core.h>

/// printf-style text for the editor, with a full stop as decimal point whatever the host's locale.
/// Texts longer than 255 bytes are cut there; the editor's are a few words.
juce::String formattedText(const char* format, ...) OSTRUM_PRINTF_FORMAT(1, 2);

/// `text` as one line: every run of control characters (line breaks, tabs) becomes one blank, so
/// that a name from the processor never draws as several lines over its neighbours.
juce::String oneLine(const juce::String& text);
