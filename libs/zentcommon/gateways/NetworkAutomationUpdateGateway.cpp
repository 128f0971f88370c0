/*
 * Turns gateway calls into protocol messages for the transmitter, and incoming replies into
 * callbacks on the one registered subscriber. A request method builds its message and hands it to
 * SendServerMessage, which merges it into the open request batch or transmits it at once;
 * EndRequestBatch later sends what was merged. Replies enter through MessageReceived, whose
 * handlers call BeginDelivery to open the subscriber's batch at the first delivery;
 * EndMessageBatch closes it. Titled batches add a second round trip, in which the pong of a
 * confirmation ping takes the oldest title off mUndoTitles.
 */
#include "zentcommon/gateways/NetworkAutomationUpdateGateway.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Log.h"
#include "ostrum/matching/PathMatcher.h"
#include "ostrum/matching/StringMatcher.h"
#include "ostrum/message/BatchMessage.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/gateways/SubscriberKeys.h"

#include <cstring>
#include <utility>

namespace zentcommon
{

namespace
{

// SetAutomationEntry, RemoveAutomationEntries and MoveAutomationEntry pick between a raw and a
// project code by mRawDialect. kCueEditWhat goes out in the project dialect only; the remaining
// request codes serve both dialects.
constexpr uint32_t kSubscribeWhat = FourCC("!Pc1");
constexpr uint32_t kUnsubscribeWhat = FourCC("!Pc3");
constexpr uint32_t kRawWriteWhat = FourCC("!Pc4");
constexpr uint32_t kGetEntriesWhat = FourCC("!Pc5");
constexpr uint32_t kRawRemoveWhat = FourCC("!Pc6");
constexpr uint32_t kRawInsertWhat = FourCC("!Pc8");
constexpr uint32_t kPingWhat = FourCC("!Pc9");
constexpr uint32_t kRawMoveWhat = FourCC("!Pc?");
constexpr uint32_t kRequestNodesWhat = FourCC("!PcC");
constexpr uint32_t kCancelRequestWhat = FourCC("!PcD");
constexpr uint32_t kWriteWhat = FourCC("CueB");
constexpr uint32_t kInsertWhat = FourCC("CueC");
constexpr uint32_t kMoveWhat = FourCC("CueD");
constexpr uint32_t kCueEditWhat = FourCC("CueE");
constexpr uint32_t kRemoveWhat = FourCC("CueH");
constexpr uint32_t kCueItemWhat = FourCC("CueI");
constexpr uint32_t kCuePingWhat = FourCC("CueN");
constexpr uint32_t kNamedPatternWhat = FourCC("Cue}");

constexpr uint32_t kEntriesReplyWhat = FourCC("!Pr2");
constexpr uint32_t kIndexReplyWhat = FourCC("!Pr4");
constexpr uint32_t kPongWhat = FourCC("!Pr5");
constexpr uint32_t kNodesReplyWhat = FourCC("!Pr7");
constexpr uint32_t kCuePongWhat = 0x43726583;
constexpr uint32_t kNamedMessageWhat = 0x43726587;

constexpr const char* kKeysField = "!SnKy";
constexpr const char* kFilterField = "!SnFl";
constexpr const char* kRemovedField = "!SnRd";
constexpr const char* kProjectPrefix = "csproj/";
constexpr const char* kProjectSegment = "csproj";
constexpr const char* kSubscribePrefix = "SUBSCRIBE:";

String Field(const char* name)
{
    return String(name);
}

// A request's Message; without one the failure is warned of as this gateway's, and the caller answers "Out of Memory".
MessageRef NewMessage(uint32_t what)
{
    MessageRef message = ObtainMessage(what);
    if (!message)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return message;
}

// The filter's archive, or null when there is no filter. `failed` tells a filter that would not archive.
MessageRef ArchiveFilter(const ConstQueryFilterRef& filter, bool& failed)
{
    failed = false;
    if (!filter)
        return MessageRef();
    MessageRef archive = ObtainMessage();
    if (!archive || filter->SaveToArchive(*archive).IsError())
    {
        failed = true;
        return MessageRef();
    }
    return archive;
}

} // namespace

NetworkAutomationUpdateGateway::NetworkAutomationUpdateGateway(bool rawDialect, bool confirmTitledBatches,
                                                               INetworkTransmitter* transmitter, uint64_t link)
    : mRawDialect(rawDialect), mTransmitter(transmitter), mLink(link)
{
    // A null mConfirmationPing switches title tracking off: EndRequestBatch then still sends
    // titled batches but queues no title. The same state results when the ping cannot be built, so
    // a failure here costs only the tracking.
    if (!confirmTitledBatches)
        return;
    mConfirmationPing = ObtainMessage(kPingWhat);
    if (mConfirmationPing && mConfirmationPing->AddBool(Field("_natbt"), true).IsError())
        mConfirmationPing.Reset();
}

NetworkAutomationUpdateGateway::~NetworkAutomationUpdateGateway() = default;

// ---------------------------------------------------------------------------------------------------------------------
// Paths

String NetworkAutomationUpdateGateway::ToServerPath(const String& path) const
{
    return mRawDialect ? path : path.WithPrepended(kProjectPrefix);
}

// Assigns `path` only when it answers true. In the project dialect "/host/system/csproj/cues/1"
// has five segments, passes the count and yields "cues/1"; "/host/system/csproj" has three and is
// refused, since nothing lies below the project.
bool NetworkAutomationUpdateGateway::FromServerPath(const char* serverPath, String& path) const
{
    if (mRawDialect)
    {
        path = serverPath;
        return true;
    }
    if (CountPathSegments(serverPath) <= 3)
        return false;
    const char* project = GetPathSegment(3, serverPath);
    if (!project || std::strncmp(project, kProjectSegment, std::strlen(kProjectSegment)) != 0)
        return false;
    const char* slash = std::strchr(project, '/');
    if (!slash)
        return false;
    path = slash + 1;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Request batches and sending

void NetworkAutomationUpdateGateway::BeginRequestBatch(const char* title)
{
    if (mRequestNestCount++ == 0)
        mBatchTitle = title;
}

// Sends the collected requests when the outermost batch closes. A non-null title given then
// replaces the one from BeginRequestBatch: opening with "A" and closing with "B" sends "B",
// closing with null sends "A". Titles of inner batches are ignored, and a batch in which nothing
// was requested sends nothing, not even the ping.
void NetworkAutomationUpdateGateway::EndRequestBatch(const char* title)
{
    if (mRequestNestCount == 0)
        return;
    if (--mRequestNestCount > 0 || !mBatchMessage)
        return;
    if (title)
        mBatchTitle = title;
    // Message and title leave the members before anything is sent, so the next batch starts empty
    // even when sending fails.
    MessageRef batch = std::move(mBatchMessage);
    String batchTitle;
    batchTitle.SwapContents(mBatchTitle);
    if (!batchTitle.IsEmpty())
    {
        // The title is meant for a batch message, so a lone request that is not one yet gets a
        // wrapper first. Should that fail, the title goes onto the message as it is.
        if (batch->what != kBatchMessageWhat)
        {
            MessageRef wrapper = ObtainMessage(kBatchMessageWhat);
            if (wrapper && wrapper->AddMessage(Field(kBatchMessagesField), batch).IsSuccess())
                batch = std::move(wrapper);
        }
        (void)batch->AddString(Field("undotitle"), batchTitle);
    }
    if (Transmit(batch).IsError() || !mConfirmationPing || batchTitle.IsEmpty())
        return;
    // The title is queued only once batch and ping have both gone out, as each queued title waits
    // for one pong.
    if (Transmit(mConfirmationPing).IsError() || !mUndoTitles.Append(batchTitle))
        return;
    // The transmitter hears of the oldest title only: with "A" waiting, adding "B" makes two items
    // and changes nothing for it.
    if (mUndoTitles.GetNumItems() == 1 && mTransmitter)
        mTransmitter->PendingUndoTitleChanged(batchTitle);
}

status_t NetworkAutomationUpdateGateway::SendServerMessage(const MessageRef& message, IAutomationSubscriber*)
{
    // While a batch is open the status tells only whether the message was merged; the sending
    // comes later, in EndRequestBatch, which returns no status.
    if (mRequestNestCount > 0)
        return AssembleBatchMessage(mBatchMessage, message);
    return Transmit(message);
}

status_t NetworkAutomationUpdateGateway::Transmit(const MessageRef& message)
{
    return mTransmitter ? mTransmitter->SendMessage(message, mLink) : kBadObject;
}

// ---------------------------------------------------------------------------------------------------------------------
// Subscribers

void NetworkAutomationUpdateGateway::DetachAllSubscribers()
{
    if (IAutomationSubscriber* subscriber = std::exchange(mSubscriber, nullptr))
        subscriber->DetachFromGateway();
}

void NetworkAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber)
{
    mSubscriber = subscriber;
}

void NetworkAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber)
{
    // A subscriber that has since been replaced must not remove its successor. Clearing
    // mBatchBegun lets the next subscriber get a batch beginning of its own; the one leaving hears
    // no batch ending.
    if (subscriber != mSubscriber)
        return;
    mSubscriber = nullptr;
    mBatchBegun = false;
}

// ---------------------------------------------------------------------------------------------------------------------
// Requests

status_t NetworkAutomationUpdateGateway::SendSubscriptionSource(const String& source)
{
    MessageRef message = NewMessage(kPingWhat);
    if (!message)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(message->AddString(Field("sub_src"), source));
    return SendServerMessage(message, nullptr);
}

status_t NetworkAutomationUpdateGateway::AddAutomationSubscription(const String& path,
                                                                   const ConstQueryFilterRef& filter,
                                                                   IAutomationSubscriber* subscriber, bool quiet)
{
    if (!IsRegistered(subscriber))
        return kBadObject;
    // The filter is archived before anything is sent, so one that cannot be archived stops the
    // request before the source goes out.
    bool filterFailed = false;
    const MessageRef filterArchive = ArchiveFilter(filter, filterFailed);
    if (filterFailed)
        return kBadData;

    // The source is announced by one message before the subscription and reset by an empty one
    // after it, so that it covers this request alone. An empty source skips both.
    const String source = GetSubscriptionSource();
    if (!source.IsEmpty())
        OSTRUM_RETURN_ON_ERROR(SendSubscriptionSource(source));

    status_t result = kSuccess;
    // Unlike the other requests' Messages, this one is not warned of as this gateway's when it cannot be had.
    MessageRef request = ObtainMessage(kSubscribeWhat);
    if (!request)
        result = kOutOfMemory;
    else
    {
        const String name = ToServerPath(path).WithPrepended(kSubscribePrefix);
        result = filterArchive ? request->AddMessage(name, filterArchive) : request->AddBool(name, true);
        if (result.IsSuccess() && quiet)
            result = request->AddBool(Field("!SnQs"), true);
        if (result.IsSuccess())
            result = SendServerMessage(request, nullptr);
    }

    // Sent even when the subscription failed, so that a source already announced does not linger
    // for later subscriptions. A failed reset replaces the earlier result.
    if (!source.IsEmpty())
    {
        if (const status_t reset = SendSubscriptionSource(String()); reset.IsError())
            result = reset;
    }
    return result;
}

status_t NetworkAutomationUpdateGateway::RemoveAutomationSubscription(const String& path, const ConstQueryFilterRef&,
                                                                      IAutomationSubscriber* subscriber)
{
    if (!IsRegistered(subscriber))
        return kBadArgument;
    MessageRef request = NewMessage(kUnsubscribeWhat);
    if (!request)
        return kOutOfMemory;
    // The key is matched as a pattern, so the path is escaped first; otherwise a "*" in it could
    // remove other subscriptions too. The prefix must be the one AddAutomationSubscription puts
    // before its field name.
    const String key = ToServerPath(EscapePatternCharacters(path)).WithPrepended(kSubscribePrefix);
    OSTRUM_RETURN_ON_ERROR(request->AddString(Field(kKeysField), key));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber)
{
    if (!IsRegistered(subscriber))
        return kBadArgument;
    MessageRef request = NewMessage(kUnsubscribeWhat);
    if (!request)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(
        request->AddString(Field(kKeysField), ToServerPath(String("*")).WithPrepended(kSubscribePrefix)));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::GetAutomationEntries(const String& path, const ConstQueryFilterRef& filter)
{
    bool filterFailed = false;
    const MessageRef filterArchive = ArchiveFilter(filter, filterFailed);
    if (filterFailed)
        return kBadData;
    MessageRef request = NewMessage(kGetEntriesWhat);
    if (!request)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(request->AddString(Field(kKeysField), ToServerPath(path)));
    if (filterArchive)
        OSTRUM_RETURN_ON_ERROR(request->AddMessage(Field(kFilterField), filterArchive));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::RequestAutomationNodes(const Queue<String>& paths,
                                                                const Queue<ConstQueryFilterRef>& filters,
                                                                const String& tag, int32_t maxDepth,
                                                                IAutomationSubscriber* subscriber)
{
    if (!IsRegistered(subscriber))
        return kBadArgument;
    MessageRef request = NewMessage(kRequestNodesWhat);
    if (!request)
        return kOutOfMemory;
    for (uint32_t i = 0; i < paths.GetNumItems(); ++i)
    {
        OSTRUM_RETURN_ON_ERROR(request->AddString(Field(kKeysField), ToServerPath(paths[i])));
        if (i >= filters.GetNumItems())
            continue;
        // Paths and filters are paired by position, so a null filter is sent as an empty archive
        // to hold its place. With three paths and the filters null and F, three keys go out beside
        // two archives, the empty one and F's; the third path has no filter.
        MessageRef archive = NewMessage(0);
        if (!archive)
            return kOutOfMemory;
        if (filters[i])
            OSTRUM_RETURN_ON_ERROR(filters[i]->SaveToArchive(*archive));
        OSTRUM_RETURN_ON_ERROR(request->AddMessage(Field(kFilterField), archive));
    }
    if (maxDepth != -1)
        OSTRUM_RETURN_ON_ERROR(request->AddInt32(Field("!MDep"), maxDepth));
    // The key in front of the tag lets HandleNodes check whose request is being answered.
    // CancelAutomationRequest must build the same id to name this request.
    OSTRUM_RETURN_ON_ERROR(
        request->AddString(Field("!TRid"), PrefixWithSubscriberKey(SubscriberKeyOf(subscriber), tag)));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::CancelAutomationRequest(const String& tag, IAutomationSubscriber* subscriber)
{
    if (!IsRegistered(subscriber))
        return kBadArgument;
    MessageRef request = NewMessage(kCancelRequestWhat);
    if (!request)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(
        request->AddString(Field("!TRid"), PrefixWithSubscriberKey(SubscriberKeyOf(subscriber), tag)));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::SendCueItem(const String& fieldName, const MessageRef& message)
{
    MessageRef request = NewMessage(kCueItemWhat);
    if (!request)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(request->AddMessage(fieldName, message));
    return SendServerMessage(request, nullptr);
}

// Sends one of three requests. A null entry removes the path. An entry with kInsertIntoIndexFlag
// and a path ending in "/" is inserted into that index: "cues/" goes out as the key "cues", with
// the entry under insertKey or "append". Anything else, also a trailing slash without the flag, is
// a plain write with the path as field name. The flags are only read here.
status_t NetworkAutomationUpdateGateway::SetAutomationEntry(const String& path, const MessageRef& entry,
                                                            IAutomationSubscriber*, uint32_t& flags,
                                                            const char* insertKey, const char* copyOnWriteKey)
{
    MessageRef request = NewMessage(0);
    if (!request)
        return kOutOfMemory;
    const char* suppressField = "suppressreply";
    if (!entry)
    {
        request->what = mRawDialect ? kRawRemoveWhat : kRemoveWhat;
        OSTRUM_RETURN_ON_ERROR(request->AddString(Field(kKeysField), path));
        if (mRawDialect)
            suppressField = "!SnQ3";
    }
    else if ((flags & kInsertIntoIndexFlag) && path.EndsWith('/'))
    {
        request->what = mRawDialect ? kRawInsertWhat : kInsertWhat;
        String index;
        // The test for the trailing slash guarantees at least one character, so the length less
        // one cannot wrap.
        OSTRUM_RETURN_ON_ERROR(index.SetFromString(path, 0, path.Length() - 1));
        OSTRUM_RETURN_ON_ERROR(request->AddString(Field(kKeysField), index));
        OSTRUM_RETURN_ON_ERROR(request->AddMessage(Field(insertKey ? insertKey : "append"), entry));
        if (mRawDialect)
            suppressField = "!SnQ2";
    }
    else
    {
        request->what = mRawDialect ? kRawWriteWhat : kWriteWhat;
        OSTRUM_RETURN_ON_ERROR(request->AddMessage(path, entry));
        if (mRawDialect)
            suppressField = "!SnQ2";
    }
    if (flags & kSuppressReplyFlag)
        OSTRUM_RETURN_ON_ERROR(request->AddBool(Field(suppressField), true));
    if (copyOnWriteKey)
        OSTRUM_RETURN_ON_ERROR(request->AddString(Field("cowkey"), ToServerPath(String(copyOnWriteKey))));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::RemoveAutomationEntries(const String& path, const ConstQueryFilterRef& filter)
{
    bool filterFailed = false;
    const MessageRef filterArchive = ArchiveFilter(filter, filterFailed);
    if (filterFailed)
        return kBadArgument;
    // The same request as a null entry makes in SetAutomationEntry, but with an optional filter
    // and no way to suppress the reply.
    MessageRef request = NewMessage(mRawDialect ? kRawRemoveWhat : kRemoveWhat);
    if (!request)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(request->AddString(Field(kKeysField), path));
    if (filterArchive)
        OSTRUM_RETURN_ON_ERROR(request->AddMessage(Field(kFilterField), filterArchive));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::SendCueEdit(const MessageRef& message)
{
    if (mRawDialect)
        return kUnimplemented;
    MessageRef request = NewMessage(kCueEditWhat);
    if (!request)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(request->AddMessage(Field(kKeysField), message));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::MoveAutomationEntry(const String& path, const char* beforeKey)
{
    MessageRef request = NewMessage(mRawDialect ? kRawMoveWhat : kMoveWhat);
    if (!request)
        return kOutOfMemory;
    // The path is the field's name and the key to move before is its value; a null key sends
    // "append".
    OSTRUM_RETURN_ON_ERROR(request->AddString(ToServerPath(path), String(beforeKey ? beforeKey : "append")));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::PingServer(const String& tag, bool cueForm, IAutomationSubscriber* subscriber)
{
    if (!IsRegistered(subscriber))
        return kBadArgument;
    MessageRef request = NewMessage(cueForm ? kCuePingWhat : kPingWhat);
    if (!request)
        return kOutOfMemory;
    // HandlePong strips this key again, so the subscriber gets back the tag it passed in.
    OSTRUM_RETURN_ON_ERROR(request->AddString(Field("tag"), PrefixWithSubscriberKey(SubscriberKeyOf(subscriber), tag)));
    return SendServerMessage(request, nullptr);
}

status_t NetworkAutomationUpdateGateway::SetNamedMessagePattern(const String& pattern, IAutomationSubscriber*)
{
    MessageRef request = NewMessage(kNamedPatternWhat);
    if (!request)
        return kOutOfMemory;
    if (!pattern.IsEmpty())
        OSTRUM_RETURN_ON_ERROR(request->AddString(Field(kKeysField), pattern));
    return SendServerMessage(request, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------------
// Replies

IAutomationSubscriber* NetworkAutomationUpdateGateway::BeginDelivery()
{
    // Opens the batch lazily, at the first delivery, so a subscriber with nothing to hear gets
    // neither beginning nor ending. The flag is set before the call, so a delivery started from
    // within the callback does not announce the batch twice.
    if (mSubscriber && !mBatchBegun)
    {
        mBatchBegun = true;
        mSubscriber->AutomationUpdateBatchBeginning();
    }
    // The subscriber may have left while its batch began.
    return mSubscriber;
}

// Strips the key from `taggedText` in place, also when the answer is false, so a caller must not
// count on the text as received afterwards. A key of 0 is refused before the comparison.
bool NetworkAutomationUpdateGateway::IsFromRegisteredSubscriber(String& taggedText) const
{
    const uintptr_t key = StripSubscriberKeyPrefix(taggedText);
    return mSubscriber && key != 0 && key == SubscriberKeyOf(mSubscriber);
}

status_t NetworkAutomationUpdateGateway::MessageReceived(const MessageRef& message)
{
    if (!message)
        return kBadArgument;
    // The handlers below start with a subscriber because of this test; HandlePong relies on it
    // when it calls mSubscriber directly.
    if (!mSubscriber)
        return kBadObject;
    switch (message->what)
    {
        case kEntriesReplyWhat: return HandleEntryUpdates(*message);
        case kIndexReplyWhat: return HandleIndexUpdates(*message);
        case kPongWhat:
        case kCuePongWhat: return HandlePong(message);
        case kNodesReplyWhat: return HandleNodes(*message);
        case kNamedMessageWhat:
            if (IAutomationSubscriber* subscriber = BeginDelivery())
                subscriber->NamedMessageReceived(message);
            return kSuccess;
        default:
        {
            if (!message->HasName(Field("tag"), kStringTypeCode))
                return kBadData;
            IAutomationSubscriber* subscriber = BeginDelivery();
            return subscriber ? subscriber->ServerMessageReceived(message) : kSuccess;
        }
    }
}

status_t NetworkAutomationUpdateGateway::HandleEntryUpdates(const Message& reply)
{
    const String removedField = Field(kRemovedField);
    const uint32_t numFields = reply.GetNumNames();
    // Counts fields, not the messages in them, and does so before paths are tested: a reply with
    // four fields, one of them "!SnRd", adds three.
    mReceivedEntryCount += numFields - (reply.HasName(removedField) ? 1 : 0);

    String path;
    const char* removed = nullptr;
    // Removals go first, so an entry that one reply both removes and sets ends up set. A null
    // MessageRef tells the subscriber of a removal.
    for (uint32_t i = 0; reply.FindString(removedField, i, removed).IsSuccess(); ++i)
    {
        if (!FromServerPath(removed, path))
            continue;
        // Asked again for each callback because the previous one may have unregistered the
        // subscriber; a pointer kept from an earlier round could dangle.
        IAutomationSubscriber* subscriber = BeginDelivery();
        if (!subscriber)
            return kSuccess;
        subscriber->AutomationEntryUpdated(path, MessageRef());
    }
    for (MessageFieldIterator field(reply, kMessageTypeCode); field.HasData(); field.Advance())
    {
        if (!FromServerPath(field.GetFieldName().GetCharacters(), path))
            continue;
        MessageRef entry;
        for (uint32_t i = 0; reply.FindMessage(field.GetFieldName(), i, entry).IsSuccess(); ++i)
        {
            IAutomationSubscriber* subscriber = BeginDelivery();
            if (!subscriber)
                return kSuccess;
            subscriber->AutomationEntryUpdated(path, entry);
        }
    }
    return kSuccess;
}

status_t NetworkAutomationUpdateGateway::HandleIndexUpdates(const Message& reply)
{
    String path;
    for (MessageFieldIterator field(reply, kStringTypeCode); field.HasData(); field.Advance())
    {
        if (!FromServerPath(field.GetFieldName().GetCharacters(), path))
            continue;
        const String* change = nullptr;
        for (uint32_t i = 0; reply.FindString(field.GetFieldName(), i, change).IsSuccess(); ++i)
        {
            IAutomationSubscriber* subscriber = BeginDelivery();
            if (!subscriber)
                return kSuccess;
            // A change is a letter with its details: "c" clears the index, "i3:a" inserts the key
            // "a" at position 3, and "r3:a" removes it from there. Empty texts and other letters
            // are skipped.
            const std::string_view text = change->View();
            if (text.empty())
                continue;
            const char kind = text[0];
            if (kind == 'c')
            {
                subscriber->AutomationIndexCleared(path);
                continue;
            }
            if (kind != 'i' && kind != 'r')
                continue;
            const auto position = static_cast<uint32_t>(ParseInt32(text.substr(1)));
            // The key is what follows the first colon, so "i2:a:b" gives "a:b"; without a colon it
            // is empty.
            const size_t colon = text.find(':');
            const String key = colon == std::string_view::npos ? String() : String(text.data() + colon + 1);
            if (kind == 'i')
                subscriber->AutomationIndexEntryInserted(path, position, key);
            else
                subscriber->AutomationIndexEntryRemoved(path, position, key);
        }
    }
    return kSuccess;
}

status_t NetworkAutomationUpdateGateway::HandlePong(const MessageRef& reply)
{
    // Three kinds of pong are told apart in this order: the echo of a subscription source, passed
    // on whole without opening a batch; a pong whose tag holds the subscriber's key; and the
    // confirmation of a titled batch. Others are dropped.
    if (reply->HasName(Field("sub_src"), kStringTypeCode))
        return mSubscriber->ServerMessageReceived(reply);
    String tag;
    if (reply->FindString(Field("tag"), 0, tag).IsSuccess() && IsFromRegisteredSubscriber(tag))
    {
        if (IAutomationSubscriber* subscriber = BeginDelivery())
            subscriber->ServerPongReceived(tag);
        return kSuccess;
    }
    if (reply->HasName(Field("_natbt")) && mUndoTitles.HasItems())
        ConfirmOldestTitle();
    return kSuccess;
}

// The confirmation ping holds no title, so pongs are matched by order: with "A" and "B" waiting,
// the first takes off "A" and reports "B", the second takes off "B" and reports an empty title.
void NetworkAutomationUpdateGateway::ConfirmOldestTitle()
{
    (void)mUndoTitles.RemoveFirst();
    if (mTransmitter)
        mTransmitter->PendingUndoTitleChanged(mUndoTitles.FirstOrDefault());
}

status_t NetworkAutomationUpdateGateway::HandleNodes(const Message& reply)
{
    String tag;
    if (reply.FindString(Field("!TRid"), 0, tag).IsError() || !IsFromRegisteredSubscriber(tag))
        return kSuccess;
    MessageRef result = ObtainMessage();
    if (!result)
        return kSuccess;
    String path;
    // Copies each field under its delivered path and leaves out fields that FromServerPath
    // refuses. If none remain, the subscriber still gets its answer, an empty Message.
    for (MessageFieldIterator field(reply, kMessageTypeCode); field.HasData(); field.Advance())
    {
        if (FromServerPath(field.GetFieldName().GetCharacters(), path))
            (void)reply.CopyName(field.GetFieldName(), *result, path);
    }
    if (IAutomationSubscriber* subscriber = BeginDelivery())
        subscriber->AutomationNodesRequestAnswered(tag, result);
    return kSuccess;
}

// ---------------------------------------------------------------------------------------------------------------------
// The link

void NetworkAutomationUpdateGateway::EndMessageBatch()
{
    // The flag falls before the call, so the batch counts as closed inside it. The entry count is
    // cleared only afterwards, so the subscriber can still read it in AutomationUpdateBatchEnding.
    if (mSubscriber && mBatchBegun)
    {
        mBatchBegun = false;
        mSubscriber->AutomationUpdateBatchEnding();
    }
    mReceivedEntryCount = 0;
}

void NetworkAutomationUpdateGateway::LinkConnected()
{
    // Set before the callback, so a subscriber that asks IsConnected there gets the new state.
    mConnected = true;
    if (mSubscriber)
        mSubscriber->AutomationGatewayConnectionStateChanged();
}

void NetworkAutomationUpdateGateway::LinkDisconnected()
{
    // The waiting titles are given up with the link. The transmitter is sent an empty title only
    // if one was waiting.
    if (mUndoTitles.HasItems())
    {
        mUndoTitles.Clear();
        if (mTransmitter)
            mTransmitter->PendingUndoTitleChanged(String());
    }
    mConnected = false;
    if (mSubscriber)
        mSubscriber->AutomationGatewayConnectionStateChanged();
}

} // namespace zentcommon
