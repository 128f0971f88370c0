/*
 * Relays subscriber callbacks to one replaceable target and remembers in mBatchBegun whether that
 * target has been told of a batch. Updates, answers, server messages and pongs go through
 * OpenTargetBatch(), which sends the beginning if it is still owed, and
 * AutomationUpdateBatchEnding() completes the pair. Connection changes and detaching bypass that
 * step and touch no batch state. The target is a plain pointer that is not deleted here, so it
 * must be cleared with SetTarget(nullptr) before it goes away.
 */
#include "zentcommon/gateways/ProxyAutomationSubscriber.h"

namespace zentcommon
{

ProxyAutomationSubscriber::ProxyAutomationSubscriber(IAutomationUpdateGateway* gateway, IAutomationSubscriber* target)
    : IAutomationSubscriber(gateway), mTarget(target)
{
}

void ProxyAutomationSubscriber::SetTarget(IAutomationSubscriber* target)
{
    // Setting the same target again must leave its open batch alone; clearing the flag here would
    // make the next callback begin it twice.
    if (target == mTarget)
        return;
    mTarget = target;
    mBatchBegun = false;
}

IAutomationSubscriber* ProxyAutomationSubscriber::OpenTargetBatch()
{
    if (!mTarget)
        return nullptr;
    if (!mBatchBegun)
    {
        // Raised before the call, so that a callback forwarded while the target begins its batch
        // does not begin it again, and so that the reset made by a SetTarget() in that time is not
        // overwritten.
        mBatchBegun = true;
        mTarget->AutomationUpdateBatchBeginning();
    }
    // The target may have been replaced while it began its batch.
    return mTarget;
}

status_t ProxyAutomationSubscriber::ServerMessageReceived(const MessageRef& message)
{
    IAutomationSubscriber* target = OpenTargetBatch();
    return target ? target->ServerMessageReceived(message) : kBadObject;
}

void ProxyAutomationSubscriber::AutomationEntryUpdated(const String& path, const MessageRef& entry)
{
    if (IAutomationSubscriber* target = OpenTargetBatch())
        target->AutomationEntryUpdated(path, entry);
}

void ProxyAutomationSubscriber::AutomationNodesRequestAnswered(const String& tag, const MessageRef& result)
{
    if (IAutomationSubscriber* target = OpenTargetBatch())
        target->AutomationNodesRequestAnswered(tag, result);
}

void ProxyAutomationSubscriber::AutomationUpdateBatchEnding()
{
    if (!mTarget || !mBatchBegun)
        return;
    // Lowered first, so a callback forwarded while the target ends its batch opens a new one.
    mBatchBegun = false;
    mTarget->AutomationUpdateBatchEnding();
}

void ProxyAutomationSubscriber::AutomationGatewayConnectionStateChanged()
{
    if (mTarget)
        mTarget->AutomationGatewayConnectionStateChanged();
}

void ProxyAutomationSubscriber::DetachFromGateway()
{
    if (mTarget)
        mTarget->DetachFromGateway();
}

void ProxyAutomationSubscriber::AutomationIndexCleared(const String& path)
{
    if (IAutomationSubscriber* target = OpenTargetBatch())
        target->AutomationIndexCleared(path);
}

void ProxyAutomationSubscriber::AutomationIndexEntryInserted(const String& path, uint32_t position, const String& key)
{
    if (IAutomationSubscriber* target = OpenTargetBatch())
        target->AutomationIndexEntryInserted(path, position, key);
}

void ProxyAutomationSubscriber::AutomationIndexEntryRemoved(const String& path, uint32_t position, const String& key)
{
    if (IAutomationSubscriber* target = OpenTargetBatch())
        target->AutomationIndexEntryRemoved(path, position, key);
}

void ProxyAutomationSubscriber::ServerPongReceived(const String& tag)
{
    if (IAutomationSubscriber* target = OpenTargetBatch())
        target->ServerPongReceived(tag);
}

void ProxyAutomationSubscriber::NamedMessageReceived(const MessageRef& message)
{
    if (IAutomationSubscriber* target = OpenTargetBatch())
        target->NamedMessageReceived(message);
}

} // namespace zentcommon
