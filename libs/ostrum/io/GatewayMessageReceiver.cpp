/*
 * Brackets the Messages of an input pass with one Begin and one End: DeliverMessage opens the
 * batch on the first delivery and the outermost InputPass closes it when destroyed.
 */
#include "ostrum/io/GatewayMessageReceiver.h"

namespace ostrum
{

void AbstractGatewayMessageReceiver::AfterMessageReceivedFromGateway(const MessageRef&, void*) {}

void AbstractGatewayMessageReceiver::BeginMessageReceivedFromGatewayBatch() {}

void AbstractGatewayMessageReceiver::EndMessageReceivedFromGatewayBatch() {}

void AbstractGatewayMessageReceiver::DeliverMessage(const MessageRef& message, void* userData)
{
    // Outside a pass no batch opens, and a pass without deliveries calls neither hook.
    if (mInputNestCount.IsInBatch() && !mInBatch)
    {
        mInBatch = true;
        BeginMessageReceivedFromGatewayBatch();
    }
    MessageReceivedFromGateway(message, userData);
    AfterMessageReceivedFromGateway(message, userData);
}

AbstractGatewayMessageReceiver::InputPass::~InputPass()
{
    if (mReceiver.mInputNestCount.Decrement() && mReceiver.mInBatch)
    {
        // Cleared before the hook, so IsInBatch is already false inside End.
        mReceiver.mInBatch = false;
        mReceiver.EndMessageReceivedFromGatewayBatch();
    }
}

} // namespace ostrum
