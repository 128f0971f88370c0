#pragma once

#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/ByteBuffer.h"

/// A tag that a sender puts into a Message (tag field "_mrutag") which goes out through many gateways, so that the
/// Message is flattened once: the first stream gateway to send it stores its frame in the tag, and the others send
/// that frame. Only plain frames are stored, since a compressed one can be expanded only by the one peer whose
/// inflater holds that gateway's history.
///
/// Gateways of several threads may share one tag: its frame is read and written under GetMessageReuseTagMutex.
namespace ostrum
{

class Mutex;

inline constexpr const char* kMessageReuseTagFieldName = "_mrutag";

class MessageReuseTag : public RefCountable
{
public:
    /// The stored frame, or null. Hold GetMessageReuseTagMutex.
    ConstByteBufferRef frame;
};

/// The one lock of every tag's frame.
const Mutex& GetMessageReuseTagMutex();

} // namespace ostrum
