#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/// Text from the processor is meant to be UTF-8 but arrives as plain bytes. This makes a juce::String of it in which
/// every byte that does not belong to a well-formed UTF-8 sequence (overlong forms, surrogates and code points
/// beyond U+10FFFF included) is replaced by U+FFFD. Any thread.
juce::String textFromWire(std::string_view bytes);
