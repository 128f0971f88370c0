/*
 * Forwards gateway requests one to one to the target held in the IAutomationSubscriber base, so
 * the link exists once and the forwarding methods read it afresh through GetTarget(). Callers'
 * subscriber pointers pass through unchanged, and this object keeps no record of them. Calls that
 * return a status fall back to mStatusWithoutTarget, which lets the creator choose whether a
 * missing target counts as a failure. Nothing is queued or replayed: a request made without a
 * target is gone.
 */
#include "zentcommon/gateways/ProxyAutomationUpdateGateway.h"

#include <utility>

namespace zentcommon
{

// The status may be a success code: built with kSuccess, a proxy without a target swallows
// requests quietly; built with kBadObject, it reports them as failed.
ProxyAutomationUpdateGateway::ProxyAutomationUpdateGateway(IAutomationUpdateGateway* target,
                                                           status_t statusWithoutTarget)
    : IAutomationSubscriber(target), mStatusWithoutTarget(statusWithoutTarget)
{
}

// Runs after the destructor of any derived class, so a callback that arrives during the
// unregistering no longer reaches that class's overrides.
ProxyAutomationUpdateGateway::~ProxyAutomationUpdateGateway()
{
    if (IAutomationUpdateGateway* target = GetTarget())
    {
        // The link is cut before the call, with the pointer kept in a local, so a request that
        // comes back into this object meanwhile finds no target and is not forwarded.
        SetAutomationGateway(nullptr);
        target->UnregisterSubscriber(this);
    }
}

// Batches are passed on without counting: two nested begins here are two begins at the target.
// Balancing them with EndRequestBatch() is up to the caller.
void ProxyAutomationUpdateGateway::BeginRequestBatch(const char* title)
{
    if (IAutomationUpdateGateway* target = GetTarget())
        target->BeginRequestBatch(title);
}

void ProxyAutomationUpdateGateway::EndRequestBatch(const char* title)
{
    if (IAutomationUpdateGateway* target = GetTarget())
        target->EndRequestBatch(title);
}

status_t ProxyAutomationUpdateGateway::SendServerMessage(const MessageRef& message, IAutomationSubscriber* subscriber)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->SendServerMessage(message, subscriber) : mStatusWithoutTarget;
}

// Reaches all subscribers of the target, not just those that came through this proxy. The proxy is
// registered there too, so it may lose its target in this call, and later requests then take the
// path without one.
void ProxyAutomationUpdateGateway::DetachAllSubscribers()
{
    if (IAutomationUpdateGateway* target = GetTarget())
        target->DetachAllSubscribers();
}

bool ProxyAutomationUpdateGateway::IsConnected() const
{
    const IAutomationUpdateGateway* target = GetTarget();
    return target && target->IsConnected();
}

// The caller's pointer goes up, not this object's, so the updates are not routed through the
// proxy's own callbacks. A derived gateway that wants to see them has to subscribe with its own
// subscriber face instead.
status_t ProxyAutomationUpdateGateway::AddAutomationSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                                 IAutomationSubscriber* subscriber, bool quiet)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->AddAutomationSubscription(path, filter, subscriber, quiet) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::RemoveAutomationSubscription(const String& path,
                                                                    const ConstQueryFilterRef& filter,
                                                                    IAutomationSubscriber* subscriber)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->RemoveAutomationSubscription(path, filter, subscriber) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->RemoveAllAutomationSubscriptions(subscriber) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::GetAutomationEntries(const String& path, const ConstQueryFilterRef& filter)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->GetAutomationEntries(path, filter) : mStatusWithoutTarget;
}

// The tag goes up as given, so two callers that use the same tag are not told apart here.
status_t ProxyAutomationUpdateGateway::RequestAutomationNodes(const Queue<String>& paths,
                                                              const Queue<ConstQueryFilterRef>& filters,
                                                              const String& tag, int32_t maxDepth,
                                                              IAutomationSubscriber* subscriber)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->RequestAutomationNodes(paths, filters, tag, maxDepth, subscriber) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::CancelAutomationRequest(const String& tag, IAutomationSubscriber* subscriber)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->CancelAutomationRequest(tag, subscriber) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::SendCueItem(const String& fieldName, const MessageRef& message)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->SendCueItem(fieldName, message) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::SetAutomationEntry(const String& path, const MessageRef& entry,
                                                          IAutomationSubscriber* source, uint32_t& flags,
                                                          const char* insertKey, const char* copyOnWriteKey)
{
    IAutomationUpdateGateway* target = GetTarget();
    if (!target)
        return mStatusWithoutTarget;
    // The target takes this word by reference and may write to it. If the caller passes 5 and the
    // target turns its copy into 4, the caller still holds 5, so nothing the target writes is
    // reported back.
    uint32_t flagsCopy = flags;
    return target->SetAutomationEntry(path, entry, source, flagsCopy, insertKey, copyOnWriteKey);
}

status_t ProxyAutomationUpdateGateway::RemoveAutomationEntries(const String& path, const ConstQueryFilterRef& filter)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->RemoveAutomationEntries(path, filter) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::SendCueEdit(const MessageRef& message)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->SendCueEdit(message) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::MoveAutomationEntry(const String& path, const char* beforeKey)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->MoveAutomationEntry(path, beforeKey) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::PingServer(const String& tag, bool cueForm, IAutomationSubscriber* subscriber)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->PingServer(tag, cueForm, subscriber) : mStatusWithoutTarget;
}

status_t ProxyAutomationUpdateGateway::SetNamedMessagePattern(const String& pattern, IAutomationSubscriber* subscriber)
{
    IAutomationUpdateGateway* target = GetTarget();
    return target ? target->SetNamedMessagePattern(pattern, subscriber) : mStatusWithoutTarget;
}

// 0 stands both for no target and for a target that has received nothing; GetTarget() tells the
// two apart.
uint32_t ProxyAutomationUpdateGateway::GetReceivedEntryCount() const
{
    const IAutomationUpdateGateway* target = GetTarget();
    return target ? target->GetReceivedEntryCount() : 0;
}

bool ProxyAutomationUpdateGateway::IsSubscriberRegistered(const IAutomationSubscriber* subscriber) const
{
    const IAutomationUpdateGateway* target = GetTarget();
    return target && target->IsSubscriberRegistered(subscriber);
}

// Without a target the registration is dropped, not kept for later, and the subscriber gets no
// sign of it; IsSubscriberRegistered() then answers false.
void ProxyAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber)
{
    if (IAutomationUpdateGateway* target = GetTarget())
        target->RegisterSubscriber(subscriber);
}

void ProxyAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber)
{
    if (IAutomationUpdateGateway* target = GetTarget())
        target->UnregisterSubscriber(subscriber);
}

} // namespace zentcommon
