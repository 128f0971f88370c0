/*
 * Gives all callers the same mutex, created on the first call.
 */
#include "ostrum/io/MessageReuseTag.h"

#include "ostrum/base/Immortal.h"
#include "ostrum/base/Mutex.h"

namespace ostrum
{

const Mutex& GetMessageReuseTagMutex()
{
    static Immortal<Mutex> mutex;
    return *mutex;
}

} // namespace ostrum
