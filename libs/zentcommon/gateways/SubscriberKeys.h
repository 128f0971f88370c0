#pragma once

#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// Subscriber keys: the address of a subscriber's interface written as 16 letters. Request keys, request ids and
/// ping tags carry the asker's key in front of a ":" so that the answer finds its way back.
///
/// A key that comes back from the peer is a number to look up among the subscribers a gateway knows, never a
/// pointer: a forged or stale key matches nobody and reaches nobody. Any thread.
namespace zentcommon
{

class IControlPointValueSubscriber;
class IAutomationSubscriber;

/// The number that names a subscriber face; with several bases, the caller picks the face by the argument type.
inline uintptr_t SubscriberKeyOf(const IControlPointValueSubscriber* subscriber)
{
    return reinterpret_cast<uintptr_t>(subscriber);
}
inline uintptr_t SubscriberKeyOf(const IAutomationSubscriber* subscriber)
{
    return reinterpret_cast<uintptr_t>(subscriber);
}

/// The key's letters, ":" and `text`.
String PrefixWithSubscriberKey(uintptr_t key, const String& text);

/// Decodes the letters in front of the first ':' and leaves in `text` what follows it. A text that is empty or has
/// no ':' stays as it is and gives 0, which names nobody.
uintptr_t StripSubscriberKeyPrefix(String& text);

} // namespace zentcommon
