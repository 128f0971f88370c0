#pragma once

#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// A short text that names an object while it lives: the 8 bytes of its address, lowest first, each as two letters
/// from 'A' to 'P' (low half first). Subscriber keys are made of it. Any thread.
namespace zentcommon
{

String PointerToLetters(const void* pointer);

/// The address that 16 such letters stand for, or 0 for a shorter text; later characters are ignored. The text
/// comes back from a peer, so the result is a key to look up among known objects, never a pointer to follow.
uintptr_t LettersToPointer(const String& letters);

} // namespace zentcommon
