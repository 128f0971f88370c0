/*
 * Merges one Message into a batch by one of three routes: adopting it as the batch, adding it to
 * an existing batch Message, or wrapping both in a new one.
 */
#include "ostrum/message/BatchMessage.h"

#include <utility>

namespace ostrum
{

status_t AssembleBatchMessage(MessageRef& batch, const MessageRef& message, bool prepend)
{
    if (batch.IsNull())
    {
        batch = message;
        return kSuccess;
    }
    if (batch->what == kBatchMessageWhat)
        return prepend ? batch->PrependMessage(kBatchMessagesField, message)
                       : batch->AddMessage(kBatchMessagesField, message);

    MessageRef combined = ObtainMessage(kBatchMessageWhat);
    if (combined.IsNull())
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(combined->AddMessage(kBatchMessagesField, prepend ? message : batch));
    OSTRUM_RETURN_ON_ERROR(combined->AddMessage(kBatchMessagesField, prepend ? batch : message));
    // On this route the caller's batch changes only here, after both adds have succeeded.
    batch = std::move(combined);
    return kSuccess;
}

} // namespace ostrum
