/*
 * Lets many local subscribers share one upstream automation gateway, to which they appear as a
 * single subscriber, OwnFace(). A subscriber registers first, then subscribes; SubscribeUpstream
 * folds the subscribers and filters of a path into one upstream subscription, and the
 * per-subscriber matchers decide on the way back who hears of an update. Requests, pings and
 * messages go up marked with the asker's key, and the answers are routed by it. Updates open a
 * batch for a subscriber on first delivery, and AutomationUpdateBatchEnding closes the open ones.
 * Subscriber callbacks may call back into this object, so the tables are looked up again after
 * them.
 */
#include "zentcommon/gateways/BasicAutomationUpdateGateway.h"

#include "ostrum/base/Assert.h"
#include "ostrum/containers/DefaultValue.h"
#include "ostrum/matching/MultiQueryFilters.h"
#include "zentcommon/gateways/SubscriberKeys.h"
#include "zentcommon/util/PointerLetters.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

namespace zentcommon
{

namespace
{

// Built at the first call, so its use does not depend on the order in which static objects are
// initialised.
const String& TagField()
{
    static const String name("tag");
    return name;
}

/// The path as a subscriber's matcher holds it: without one leading '/'.
String WithoutLeadingSlash(const String& path)
{
    // Just one slash goes: "/a/b" gives "a/b", while "//a" gives "/a". The path table keeps the
    // path as the caller wrote it, so "/a" and "a" are two entries there but one pattern in the
    // matcher.
    if (!path.View().starts_with('/'))
        return path;
    String stripped;
    (void)stripped.SetFromString(path, 1);
    return stripped;
}

// The subscriber's address written as letters. ServerMessageReceived turns such text back into a
// number and looks it up with FindSubscriberByKey.
String KeyText(const IAutomationSubscriber* subscriber)
{
    return PointerToLetters(subscriber);
}

/// The element of `queue` with this subscriber and the same filter object, or -1.
int32_t IndexOfElement(const Queue<BasicAutomationUpdateGateway::SubscriberAndQueryFilter>& queue,
                       const IAutomationSubscriber* subscriber, const ConstQueryFilterRef& filter)
{
    for (uint32_t i = 0; i < queue.GetNumItems(); ++i)
    {
        // Filters are compared by object, not by content: two separately made filters with equal
        // settings are different here, while two null filters are the same.
        if (queue[i].subscriber == subscriber && queue[i].filter.GetItemPointer() == filter.GetItemPointer())
            return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace

// A null accessPolicy is accepted; IsAccessAllowed then grants everything.
BasicAutomationUpdateGateway::BasicAutomationUpdateGateway(IAccessPolicyProvider* accessPolicy,
                                                           IAutomationUpdateGateway* upstream)
    : ProxyAutomationUpdateGateway(upstream, kUnimplemented), mAccessPolicy(accessPolicy)
{
}

// Ends the upstream subscriptions before the tables are emptied, while the proxy base still
// exists. The subscribers are not told, unlike in DetachEverything.
BasicAutomationUpdateGateway::~BasicAutomationUpdateGateway()
{
    (void)RemoveAllAutomationSubscriptions(nullptr);
    mNamePatterns.Clear();
    mSourceSet.Clear();
    mPaths.Clear();
    mPendingRequests.Clear();
    mBatchSet.Clear();
    mSubscribers.Clear();
}

bool BasicAutomationUpdateGateway::IsAccessAllowed(uint32_t what, const void* subject, uint32_t flags) const
{
    return mAccessPolicy ? mAccessPolicy->IsAccessAllowed(what, subject, flags) : true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Lookups

IAutomationSubscriber* BasicAutomationUpdateGateway::FindSubscriberByKey(uintptr_t key) const
{
    // Keys come back from the server as text, possibly after their subscriber has unregistered, so
    // a key is looked up and not used as a pointer. An unknown key gives null and the callers drop
    // what came with it.
    if (key == 0)
        return nullptr;
    // The number only serves as a table key; the stored pointer is the one handed out.
    const SubscriberTable::Entry* entry = mSubscribers.FindEntry(reinterpret_cast<IAutomationSubscriber*>(key));
    return entry ? entry->GetKey() : nullptr;
}

// Null means either that the subscriber is not registered or that it is registered without
// subscriptions; use IsSubscriberRegistered to tell them apart. The result is uncounted and goes
// stale when a callback drops the subscriber's last pattern, so fetch it again after calling out.
BasicAutomationUpdateGateway::BasicSubscriberInfo*
BasicAutomationUpdateGateway::FindInfo(const IAutomationSubscriber* subscriber) const
{
    const Ref<BasicSubscriberInfo>* info = mSubscribers.GetValue(const_cast<IAutomationSubscriber*>(subscriber));
    return info ? info->GetItemPointer() : nullptr;
}

const BasicAutomationUpdateGateway::BasicSubscriberInfo*
BasicAutomationUpdateGateway::GetSubscriberInfo(const IAutomationSubscriber* subscriber) const
{
    return FindInfo(subscriber);
}

// ---------------------------------------------------------------------------------------------------------------------
// Registration

void BasicAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber)
{
    // The entry starts with an empty Ref; AddAutomationSubscription makes the info with the first
    // subscription. Registering twice changes nothing and keeps the info already there.
    if (subscriber && !mSubscribers.ContainsKey(subscriber))
        (void)mSubscribers.Put(subscriber, Ref<BasicSubscriberInfo>());
}

bool BasicAutomationUpdateGateway::IsSubscriberRegistered(const IAutomationSubscriber* subscriber) const
{
    return mSubscribers.ContainsKey(const_cast<IAutomationSubscriber*>(subscriber));
}

void BasicAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber)
{
    // The subscriptions must go while the subscriber is still in the table, because
    // RemoveAllAutomationSubscriptions does nothing for an unregistered one.
    if (!IsSubscriberRegistered(subscriber))
        return;
    (void)RemoveAllAutomationSubscriptions(subscriber);
    (void)mBatchSet.Remove(subscriber);
    (void)mSubscribers.Remove(subscriber);
    (void)mPendingRequests.Remove(subscriber);
    // The joined list upstream can only change if this subscriber had a pattern of its own.
    if (mNamePatterns.Remove(subscriber).IsSuccess())
        (void)SendNamePatterns();
}

void BasicAutomationUpdateGateway::DetachAllSubscribers()
{
    DetachEverything();
}

// The same call that DetachEverything makes on the subscribers here, so a detach from above is
// passed on down to them.
void BasicAutomationUpdateGateway::DetachFromGateway()
{
    DetachEverything();
}

void BasicAutomationUpdateGateway::DetachEverything()
{
    for (SubscriberTable::Iterator it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        // A subscriber may unregister itself or another one while it detaches, so the key is
        // checked against the table before it is called.
        if (mSubscribers.ContainsKey(it.GetKey()))
            it.GetKey()->DetachFromGateway();
    }
    mSubscribers.Clear();
    mNamePatterns.Clear();
    mBatchSet.Clear();
    mPaths.Clear();
    mPendingRequests.Clear();
    // The target is read and cleared before the goodbye, so that a detach coming back from
    // UnregisterSubscriber finds no target and does not unregister a second time.
    if (IAutomationUpdateGateway* upstream = GetTarget())
    {
        SetAutomationGateway(nullptr);
        upstream->UnregisterSubscriber(OwnFace());
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Subscriptions

status_t BasicAutomationUpdateGateway::AddAutomationSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                                 IAutomationSubscriber* subscriber, bool quiet)
{
    if (!subscriber || !IsSubscriberRegistered(subscriber))
        return kBadArgument;
    // No info means that this is the first subscription, or the first since the last one was
    // dropped.
    if (!FindInfo(subscriber))
    {
        Ref<BasicSubscriberInfo> info(new (std::nothrow) BasicSubscriberInfo);
        if (!info || !mSubscribers.Put(subscriber, std::move(info)))
            return kOutOfMemory;
        if (mConnected)
        {
            // A subscriber hears of the connection with its first subscription, before anything goes upstream; it
            // may leave or change its subscriptions meanwhile.
            subscriber->AutomationGatewayConnectionStateChanged();
            // It unregistered during the callback, so nothing may be recorded for it and it must
            // not be called again.
            if (!IsSubscriberRegistered(subscriber))
                return kBadArgument;
            // A callback that subscribes and unsubscribes again leaves the Ref empty, since the
            // info goes with the last pattern. AttachSubscription uses the info without checking
            // it, so there must be one by now.
            if (!FindInfo(subscriber))
            {
                Ref<BasicSubscriberInfo> again(new (std::nothrow) BasicSubscriberInfo);
                if (!again || !mSubscribers.Put(subscriber, std::move(again)))
                    return kOutOfMemory;
            }
        }
    }
    const status_t result = AttachSubscription(path, filter, subscriber, quiet);
    // Without this a failed first subscription would leave an info with no patterns, and the next
    // attempt would no longer count as the first and would skip the connection callback.
    if (result.IsError())
        DropInfoWithoutPatterns(subscriber);
    return result;
}

status_t BasicAutomationUpdateGateway::AttachSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                          IAutomationSubscriber* subscriber, bool quiet)
{
    Queue<SubscriberAndQueryFilter>* queue = mPaths.FindOrInsert(path);
    if (!queue)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    // The element goes in before anything is sent, because SubscribeUpstream builds the combined
    // filter from this queue.
    if (!queue->Append(SubscriberAndQueryFilter{subscriber, filter, quiet}))
    {
        // The queue can only be empty here if FindOrInsert has just made it; an entry without
        // elements must not stay in the table.
        if (queue->IsEmpty())
            (void)mPaths.Remove(path);
        return kOutOfMemory;
    }

    BasicSubscriberInfo* info = FindInfo(subscriber);
    const String pattern = WithoutLeadingSlash(path);
    const PathPatternEntry* earlier = info->GetPatterns().GetValue(pattern);
    const bool hadPattern = earlier != nullptr;
    // Copied by value because AddPathPattern replaces the filter of an existing pattern. If a
    // subscriber holds "a" with filter F1 and adding F2 fails upstream, the undo below puts F1
    // back.
    const ConstQueryFilterRef earlierFilter = hadPattern ? earlier->filter : ConstQueryFilterRef();

    status_t result = info->AddPathPattern(pattern, filter);
    const bool patternAdded = result.IsSuccess();
    // While disconnected the subscription is only recorded;
    // AutomationGatewayConnectionStateChanged sends the recorded paths once the connection is
    // there.
    if (result.IsSuccess() && mConnected)
        result = SubscribeUpstream(path, subscriber, quiet);
    if (result.IsSuccess())
        return kSuccess;

    // Undo: the matcher as it was, then the element appended above.
    if (patternAdded)
    {
        if (hadPattern)
            (void)info->AddPathPattern(pattern, earlierFilter);
        else
            (void)info->RemovePathPattern(pattern);
    }
    // Looked up again because the call upstream may have changed the table. The last element is
    // removed only if it is still the one appended above, so that an element added meanwhile
    // survives.
    if (Queue<SubscriberAndQueryFilter>* current = mPaths.GetValue(path))
    {
        if (current->HasItems() && current->Last().subscriber == subscriber &&
            current->Last().filter.GetItemPointer() == filter.GetItemPointer())
            (void)current->RemoveLast();
        if (current->IsEmpty())
            (void)mPaths.Remove(path);
    }
    return result;
}

// Resets the Ref but keeps the table entry, so the subscriber stays registered. Its known paths go
// with the info, and path updates skip it until it subscribes again.
void BasicAutomationUpdateGateway::DropInfoWithoutPatterns(IAutomationSubscriber* subscriber)
{
    Ref<BasicSubscriberInfo>* info = mSubscribers.GetValue(subscriber);
    if (info && *info && (*info)->GetPatterns().IsEmpty())
        info->Reset();
}

// Sends the present state of one path upstream as a single subscription, replacing what was asked
// for before. The filters of its elements are joined by OR, and one element without a filter makes
// the whole unfiltered. A null newSubscriber names the subscribers of all elements as sources, as
// needed after a reconnect; otherwise only the given one is named.
status_t BasicAutomationUpdateGateway::SubscribeUpstream(const String& path, IAutomationSubscriber* newSubscriber,
                                                         bool quiet)
{
    const Queue<SubscriberAndQueryFilter>* queue = mPaths.GetValue(path);
    // Removal takes the element out first and then comes here, so an empty queue means that nobody
    // wants the path any more.
    if (!queue || queue->IsEmpty())
        return ProxyAutomationUpdateGateway::RemoveAutomationSubscription(path, ConstQueryFilterRef(), OwnFace());

    String sources = newSubscriber ? KeyText(newSubscriber) : String();
    ConstQueryFilterRef combined;
    Ref<OrQueryFilter> either;
    bool unfiltered = false;
    for (uint32_t i = queue->GetNumItems(); i-- > 0;)
    {
        const SubscriberAndQueryFilter& element = (*queue)[i];
        if (!newSubscriber)
            sources = sources.AppendWithSeparator(KeyText(element.subscriber), ",");
        if (unfiltered)
            continue;
        // No filter accepts everything, so it outweighs the others. With elements F1, none, F2 the
        // loop takes F2, drops it at the unfiltered one and skips F1, and the path goes up without
        // a filter.
        if (!element.filter)
        {
            unfiltered = true;
            combined.Reset();
            continue;
        }
        // A single filter goes up as it is; the OR is only built when a second one turns up.
        if (!combined)
        {
            combined = element.filter;
            continue;
        }
        // Filters A, B, C are met from the back: C is taken alone, B turns it into OR(C, B), and A
        // is added to give OR(C, B, A). `combined` then refers to the same object as `either`, so
        // later children reach it too.
        if (!either)
        {
            Ref<OrQueryFilter> made(new (std::nothrow) OrQueryFilter);
            if (!made || !made->children.Append(combined))
            {
                OSTRUM_WARN_OUT_OF_MEMORY();
                continue;
            }
            either = std::move(made);
            combined = ConstQueryFilterRef(either.GetItemPointer());
        }
        if (!either->children.Append(element.filter))
            OSTRUM_WARN_OUT_OF_MEMORY();
    }

    // The source call carries no path, so it has to come directly before the subscription it
    // belongs to.
    if (IAutomationUpdateGateway* upstream = GetTarget())
        upstream->SetSubscriptionSource(sources);
    return ProxyAutomationUpdateGateway::AddAutomationSubscription(path, combined, OwnFace(), quiet);
}

status_t BasicAutomationUpdateGateway::RemoveAutomationSubscription(const String& path,
                                                                    const ConstQueryFilterRef& filter,
                                                                    IAutomationSubscriber* subscriber)
{
    // An unknown path counts as success, since there is nothing to remove. A known path without an
    // element of this subscriber and this very filter object gives kDataNotFound.
    Queue<SubscriberAndQueryFilter>* queue = mPaths.GetValue(path);
    if (!queue)
        return kSuccess;
    const int32_t index = IndexOfElement(*queue, subscriber, filter);
    if (index < 0 || queue->RemoveItemAt(static_cast<uint32_t>(index)).IsError())
        return kDataNotFound;

    // With others left this sends the path again with the leaver's key as the source list; without, it ends the
    // upstream subscription. Both go upstream whatever the connection state.
    (void)SubscribeUpstream(path, subscriber, false);
    // The emptied queue had to stay until here, as SubscribeUpstream reads it. It is looked up
    // again because the call upstream may have changed the table.
    if (const Queue<SubscriberAndQueryFilter>* current = mPaths.GetValue(path); current && current->IsEmpty())
        (void)mPaths.Remove(path);

    if (BasicSubscriberInfo* info = FindInfo(subscriber))
    {
        (void)info->RemovePathPattern(WithoutLeadingSlash(path));
        DropInfoWithoutPatterns(subscriber);
    }
    return kSuccess;
}

status_t BasicAutomationUpdateGateway::RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber)
{
    // Null stands for everybody: the infos, paths and open batches go, while registrations, name
    // patterns and pending requests stay.
    if (!subscriber)
    {
        if (mConnected)
            (void)ProxyAutomationUpdateGateway::RemoveAllAutomationSubscriptions(OwnFace());
        for (SubscriberTable::Iterator it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
            it.GetValue().Reset();
        mBatchSet.Clear();
        mPaths.Clear();
        return kSuccess;
    }
    if (!IsSubscriberRegistered(subscriber))
        return kSuccess;

    status_t result = kSuccess;
    // Brackets the separate removals below. Nothing between here and EndRequestBatch may return
    // early, or the batch would stay open; errors are therefore kept in `result`, the latest one
    // winning.
    BeginRequestBatch(nullptr);
    // The counted reference keeps the info alive while the removals below reset the one in the
    // table.
    if (const Ref<BasicSubscriberInfo> info(FindInfo(subscriber)); info)
    {
        // The patterns are copied first because each removal takes entries out of the table that
        // would otherwise be iterated.
        Queue<std::pair<String, ConstQueryFilterRef>> patterns;
        for (auto it = info->GetPatterns().GetIterator(); it.HasData(); it.Advance())
        {
            if (!patterns.Append({it.GetKey(), it.GetValue().filter}))
                result = kOutOfMemory;
        }
        for (uint32_t i = patterns.GetNumItems(); i-- > 0;)
        {
            if (const status_t removed =
                    RemoveAutomationSubscription(patterns[i].first, patterns[i].second, subscriber);
                removed.IsError())
                result = removed;
        }
    }
    // The matcher holds one pattern per text, so of two subscriptions to one path (or one made with a leading '/')
    // elements may be left in the path table.
    if (const status_t leftover = RemoveLeftoverElements(subscriber); leftover.IsError())
        result = leftover;
    EndRequestBatch(nullptr);
    return result;
}

// Picks up what the matcher could not name. A subscriber that took "a" with F1 and then with F2
// has only F2 in its matcher; the pass over the patterns removes F2, and this one finds F1 in the
// path table.
status_t BasicAutomationUpdateGateway::RemoveLeftoverElements(IAutomationSubscriber* subscriber)
{
    status_t result = kSuccess;
    for (auto it = mPaths.GetIterator(); it.HasData(); it.Advance())
    {
        const String path = it.GetKey();
        // The queue is fetched anew each round, since a removal changes it and drops the path from
        // the table with its last element.
        while (const Queue<SubscriberAndQueryFilter>* queue = mPaths.GetValue(path))
        {
            // Holds the filter by reference count, as the element it comes from is destroyed by
            // the removal.
            ConstQueryFilterRef filter;
            bool found = false;
            for (const SubscriberAndQueryFilter& element : *queue)
            {
                if (element.subscriber == subscriber)
                {
                    filter = element.filter;
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
            // A failed removal leaves the element in place, so going on with this path would find
            // the same one for ever.
            if (const status_t removed = RemoveAutomationSubscription(path, filter, subscriber); removed.IsError())
            {
                result = removed;
                break;
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// Requests that carry the asker's key

status_t BasicAutomationUpdateGateway::RequestAutomationNodes(const Queue<String>& paths,
                                                              const Queue<ConstQueryFilterRef>& filters,
                                                              const String& tag, int32_t maxDepth,
                                                              IAutomationSubscriber* subscriber)
{
    if (!subscriber)
        return kBadArgument;
    if (!mConnected)
        return kBadObject;
    Queue<String>* pending = mPendingRequests.FindOrInsert(subscriber);
    if (!pending)
        return kOutOfMemory;
    // Recorded before the request goes out, so that an answer arriving during the call finds its
    // tag; AutomationNodesRequestAnswered ignores tags that are not pending.
    if (!pending->Append(tag))
    {
        if (pending->IsEmpty())
            (void)mPendingRequests.Remove(subscriber);
        return kOutOfMemory;
    }
    // The key in front of the tag is what leads the answer back to the asker, and keeps equal tags
    // of two subscribers apart.
    const status_t result = ProxyAutomationUpdateGateway::RequestAutomationNodes(
        paths, filters, PrefixWithSubscriberKey(SubscriberKeyOf(subscriber), tag), maxDepth, OwnFace());
    if (result.IsError())
    {
        if (Queue<String>* current = mPendingRequests.GetValue(subscriber))
        {
            (void)current->RemoveLast();
            if (current->IsEmpty())
                (void)mPendingRequests.Remove(subscriber);
        }
    }
    return result;
}

status_t BasicAutomationUpdateGateway::CancelAutomationRequest(const String& tag, IAutomationSubscriber* subscriber)
{
    if (!subscriber)
        return kBadArgument;
    if (!mConnected)
        return kBadObject;
    // Only a tag that this subscriber still has pending can be cancelled. It leaves the list
    // before the cancel goes up, so each cancel uses up one pending entry even if the call
    // upstream fails.
    Queue<String>* pending = mPendingRequests.GetValue(subscriber);
    const int32_t index = pending ? pending->IndexOf(tag) : -1;
    if (index < 0)
        return kDataNotFound;
    (void)pending->RemoveItemAt(static_cast<uint32_t>(index));
    return ProxyAutomationUpdateGateway::CancelAutomationRequest(
        PrefixWithSubscriberKey(SubscriberKeyOf(subscriber), tag), OwnFace());
}

status_t BasicAutomationUpdateGateway::PingServer(const String& tag, bool cueForm, IAutomationSubscriber* subscriber)
{
    if (!mConnected)
        return kBadObject;
    // Unlike node requests, pings are not recorded; the prefix alone leads the pong back.
    return ProxyAutomationUpdateGateway::PingServer(PrefixWithSubscriberKey(SubscriberKeyOf(subscriber), tag), cueForm,
                                                    OwnFace());
}

status_t BasicAutomationUpdateGateway::SendServerMessage(const MessageRef& message, IAutomationSubscriber* subscriber)
{
    if (!mConnected)
        return kBadObject;
    if (!message)
        return kBadArgument;
    if (subscriber)
    {
        // Added to the caller's own message, after any "tag" values already in it.
        // ServerMessageReceived takes the last value off again, so earlier ones reach the
        // subscriber unchanged.
        OSTRUM_RETURN_ON_ERROR(message->AddString(TagField(), KeyText(subscriber)));
    }
    return ProxyAutomationUpdateGateway::SendServerMessage(message, OwnFace());
}

status_t BasicAutomationUpdateGateway::SetAutomationEntry(const String& path, const MessageRef& entry,
                                                          IAutomationSubscriber* source, uint32_t& flags,
                                                          const char* insertKey, const char* copyOnWriteKey)
{
    // With this flag set the other subscribers hear of the entry here, before it goes upstream,
    // and the source is left out.
    if (flags & kSuppressReplyFlag)
    {
        // Held by value: a subscriber may drop the caller's path or entry while it hears of them.
        const String localPath = path;
        const MessageRef localEntry = entry;
        DeliverEntry(localPath, localEntry, source);
        // The source is not called, but its known paths must still follow the change:
        // DeliverEntryTo reports a removal only for a path in that set. The info is fetched after
        // the delivery because the callbacks may have dropped it.
        if (BasicSubscriberInfo* info = FindInfo(source))
        {
            if (localEntry)
                (void)info->knownPaths.AddKey(localPath);
            else
                (void)info->knownPaths.Remove(localPath);
        }
    }
    return ProxyAutomationUpdateGateway::SetAutomationEntry(path, entry, source, flags, insertKey, copyOnWriteKey);
}

status_t BasicAutomationUpdateGateway::SetNamedMessagePattern(const String& pattern, IAutomationSubscriber* subscriber)
{
    if (!IsSubscriberRegistered(subscriber))
        return kBadArgument;
    const Ref<StringMatcher>* current = mNamePatterns.GetValue(subscriber);
    // Having no matcher counts as the empty pattern, so clearing a pattern that was never set
    // sends nothing.
    const String& currentText = current && *current ? (*current)->GetPattern() : GetDefaultValue<String>();
    if (currentText == pattern)
        return kSuccess;
    if (pattern.IsEmpty())
        (void)mNamePatterns.Remove(subscriber);
    else
    {
        Ref<StringMatcher> matcher(new (std::nothrow) StringMatcher);
        if (!matcher)
            return kOutOfMemory;
        // A pattern that does not compile is kept and matches nothing; the server still hears it.
        (void)matcher->SetPattern(pattern, true);
        if (!mNamePatterns.Put(subscriber, std::move(matcher)))
            return kOutOfMemory;
    }
    return SendNamePatterns();
}

status_t BasicAutomationUpdateGateway::SendNamePatterns()
{
    // Not an error: the patterns stay in the table and are sent when the connection comes up.
    if (!mConnected)
        return kSuccess;
    String joined;
    bool everything = false;
    Hashtable<String, Void> seen;
    for (auto it = mNamePatterns.GetIterator(); it.HasData(); it.Advance())
    {
        const String& text = it.GetValue()->GetPattern();
        // One "*" covers the rest, so it is sent alone whatever was joined so far.
        if (text == "*")
        {
            everything = true;
            break;
        }
        // Each text goes up once: "a*", "b" and "a*" from three subscribers become "a*,b".
        if (text.IsEmpty() || seen.ContainsKey(text))
            continue;
        (void)seen.AddKey(text);
        // A backslash at the end would escape the comma that follows and merge two patterns into
        // one.
        joined = joined.AppendWithSeparator(text.WithoutSuffix('\\'), ",");
    }
    return ProxyAutomationUpdateGateway::SetNamedMessagePattern(everything ? String("*") : joined, OwnFace());
}

// ---------------------------------------------------------------------------------------------------------------------
// Delivery of updates from upstream

template <typename Visit>
void BasicAutomationUpdateGateway::ForEachCandidate(Visit&& visit)
{
    // While the source set has keys, only those subscribers are visited. If none of them is
    // registered any more nobody is, because the early return keeps the full table out of it.
    if (mSourceSet.HasItems())
    {
        for (auto it = mSourceSet.GetIterator(); it.HasData(); it.Advance())
        {
            if (IAutomationSubscriber* subscriber = FindSubscriberByKey(it.GetKey()))
                visit(subscriber);
        }
        return;
    }
    for (SubscriberTable::Iterator it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        // An earlier visit may have unregistered this one, so the key is checked before it is
        // used.
        if (IsSubscriberRegistered(it.GetKey()))
            visit(it.GetKey());
    }
}

// Tells the subscriber once per batch that updates are coming. False means that it must not be
// given the update, either because memory ran out or because it has no subscriptions left.
bool BasicAutomationUpdateGateway::OpenBatch(IAutomationSubscriber* subscriber)
{
    if (!mBatchSet.ContainsKey(subscriber))
    {
        // Marked before the callback, so that an update delivered from within it does not announce
        // the batch a second time.
        if (mBatchSet.AddKey(subscriber).IsError())
            return false;
        subscriber->AutomationUpdateBatchBeginning();
    }
    // Asked after the callback, in which the subscriber may have unsubscribed or unregistered.
    return FindInfo(subscriber) != nullptr;
}

void BasicAutomationUpdateGateway::DeliverEntry(const String& path, const MessageRef& entry,
                                                const IAutomationSubscriber* excluded)
{
    ForEachCandidate(
        [&](IAutomationSubscriber* subscriber)
        {
            if (subscriber != excluded)
                DeliverEntryTo(subscriber, path, entry);
        });
}

// Turns an entry into an update, a removal or nothing, depending on whether it matches now and
// whether the subscriber knew the path. With a filter for values above 5, the values 7, 3 and 2
// give an update, then a removal (an empty reference), then nothing.
void BasicAutomationUpdateGateway::DeliverEntryTo(IAutomationSubscriber* subscriber, const String& path,
                                                  const MessageRef& entry)
{
    BasicSubscriberInfo* info = FindInfo(subscriber);
    if (!info)
        return;
    if (entry && info->MatchesPath(path.GetCharacters(), entry.GetItemPointer()))
    {
        // `info` may be stale after this call, hence the fresh lookup below; a true result
        // guarantees that there is one.
        if (!OpenBatch(subscriber))
            return;
        (void)FindInfo(subscriber)->knownPaths.AddKey(path);
        subscriber->AutomationEntryUpdated(path, entry);
        return;
    }
    // Failing to remove the path means that the subscriber was not shown it, so it has nothing to
    // forget.
    if (info->knownPaths.Remove(path).IsError())
        return;
    if (OpenBatch(subscriber))
        subscriber->AutomationEntryUpdated(path, MessageRef());
}

void BasicAutomationUpdateGateway::AutomationEntryUpdated(const String& path, const MessageRef& entry)
{
    const String localPath = path;
    const MessageRef localEntry = entry;
    DeliverEntry(localPath, localEntry, nullptr);
}

void BasicAutomationUpdateGateway::DeliverIndexChange(IndexChange change, const String& path, uint32_t position,
                                                      const String& key)
{
    const String localPath = path;
    const String localKey = key;
    ForEachCandidate(
        [&](IAutomationSubscriber* subscriber)
        {
            const BasicSubscriberInfo* info = FindInfo(subscriber);
            // An index change carries no entry, so the patterns are asked with the path alone, and
            // the known paths are left as they are.
            if (!info || !info->MatchesPath(localPath.GetCharacters()) || !OpenBatch(subscriber))
                return;
            switch (change)
            {
                case IndexChange::kCleared: subscriber->AutomationIndexCleared(localPath); break;
                case IndexChange::kInserted:
                    subscriber->AutomationIndexEntryInserted(localPath, position, localKey);
                    break;
                case IndexChange::kRemoved:
                    subscriber->AutomationIndexEntryRemoved(localPath, position, localKey);
                    break;
            }
        });
}

void BasicAutomationUpdateGateway::AutomationIndexCleared(const String& path)
{
    DeliverIndexChange(IndexChange::kCleared, path, 0, String());
}

void BasicAutomationUpdateGateway::AutomationIndexEntryInserted(const String& path, uint32_t position,
                                                                const String& key)
{
    DeliverIndexChange(IndexChange::kInserted, path, position, key);
}

void BasicAutomationUpdateGateway::AutomationIndexEntryRemoved(const String& path, uint32_t position, const String& key)
{
    DeliverIndexChange(IndexChange::kRemoved, path, position, key);
}

void BasicAutomationUpdateGateway::AutomationUpdateBatchEnding()
{
    // Starts again from the first key each time, because a callback may unregister subscribers and
    // so take them out of this set. The key is removed before the call, so an update arriving
    // meanwhile opens a new batch.
    while (const auto* first = mBatchSet.GetFirstEntry())
    {
        IAutomationSubscriber* subscriber = first->GetKey();
        (void)mBatchSet.RemoveFirst();
        subscriber->AutomationUpdateBatchEnding();
    }
    // The narrowing by "sub_src" lasts for one batch; the next updates go to everybody again.
    mSourceSet.Clear();
}

// ---------------------------------------------------------------------------------------------------------------------
// Answers for one subscriber

status_t BasicAutomationUpdateGateway::ServerMessageReceived(const MessageRef& message)
{
    if (!message)
        return kBadData;
    const String* sources = nullptr;
    // A message with "sub_src" is meant for this gateway and not for a subscriber: it names those
    // that the following updates are for.
    if (message->FindString(String("sub_src"), 0, sources).IsSuccess())
    {
        mSourceSet.Clear();
        const std::string_view text = sources->View();
        size_t start = 0;
        // Splits at the commas and skips empty pieces. In "AB,,CD" the commas are at 2 and 3, so
        // "AB" is taken, the empty piece skipped and "CD" read up to the end at 6; start becomes 7
        // and the loop ends. std::min turns "no comma found" into the text's length.
        while (start <= text.size())
        {
            const size_t comma = std::min(text.find(',', start), text.size());
            if (comma > start)
            {
                const uintptr_t key =
                    LettersToPointer(String(text.data() + start, static_cast<uint32_t>(comma - start)));
                if (key != 0)
                    (void)mSourceSet.AddKey(key);
            }
            start = comma + 1;
        }
        return kSuccess;
    }
    const uint32_t numTags = message->GetNumValuesInName(TagField(), kStringTypeCode);
    if (numTags == 0)
        return kBadData;
    // Copied out before the value is removed from the message, which would end the life of a mere
    // reference to it.
    String tag;
    (void)message->FindString(TagField(), numTags - 1, tag);
    (void)message->RemoveData(TagField(), numTags - 1);
    // If the sender has unregistered meanwhile, the message is dropped with kBadData.
    IAutomationSubscriber* subscriber = FindSubscriberByKey(LettersToPointer(tag));
    return subscriber ? subscriber->ServerMessageReceived(message) : kBadData;
}

void BasicAutomationUpdateGateway::AutomationNodesRequestAnswered(const String& tag, const MessageRef& result)
{
    String id = tag;
    // Takes the prefix off `id` as well, leaving the tag as the subscriber gave it, which is the
    // form held in its pending list.
    IAutomationSubscriber* subscriber = FindSubscriberByKey(StripSubscriberKeyPrefix(id));
    Queue<String>* pending = subscriber ? mPendingRequests.GetValue(subscriber) : nullptr;
    const int32_t index = pending ? pending->IndexOf(id) : -1;
    // The request was cancelled, was cleared with the connection, or belongs to a subscriber that
    // is gone.
    if (index < 0)
        return;
    (void)pending->RemoveItemAt(static_cast<uint32_t>(index));
    // The tag is off the list by now, so the subscriber may ask again with the same one from
    // within this call.
    subscriber->AutomationNodesRequestAnswered(id, result);
    // Looked up again, since the callback may have unregistered the subscriber, which removes its
    // list, or added a new request to it.
    if (const Queue<String>* current = mPendingRequests.GetValue(subscriber); current && current->IsEmpty())
        (void)mPendingRequests.Remove(subscriber);
}

void BasicAutomationUpdateGateway::ServerPongReceived(const String& tag)
{
    String text = tag;
    if (IAutomationSubscriber* subscriber = FindSubscriberByKey(StripSubscriberKeyPrefix(text)))
        subscriber->ServerPongReceived(text);
}

void BasicAutomationUpdateGateway::NamedMessageReceived(const MessageRef& message)
{
    const MessageRef localMessage = message;
    String name;
    // Without "mlname" the name stays empty and is still put to the matchers.
    if (localMessage)
        (void)localMessage->FindString(String("mlname"), 0, name);
    for (auto it = mNamePatterns.GetIterator(); it.HasData(); it.Advance())
    {
        IAutomationSubscriber* subscriber = it.GetKey();
        // Counted, because the callbacks below may replace or remove the subscriber's pattern.
        const Ref<StringMatcher> matcher = it.GetValue();
        if (!mNamePatterns.ContainsKey(subscriber) || !matcher || !matcher->Match(name.GetCharacters()))
            continue;
        // OpenBatch would not do here: it refuses a subscriber without path subscriptions, and a
        // name pattern needs none.
        if (!mBatchSet.ContainsKey(subscriber))
        {
            if (mBatchSet.AddKey(subscriber).IsError())
                continue;
            subscriber->AutomationUpdateBatchBeginning();
        }
        if (IsSubscriberRegistered(subscriber))
            subscriber->NamedMessageReceived(localMessage);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// The connection

void BasicAutomationUpdateGateway::AutomationGatewayConnectionStateChanged()
{
    const IAutomationUpdateGateway* upstream = GetTarget();
    const bool connected = upstream && upstream->IsConnected();
    // Repeated notices of the same state would otherwise send all subscriptions again.
    if (connected == mConnected)
        return;
    // Set before anything else, because SendNamePatterns and subscriptions made from the callbacks
    // below depend on it.
    mConnected = connected;

    BeginRequestBatch(nullptr);
    if (connected)
    {
        for (auto it = mPaths.GetIterator(); it.HasData(); it.Advance())
        {
            // The path is sent quietly only if each of its elements asked for that; one that did
            // not is enough to make it a normal subscription.
            bool quiet = true;
            for (const SubscriberAndQueryFilter& element : it.GetValue())
                quiet = quiet && element.quiet;
            (void)SubscribeUpstream(it.GetKey(), nullptr, quiet);
        }
    }
    else
    {
        (void)ProxyAutomationUpdateGateway::RemoveAllAutomationSubscriptions(OwnFace());
        // Answers to these requests will not be passed on any more; the subscribers learn of the
        // loss from the callback below. The path table and the infos stay, so that a reconnect can
        // send the subscriptions again.
        mPendingRequests.Clear();
    }
    for (SubscriberTable::Iterator it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        // Registered subscribers without subscriptions are told as well. One callback may
        // unregister another subscriber, hence the check.
        if (IsSubscriberRegistered(it.GetKey()))
            it.GetKey()->AutomationGatewayConnectionStateChanged();
    }
    (void)SendNamePatterns();
    EndRequestBatch(nullptr);
}

} // namespace zentcommon
