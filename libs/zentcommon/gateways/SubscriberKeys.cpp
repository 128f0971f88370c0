/*
 * Puts a subscriber key in front of a text and takes it off again, splitting at the first colon,
 * so later colons stay part of the text.
 */
#include "zentcommon/gateways/SubscriberKeys.h"

#include "zentcommon/util/PointerLetters.h"

namespace zentcommon
{

String PrefixWithSubscriberKey(uintptr_t key, const String& text)
{
    String prefixed = PointerToLetters(reinterpret_cast<const void*>(key));
    prefixed += ':';
    prefixed += text;
    return prefixed;
}

uintptr_t StripSubscriberKeyPrefix(String& text)
{
    const std::string_view view = text.View();
    const size_t colon = view.find(':');
    if (colon == std::string_view::npos)
        return 0;
    const uintptr_t key = LettersToPointer(String(view.data(), static_cast<uint32_t>(colon)));
    // Built as a separate string because view still points into the characters of text.
    String rest(view.data() + colon + 1);
    text.SwapContents(rest);
    return key;
}

} // namespace zentcommon
