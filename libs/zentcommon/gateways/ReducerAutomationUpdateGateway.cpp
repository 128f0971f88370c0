/*
 * Condenses the subscription traffic of a single downstream subscriber before it reaches the
 * upstream gateway. While a request batch is open, subscription changes collect in mEntries, and
 * Flush() sends them in order when the outermost batch ends or ahead of a request that must not
 * overtake them. The upstream deals with OwnFace() in place of the downstream, so tags carry the
 * downstream's key on the way up, and answers are checked against it before the inherited proxy
 * passes them down. RegisterSubscriber() has to come before subscriptions and tagged requests.
 */
#include "zentcommon/gateways/ReducerAutomationUpdateGateway.h"

#include "zentcommon/gateways/NullGateways.h"
#include "zentcommon/gateways/SubscriberKeys.h"

namespace zentcommon
{

// Starts without a downstream. Until one registers, subscription calls answer kBadArgument, while
// tagged requests answer kSuccess and send nothing.
ReducerAutomationUpdateGateway::ReducerAutomationUpdateGateway(IAutomationUpdateGateway* upstream)
    : ProxyAutomationSubscriber(upstream, nullptr)
{
}

ReducerAutomationUpdateGateway::~ReducerAutomationUpdateGateway()
{
    // Changes still queued are dropped here, not sent.
    mEntries.Clear(true);
    if (IAutomationUpdateGateway* upstream = GetAutomationGateway())
    {
        // Cut before the call, so that anything calling back into this object meanwhile meets the
        // null gateway.
        SetAutomationGateway(nullptr);
        upstream->UnregisterSubscriber(OwnFace());
    }
}

// Gives a usable gateway even when detached, which is why the callers chain on the result without
// a null test.
IAutomationUpdateGateway& ReducerAutomationUpdateGateway::Upstream() const
{
    IAutomationUpdateGateway* upstream = GetAutomationGateway();
    return upstream ? *upstream : GetNullAutomationUpdateGateway();
}

bool ReducerAutomationUpdateGateway::IsDownstream(const IAutomationSubscriber* subscriber) const
{
    // The null test matters: with no downstream GetTarget() is null, and a null subscriber would
    // otherwise match it.
    return subscriber && subscriber == GetTarget();
}

String ReducerAutomationUpdateGateway::WithDownstreamKey(const String& text) const
{
    // Callers check IsDownstream() first, so the target is not null here.
    return PrefixWithSubscriberKey(SubscriberKeyOf(GetTarget()), text);
}

// ---------------------------------------------------------------------------------------------------------------------
// Links

void ReducerAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber)
{
    // There is room for one downstream, so a newcomer pushes out the old one along with its
    // subscriptions. Registering the same subscriber again also drops what it had subscribed to.
    if (GetTarget())
        UnregisterSubscriber(GetTarget());
    SetTarget(subscriber);
}

void ReducerAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber)
{
    // A late call from a subscriber that has already been replaced must not disturb its successor.
    if (!IsDownstream(subscriber))
        return;
    (void)RemoveAllAutomationSubscriptions(subscriber);
    // Comes after the removal, which refuses a subscriber that is no longer the target. In an open
    // batch the removal is merely queued, and it still works later because Flush() sends it for
    // OwnFace().
    SetTarget(nullptr);
}

bool ReducerAutomationUpdateGateway::IsSubscriberRegistered(const IAutomationSubscriber* subscriber) const
{
    return IsDownstream(subscriber);
}

bool ReducerAutomationUpdateGateway::IsConnected() const
{
    return Upstream().IsConnected();
}

uint32_t ReducerAutomationUpdateGateway::GetReceivedEntryCount() const
{
    return Upstream().GetReceivedEntryCount();
}

void ReducerAutomationUpdateGateway::DetachAllSubscribers()
{
    if (IAutomationUpdateGateway* upstream = GetAutomationGateway())
    {
        SetAutomationGateway(nullptr);
        upstream->UnregisterSubscriber(OwnFace());
    }
    if (IAutomationSubscriber* downstream = GetTarget())
    {
        // Cleared before the call, so a downstream that unregisters in response is no longer
        // recognised and nothing is undone twice.
        SetTarget(nullptr);
        downstream->DetachFromGateway();
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Request batches and the queue

void ReducerAutomationUpdateGateway::BeginRequestBatch(const char* title)
{
    // Just the step from 0 to 1 is passed on: begin, begin, end, end gives the upstream one begin
    // and one end.
    if (mRequestNestCount++ == 0)
        Upstream().BeginRequestBatch(title);
}

void ReducerAutomationUpdateGateway::EndRequestBatch(const char* title)
{
    // An end without a begin is ignored, and testing for 0 first keeps the count from being
    // lowered past it. The queue is then flushed while the upstream's batch is still open, so the
    // changes arrive inside it; the count is already 0, so subscriptions made during the flush go
    // straight up.
    if (mRequestNestCount == 0 || --mRequestNestCount > 0)
        return;
    (void)Flush();
    Upstream().EndRequestBatch(title);
}

status_t ReducerAutomationUpdateGateway::QueueSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                           bool quiet)
{
    SubscriptionEntry* match = nullptr;
    // Looks from the newest entry backwards for one to merge with, and stops at an unsubscription,
    // because merging across it would move the new subscription ahead of the removal. In the queue
    // "subscribe a, unsubscribe a", another "subscribe a" therefore becomes a third entry.
    for (uint32_t i = mEntries.GetNumItems(); i-- > 0;)
    {
        SubscriptionEntry& entry = mEntries[i];
        if (entry.kind != EntryKind::kSubscribe)
            break;
        // Filters are compared by identity: two separate filter objects with equal content give
        // two entries.
        if (entry.path == path && entry.filter.GetItemPointer() == filter.GetItemPointer())
        {
            match = &entry;
            break;
        }
    }
    if (!match)
    {
        // Starts out quiet, so that the test below settles the flag alike for new and merged
        // entries.
        match = mEntries.Append(SubscriptionEntry{path, String(), filter, EntryKind::kSubscribe, true});
        if (!match)
            return kOutOfMemory;
    }
    match->sources = match->sources.AppendWithSeparator(GetSubscriptionSource(), ",");
    // One caller that wants to be told is enough: a quiet and a non-quiet request for the same
    // path merge into a non-quiet one, and later quiet requests do not change that.
    if (!quiet)
        match->quiet = false;
    return kSuccess;
}

status_t ReducerAutomationUpdateGateway::Flush()
{
    status_t result = kSuccess;
    IAutomationUpdateGateway& upstream = Upstream();
    // The upstream may call back into this gateway; the queue is taken off first so that nothing is sent twice.
    Queue<SubscriptionEntry> entries;
    entries.SwapContents(mEntries);
    // A failed entry does not stop the ones after it; the status returned is that of the last
    // failure. An empty queue gives kSuccess without a call.
    for (const SubscriptionEntry& entry : entries)
    {
        status_t sent = kSuccess;
        switch (entry.kind)
        {
            case EntryKind::kSubscribe:
                // The source is set on the gateway separately from the request, so it has to be
                // set right before the subscription it describes.
                upstream.SetSubscriptionSource(entry.sources);
                sent = upstream.AddAutomationSubscription(entry.path, entry.filter, OwnFace(), entry.quiet);
                break;
            case EntryKind::kUnsubscribe:
                sent = upstream.RemoveAutomationSubscription(entry.path, entry.filter, OwnFace());
                break;
            case EntryKind::kUnsubscribeAll: sent = upstream.RemoveAllAutomationSubscriptions(OwnFace()); break;
        }
        if (sent.IsError())
            result = sent;
    }
    entries.Clear();
    // Entries queued by callbacks during the loop are in mEntries now and wait for the next flush;
    // swapping over them would lose them. Otherwise the emptied queue is handed back for reuse.
    if (mEntries.IsEmpty())
        mEntries.SwapContents(entries);
    return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// Subscriptions

status_t ReducerAutomationUpdateGateway::AddAutomationSubscription(const String& path,
                                                                   const ConstQueryFilterRef& filter,
                                                                   IAutomationSubscriber* subscriber, bool quiet)
{
    if (!IsDownstream(subscriber))
        return kBadArgument;
    if (mRequestNestCount > 0)
        return QueueSubscription(path, filter, quiet);
    IAutomationUpdateGateway& upstream = Upstream();
    upstream.SetSubscriptionSource(GetSubscriptionSource());
    return upstream.AddAutomationSubscription(path, filter, OwnFace(), quiet);
}

status_t ReducerAutomationUpdateGateway::RemoveAutomationSubscription(const String& path,
                                                                      const ConstQueryFilterRef& filter,
                                                                      IAutomationSubscriber* subscriber)
{
    if (!IsDownstream(subscriber))
        return kBadArgument;
    if (mRequestNestCount == 0)
        return Upstream().RemoveAutomationSubscription(path, filter, OwnFace());
    // Added at the end, not cancelled against a queued subscription, so the upstream sees both in
    // the order they were asked for.
    return mEntries.Append(SubscriptionEntry{path, String(), filter, EntryKind::kUnsubscribe, true}) ? kSuccess
                                                                                                     : kOutOfMemory;
}

status_t ReducerAutomationUpdateGateway::RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber)
{
    if (!IsDownstream(subscriber))
        return kBadArgument;
    if (mRequestNestCount == 0)
        return Upstream().RemoveAllAutomationSubscriptions(OwnFace());
    // Whatever was queued before is made pointless by removing everything, so it is not sent at
    // all. Three queued subscriptions followed by this call leave one entry.
    mEntries.Clear();
    return mEntries.Append(
               SubscriptionEntry{String(), String(), ConstQueryFilterRef(), EntryKind::kUnsubscribeAll, true})
               ? kSuccess
               : kOutOfMemory;
}

// ---------------------------------------------------------------------------------------------------------------------
// Requests that carry the downstream's key

status_t ReducerAutomationUpdateGateway::RequestAutomationNodes(const Queue<String>& paths,
                                                                const Queue<ConstQueryFilterRef>& filters,
                                                                const String& tag, int32_t maxDepth,
                                                                IAutomationSubscriber* subscriber)
{
    if (!IsDownstream(subscriber))
        return kSuccess;
    // A node request must not overtake subscription changes made before it in the same batch; if
    // sending those fails, the request is not made.
    OSTRUM_RETURN_ON_ERROR(Flush());
    return Upstream().RequestAutomationNodes(paths, filters, WithDownstreamKey(tag), maxDepth, OwnFace());
}

status_t ReducerAutomationUpdateGateway::CancelAutomationRequest(const String& tag, IAutomationSubscriber* subscriber)
{
    if (!IsDownstream(subscriber))
        return kSuccess;
    OSTRUM_RETURN_ON_ERROR(Flush());
    // The tag must get the same prefix as in RequestAutomationNodes(), or the upstream would be
    // given a tag it was never asked under.
    return Upstream().CancelAutomationRequest(WithDownstreamKey(tag), OwnFace());
}

status_t ReducerAutomationUpdateGateway::PingServer(const String& tag, bool cueForm, IAutomationSubscriber* subscriber)
{
    if (!IsDownstream(subscriber))
        return kSuccess;
    OSTRUM_RETURN_ON_ERROR(Flush());
    return Upstream().PingServer(WithDownstreamKey(tag), cueForm, OwnFace());
}

status_t ReducerAutomationUpdateGateway::SetNamedMessagePattern(const String& pattern,
                                                                IAutomationSubscriber* subscriber)
{
    if (!IsDownstream(subscriber))
        return kSuccess;
    // Sent at once without a flush, so subscription changes queued earlier in an open batch reach
    // the upstream after this pattern.
    return Upstream().SetNamedMessagePattern(pattern, OwnFace());
}

// ---------------------------------------------------------------------------------------------------------------------
// Other requests: the queue goes first

status_t ReducerAutomationUpdateGateway::SendServerMessage(const MessageRef& message, IAutomationSubscriber* subscriber)
{
    // This and the requests below keep the caller's order: what was queued before them is sent
    // first, and an error there is returned in place of making the request.
    OSTRUM_RETURN_ON_ERROR(Flush());
    return Upstream().SendServerMessage(message, subscriber);
}

status_t ReducerAutomationUpdateGateway::GetAutomationEntries(const String& path, const ConstQueryFilterRef& filter)
{
    OSTRUM_RETURN_ON_ERROR(Flush());
    return Upstream().GetAutomationEntries(path, filter);
}

status_t ReducerAutomationUpdateGateway::SendCueItem(const String& fieldName, const MessageRef& message)
{
    OSTRUM_RETURN_ON_ERROR(Flush());
    return Upstream().SendCueItem(fieldName, message);
}

status_t ReducerAutomationUpdateGateway::SetAutomationEntry(const String& path, const MessageRef& entry,
                                                            IAutomationSubscriber* source, uint32_t& flags,
                                                            const char* insertKey, const char* copyOnWriteKey)
{
    OSTRUM_RETURN_ON_ERROR(Flush());
    return Upstream().SetAutomationEntry(path, entry, source, flags, insertKey, copyOnWriteKey);
}

status_t ReducerAutomationUpdateGateway::RemoveAutomationEntries(const String& path, const ConstQueryFilterRef& filter)
{
    OSTRUM_RETURN_ON_ERROR(Flush());
    return Upstream().RemoveAutomationEntries(path, filter);
}

status_t ReducerAutomationUpdateGateway::SendCueEdit(const MessageRef& message)
{
    OSTRUM_RETURN_ON_ERROR(Flush());
    return Upstream().SendCueEdit(message);
}

status_t ReducerAutomationUpdateGateway::MoveAutomationEntry(const String& path, const char* beforeKey)
{
    OSTRUM_RETURN_ON_ERROR(Flush());
    return Upstream().MoveAutomationEntry(path, beforeKey);
}

// ---------------------------------------------------------------------------------------------------------------------
// Answers

void ReducerAutomationUpdateGateway::AutomationNodesRequestAnswered(const String& tag, const MessageRef& result)
{
    String id = tag;
    // Works on a copy, which loses its prefix here, so the downstream gets back the tag it asked
    // with.
    const uintptr_t key = StripSubscriberKeyPrefix(id);
    // An answer may arrive after the downstream has changed: asked under key 7 while the present
    // downstream has key 9, it is dropped. Key 0 is refused as well. Dropping it before the base
    // class is called also keeps it from opening a batch at the target.
    if (GetTarget() && key != 0 && key == SubscriberKeyOf(GetTarget()))
        ProxyAutomationSubscriber::AutomationNodesRequestAnswered(id, result);
}

void ReducerAutomationUpdateGateway::ServerPongReceived(const String& tag)
{
    String text = tag;
    // The same check as for node answers, so a pong asked for by an earlier downstream does not
    // reach the present one.
    const uintptr_t key = StripSubscriberKeyPrefix(text);
    if (GetTarget() && key != 0 && key == SubscriberKeyOf(GetTarget()))
        ProxyAutomationSubscriber::ServerPongReceived(text);
}

} // namespace zentcommon
