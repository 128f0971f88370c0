/*
 * Turns calls on the gateway into protocol messages for one link and hands incoming replies to the
 * update methods it inherits. Plain writes collect in a table, and GenerateOutput or a request
 * that must stay behind them empties it through FlushPendingValues. Other requests are built at
 * once, and each leaves through Send. The table, its merged flags, the batch label and the record
 * of sent subscriptions are shared by these paths, so the order in which a method flushes, takes
 * the label and sends matters. Begin and end calls of request batches must pair up.
 */
#include "zentcommon/gateways/NetworkControlPointValueUpdateGateway.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"

#include <utility>

namespace zentcommon
{

// Sends nothing and asks for no callback. The gateway counts as disconnected until LinkConnected
// is called, and the transmitter is kept as a plain pointer that is not owned.
NetworkControlPointValueUpdateGateway::NetworkControlPointValueUpdateGateway(INetworkTransmitter* transmitter,
                                                                             const ControlPointGatewayRef& upstream,
                                                                             uint64_t link, uint32_t addressLimit)
    : ProxyControlPointValueUpdateGateway(upstream, kUnimplemented),
      mTransmitter(transmitter),
      mLink(link),
      mAddressLimit(addressLimit)
{
}

// Nothing is flushed here, so an owner that still wants the pending writes sent has to call
// FlushPendingValues first.
NetworkControlPointValueUpdateGateway::~NetworkControlPointValueUpdateGateway() = default;

// ---------------------------------------------------------------------------------------------------------------------
// Request batches

void NetworkControlPointValueUpdateGateway::BeginRequestBatch(const char* label)
{
    if (mTransmitter)
        mTransmitter->BeginOutgoingBatch(mLink);
    // A label left by an earlier batch still belongs to the pending writes that will leave with it.
    if (++mRequestNestCount == 1 && mPendingValues.IsEmpty())
        mBatchLabel.Clear();
    // The first label wins: a nested batch, or one opened while older writes are pending, does not
    // replace a label that is already set.
    if (label && mBatchLabel.IsEmpty())
        mBatchLabel = label;
}

// A label given here reaches only what has not been sent yet, usually the queued writes. It stays
// in mBatchLabel after the batch ends, because their flush normally comes later.
void NetworkControlPointValueUpdateGateway::EndRequestBatch(const char* label)
{
    // Tested before the decrement, so 1 means the outermost batch is closing. Labels given to
    // inner ends are ignored.
    if (label && mRequestNestCount == 1)
        mBatchLabel = label;
    if (mTransmitter)
        mTransmitter->EndOutgoingBatch(mLink);
    // The count is unsigned: decrementing it at 0 would wrap to 4294967295, and no later batch
    // would be seen as the outermost one.
    OSTRUM_ASSERT(mRequestNestCount > 0, "NestCount Decremented to below zero!");
    --mRequestNestCount;
}

// ---------------------------------------------------------------------------------------------------------------------
// Requests

status_t NetworkControlPointValueUpdateGateway::SendServerMessage(const MessageRef& message, uint32_t)
{
    // The flush reports no status, so a failed flush does not hold the message back. The message
    // itself goes out as given, without an undo key.
    FlushPendingValues();
    return Send(message);
}

// The subscriber is not used: the message carries addresses only, so the subscription belongs to
// the link as a whole.
status_t NetworkControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                     IControlPointValueSubscriber*)
{
    FlushPendingValues();
    const status_t status = SendAddressSetRequest(kSubscribeWhat, addresses);
    if (status.IsSuccess())
        mSubscriptionsSent = true;
    return status;
}

status_t NetworkControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                        IControlPointValueSubscriber*)
{
    // The flag stays set after a successful removal, since other addresses may still be subscribed
    // on this link.
    return mSubscriptionsSent ? SendAddressSetRequest(kUnsubscribeWhat, addresses) : kSuccess;
}

status_t NetworkControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber)
{
    if (subscriber)
    {
        OSTRUM_LOG(LogLevel::Error, "NetworkControlPointValueUpdateGateway:  Can not RemoveAllMixerSubscriptions() "
                                    "for a specific subscriber!\n");
        return kBadArgument;
    }
    if (!mSubscriptionsSent)
        return kSuccess;
    const status_t status = SendSetsRequest(kUnsubscribeAllWhat, nullptr, nullptr, 0);
    // Cleared only on success, so that after a failed send a repeated call tries again instead of
    // returning early.
    if (status.IsSuccess())
        mSubscriptionsSent = false;
    return status;
}

// Chooses between sending at once, flushing and then sending, and queueing. The flags are only
// read here, although they are passed by reference.
status_t NetworkControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                      const IControlPointValueSet& values,
                                                                      IControlPointValueSubscriber*, uint32_t& flags)
{
    // Needed before the queueing path, because QueueValues uses the transmitter without testing
    // it.
    if (!mTransmitter)
        return kBadObject;
    // Tested before kFlushFirstFlag, so a write with both flags (0x8800) goes out at once and
    // leaves the pending writes where they are.
    if (flags & kSendAtOnceFlag)
        return SendSetsRequest(kSetValuesWhat, &addresses, &values, flags);
    if (addresses.GetSize() == 0)
        return kSuccess;
    if (flags & kFlushFirstFlag)
    {
        FlushPendingValues();
        return SendSetsRequest(kSetValuesWhat, &addresses, &values, flags);
    }
    return QueueValues(addresses, values, flags);
}

// Pairs the nth address with the nth value and stops when either set runs out: three addresses
// with two values queue two pairs.
status_t NetworkControlPointValueUpdateGateway::QueueValues(const IControlPointAddressSet& addresses,
                                                            const IControlPointValueSet& values, uint32_t flags)
{
    AddressSetIterator addressCursor;
    ValueSetIterator valueCursor;
    OSTRUM_RETURN_ON_ERROR(addresses.GetIterator(addressCursor));
    OSTRUM_RETURN_ON_ERROR(values.GetIterator(valueCursor));
    // One callback serves the whole table, so it is requested only by the write that finds the
    // table empty. Later writes join the same flush.
    if (mPendingValues.IsEmpty())
        mTransmitter->RequestGeneratorCallback(mLink);
    for (;;)
    {
        const ControlPointAddress* address = addressCursor->GetNextAddress();
        const ControlPointValue* value = address ? valueCursor->GetNextValue() : nullptr;
        if (!value)
            break;
        // Queueing A=1, B=2 and then A=3 leaves two entries, A=3 and B=2, so the value 1 is never
        // sent.
        if (!mPendingValues.Put(*address, *value))
            return kOutOfMemory;
    }
    // The merged flags apply to the whole flush: writes queued with 0x1 and 0x4 leave together
    // with 0x5.
    mPendingFlags |= flags;
    return kSuccess;
}

// Builds its request by hand rather than through SendSetsRequest, because the optional bounds have
// to be added before it is sent.
status_t NetworkControlPointValueUpdateGateway::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                                         const IControlPointValueSet& deltas,
                                                                         const IControlPointValueSet* minimums,
                                                                         const IControlPointValueSet* maximums,
                                                                         IControlPointValueSubscriber*)
{
    FlushPendingValues();
    MessageRef request = SaveSetsToMessage(kAdjustValuesWhat, &addresses, &deltas, 0);
    if (!request)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    const std::pair<const char*, const IControlPointValueSet*> bounds[] = {{"minv", minimums}, {"maxv", maximums}};
    for (const auto& [name, bound] : bounds)
    {
        if (!bound)
            continue;
        MessageRef archive = ObtainMessage();
        // Dropping the archive on an error keeps a partly written bound out of the request.
        if (archive && bound->SaveToArchive(*archive).IsError())
            archive.Reset();
        OSTRUM_RETURN_ON_ERROR(request->AddMessage(String(name), archive));
    }
    OSTRUM_RETURN_ON_ERROR(AddUndoKey(*request, &addresses, &deltas));
    return Send(request);
}

// Does not flush, and takes no undo key, so a waiting batch label is left for the next request
// that does. The key comes back in the reply, where MessageReceived uses it to name the read being
// answered.
status_t NetworkControlPointValueUpdateGateway::RequestControlPointValues(const String& key,
                                                                          const ConstAddressSetRef& addresses,
                                                                          uint32_t& flags,
                                                                          IControlPointValueSubscriber*)
{
    MessageRef request = SaveSetsToMessage(kRequestValuesWhat, addresses.GetItemPointer(), nullptr, flags);
    if (!request)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    OSTRUM_RETURN_ON_ERROR(request->AddString(String("k"), key));
    return Send(request);
}

// No list of open reads is kept here, so an answer that arrives after the cancel is still passed
// on by MessageReceived.
status_t NetworkControlPointValueUpdateGateway::CancelControlPointValuesRequest(const String& key,
                                                                                IControlPointValueSubscriber*)
{
    MessageRef request = ObtainMessage(kCancelRequestWhat);
    if (!request)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    OSTRUM_RETURN_ON_ERROR(request->AddString(String("k"), key));
    return Send(request);
}

status_t NetworkControlPointValueUpdateGateway::SendControlPointValueSets(const ConstAddressSetRef& addresses,
                                                                          const ConstValueSetRef& values)
{
    if (!addresses || !values)
        return kBadArgument;
    MessageRef request = ObtainMessage(kValueSetsWhat);
    MessageRef addressArchive = ObtainMessage();
    MessageRef valueArchive = ObtainMessage();
    if (!request || !addressArchive || !valueArchive)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    // Both archives go under the same field name, so their order alone tells them apart: addresses
    // first, values second. They are filled after being added, which works only while the request
    // refers to these same archive objects.
    OSTRUM_RETURN_ON_ERROR(request->AddMessage(String("a"), addressArchive));
    OSTRUM_RETURN_ON_ERROR(request->AddMessage(String("a"), valueArchive));
    OSTRUM_RETURN_ON_ERROR(addresses->SaveToArchive(*addressArchive));
    OSTRUM_RETURN_ON_ERROR(values->SaveToArchive(*valueArchive));
    OSTRUM_RETURN_ON_ERROR(AddUndoKey(*request, addresses.GetItemPointer(), values.GetItemPointer()));
    return Send(request);
}

// Only the name is sent; the second argument is ignored.
status_t NetworkControlPointValueUpdateGateway::SendEvent(const String& eventName, const void*)
{
    return SendEventRequest(kSendEventWhat, &eventName);
}

status_t NetworkControlPointValueUpdateGateway::AddEventSubscription(const String& eventName,
                                                                     IControlPointValueSubscriber*)
{
    return SendEventRequest(kSubscribeEventWhat, &eventName);
}

status_t NetworkControlPointValueUpdateGateway::RemoveEventSubscription(const String& eventName,
                                                                        IControlPointValueSubscriber*)
{
    return SendEventRequest(kUnsubscribeEventWhat, &eventName);
}

status_t NetworkControlPointValueUpdateGateway::RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber)
{
    if (subscriber)
    {
        OSTRUM_LOG(LogLevel::Error, "NetworkControlPointValueUpdateGateway:  Can not RemoveAllEventSubscriptions() "
                                    "for a specific subscriber!\n");
        return kBadArgument;
    }
    return SendEventRequest(kUnsubscribeAllEventsWhat, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------------
// Building and sending

status_t NetworkControlPointValueUpdateGateway::Send(const MessageRef& message)
{
    // The one place where messages are handed to the transmitter, and where a missing transmitter
    // turns into kBadObject.
    return mTransmitter ? mTransmitter->SendMessage(message, mLink) : kBadObject;
}

status_t NetworkControlPointValueUpdateGateway::SendEventRequest(uint32_t what, const String* eventName)
{
    MessageRef request = ObtainMessage(what);
    if (!request)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    // The name is null only when unsubscribing from all events, and that request then has no "evn"
    // field.
    if (eventName)
        OSTRUM_RETURN_ON_ERROR(request->AddString(String("evn"), *eventName));
    return Send(request);
}

// With a limit of 500, a set of 500 addresses goes out whole and one of 501 is split. An empty set
// succeeds without a message.
status_t NetworkControlPointValueUpdateGateway::SendAddressSetRequest(uint32_t what,
                                                                      const IControlPointAddressSet& addresses)
{
    const uint32_t size = addresses.GetSize();
    if (size == 0)
        return kSuccess;
    if (size <= mAddressLimit)
        return SendSetsRequest(what, &addresses, nullptr, 0);

    // The set is borrowed for this call only, so the pieces may refer to it without counting; splitting only reads
    // it.
    Queue<Ref<IControlPointAddressSet>> pieces;
    OSTRUM_RETURN_ON_ERROR(SplitAddressSet(
        Ref<IControlPointAddressSet>(const_cast<IControlPointAddressSet*>(&addresses), false), pieces, mAddressLimit));
    // The first failure ends the loop, but the pieces before it have already been handed over. A
    // batch label goes with the first piece only.
    for (const Ref<IControlPointAddressSet>& piece : pieces)
        OSTRUM_RETURN_ON_ERROR(SendSetsRequest(what, piece.GetItemPointer(), nullptr, 0));
    return kSuccess;
}

// Shared by subscriptions, direct writes and flushes. A null set pointer means that the request
// has no such set.
status_t NetworkControlPointValueUpdateGateway::SendSetsRequest(uint32_t what, const IControlPointAddressSet* addresses,
                                                                const IControlPointValueSet* values, uint32_t flags)
{
    MessageRef request = SaveSetsToMessage(what, addresses, values, flags);
    if (!request)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    OSTRUM_RETURN_ON_ERROR(AddUndoKey(*request, addresses, values));
    return Send(request);
}

status_t NetworkControlPointValueUpdateGateway::AddUndoKey(Message& request, const IControlPointAddressSet* addresses,
                                                           const IControlPointValueSet* values)
{
    String label;
    // The swap empties the member, so the label is used once. If a labelled batch queues a write
    // and then adjusts values, the flush ahead of the adjustment takes the label and the
    // adjustment gets an empty one.
    label.SwapContents(mBatchLabel);
    if (!mTransmitter)
        return kSuccess;
    const String undoKey = mTransmitter->GetUndoKey(request.what, addresses, values, 0, label);
    return undoKey.IsEmpty() ? kSuccess : request.AddString(String("uk"), undoKey);
}

void NetworkControlPointValueUpdateGateway::FlushPendingValues()
{
    // Without this return, a flush with nothing pending would send an empty write and use up the
    // batch label meant for the next real request.
    if (mPendingValues.IsEmpty())
        return;
    // Taken out first, so that writes made while the request is sent wait for the next flush.
    AddressTable<ControlPointValue> pending;
    pending.SwapContents(mPendingValues);
    // Reset together with the table, so that the flags of these writes do not carry over to the
    // next flush.
    const uint32_t flags = std::exchange(mPendingFlags, 0);
    // Address set and value set are built from the same table, which keeps each address matched
    // with its own value.
    const TableAddressSet<ControlPointValue> addresses(pending);
    const TableValueSet values(pending);
    (void)SendSetsRequest(kSetValuesWhat, &addresses, &values, flags);
}

void NetworkControlPointValueUpdateGateway::GenerateOutput()
{
    // While the link is not ready, the writes stay in the table and newer values go on replacing
    // older ones.
    if (mTransmitter && mTransmitter->IsReadyForOutput(mLink))
        FlushPendingValues();
}

// ---------------------------------------------------------------------------------------------------------------------
// Replies and the link

status_t NetworkControlPointValueUpdateGateway::MessageReceived(const MessageRef& message)
{
    if (!message)
        return kBadData;
    switch (message->what)
    {
        case kValuesUpdatedWhat:
        {
            const Ref<IControlPointAddressSet> addresses = GetAddressSetFromMessage(*message, 0);
            const Ref<IControlPointValueSet> values = GetValueSetFromMessage(*message, 0);
            if (addresses && values)
                ControlPointValuesUpdated(*addresses, *values);
            return kSuccess;
        }
        case kRequestAnsweredWhat:
        {
            String key;
            // Without a key the answer cannot be matched to a read, so it is dropped, yet the
            // message still counts as handled.
            if (message->FindString(String("k"), 0, key).IsError())
                return kSuccess;
            const Ref<IControlPointAddressSet> addresses = GetAddressSetFromMessage(*message, 0);
            const Ref<IControlPointValueSet> values = GetValueSetFromMessage(*message, 0);
            if (addresses && values)
                ControlPointValuesRequestAnswered(key, addresses, values);
            return kSuccess;
        }
        case kEventWhat: EventReceived(message); return kSuccess;
        default: return kBadData;
    }
}

// Both fields are set before the notification, so code that reacts to it sees the link as
// connected. If the subscription flag were cleared afterwards, a subscription made during the call
// would be forgotten and its removal never sent.
void NetworkControlPointValueUpdateGateway::LinkConnected()
{
    mConnected = true;
    mSubscriptionsSent = false;
    UpstreamGatewayConnected();
}

// With the flag cleared, removing mixer subscriptions while the link is down succeeds without
// sending anything.
void NetworkControlPointValueUpdateGateway::LinkDisconnected()
{
    mConnected = false;
    mSubscriptionsSent = false;
    UpstreamGatewayDisconnected();
}

// 0x05030000 gives "5/3/0", while 0x05030002 has a low byte of 2 and gives "255/255/2".
String SystemKeyToString(uint32_t portWord)
{
    const uint32_t other = portWord & 0xFF;
    const uint32_t tcp = other ? 255 : portWord >> 16 & 0xFF;
    // No mask is needed, since shifting a 32-bit value right by 24 leaves only its top eight bits.
    const uint32_t udp = other ? 255 : portWord >> 24;
    return String("%1/%2/%3").Arg(udp).Arg(tcp).Arg(other);
}

} // namespace zentcommon
