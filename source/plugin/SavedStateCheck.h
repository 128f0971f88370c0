#pragma once

#include <cstdint>
#include <span>

/// Whether `bytes` begin with one whole value tree in JUCE's binary stream form, so that JUCE's reader can take it
/// without reading past the end. The reader trusts the counts and sizes it finds and reserves memory and recurses
/// by them; a damaged or foreign block that claims more than follows, or nests deeper than any saved state, is
/// refused here instead, as is a name that is empty or not well-formed UTF-8, which the reader would turn into another
/// name (so that the state saved next would be refused), and a node that names one property twice, of which the reader
/// would keep one value. Bytes after the tree are allowed, as the reader ignores them.
///
/// Costs one pass over the bytes and a sort of each node's property names; allocates one list of views of the names,
/// as long as the most properties of one node. Any thread.
bool isCompleteValueTree(std::span<const uint8_t> bytes);

/// The type of the root of the plug-in's saved state.
inline constexpr const char* kSavedStateType = "TessaronControllerState";
