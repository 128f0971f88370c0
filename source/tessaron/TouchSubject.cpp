/*
 * Looks up a touch subject's text in a table ordered like the enum's values, 0 to 5.
 */
#include "tessaron/TouchSubject.h"

#include <array>

std::string_view touchSubjectText(TouchSubject subject)
{
    static constexpr std::array<std::string_view, 6> kTexts = {"INVALID", "XY",   "CROSSFADE",
                                                               "SPREAD",  "RATE", "MIXLEVEL"};
    // A negative value turns into a huge index, so one comparison rejects both ends.
    const auto index = static_cast<size_t>(subject);
    return index < kTexts.size() ? kTexts[index] : "n/a";
}
