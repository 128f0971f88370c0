#pragma once

#include <cstdint>
#include <string_view>

/// What a touch holds on a channel: a processor-side touch reported by the processor, or a drag in the editor.
enum class TouchSubject : int
{
    INVALID = 0,
    XY = 1,
    CROSSFADE = 2,
    SPREAD = 3,
    RATE = 4,
    MIXLEVEL = 5,
};

/// The processor numbers its touch points in blocks of 32 per subject: INVALID 0 to 31, XY 32 to 63, CROSSFADE 64 to
/// 95, SPREAD 96 to 127, RATE 128 to 159; the mix level has the single id 160 whatever the channel.
inline constexpr int kTouchIdsPerSubject = 32;
inline constexpr int kMixLevelTouchId = 160;

/// The processor's touch id of `subject` on `channel`.
constexpr int touchSubjectId(TouchSubject subject, int channel)
{
    if (subject == TouchSubject::MIXLEVEL)
        return kMixLevelTouchId;
    return static_cast<int>(subject) * kTouchIdsPerSubject + channel;
}

/// The subject of a touch id; INVALID for negative ids and for ids above 160.
constexpr TouchSubject touchSubjectForId(int id)
{
    if (id < 0 || id > kMixLevelTouchId)
        return TouchSubject::INVALID;
    return static_cast<TouchSubject>(id / kTouchIdsPerSubject);
}

/// "XY", "CROSSFADE", ...; "n/a" for a value that is no subject.
std::string_view touchSubjectText(TouchSubject subject);
