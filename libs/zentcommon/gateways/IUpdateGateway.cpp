/*
 * Keeps the nesting and numbering of update batches: the post-increment and pre-decrement tests
 * each catch the outermost step, and a serial of UINT32_MAX is followed by 1.
 */
#include "zentcommon/gateways/IUpdateGateway.h"

#include "ostrum/base/Assert.h"

namespace zentcommon
{

bool IUpdateGateway::IncrementUpdateNestCount()
{
    if (mUpdateNestCount++ > 0)
        return false;
    mUpdateBatchSerial = mUpdateBatchSerial == UINT32_MAX ? 1 : mUpdateBatchSerial + 1;
    return true;
}

bool IUpdateGateway::DecrementUpdateNestCount()
{
    OSTRUM_ASSERT(mUpdateNestCount > 0, "NestCount Decremented to below zero!");
    return --mUpdateNestCount == 0;
}

status_t IUpdateGatewaySubscriber::ServerMessageReceived(const MessageRef&)
{
    return kUnimplemented;
}

} // namespace zentcommon
