/*
 * Forms one link in a chain of gateways: requests climb through mUpstream, while values, events,
 * request answers and connection news descend through mDownstream. Subscriber pointers, keys and
 * address sets pass through as given, so this class neither merges requests nor filters updates.
 * Apart from the update nest count kept by the base class, passing traffic changes no state here;
 * the links change through the two setters and the destructor. A request or update that finds its
 * link null is dropped, not stored for a later gateway.
 */
#include "zentcommon/gateways/ProxyControlPointValueUpdateGateway.h"

namespace zentcommon
{

// The downstream is not a constructor argument, so updates are dropped until
// SetDownstreamGateway() supplies one.
ProxyControlPointValueUpdateGateway::ProxyControlPointValueUpdateGateway(const ControlPointGatewayRef& upstream,
                                                                         status_t statusWithoutUpstream)
    : mUpstream(upstream), mStatusWithoutUpstream(statusWithoutUpstream)
{
}

ProxyControlPointValueUpdateGateway::~ProxyControlPointValueUpdateGateway()
{
    // The downstream goes first: if releasing it destroys it and it sends last requests through
    // this proxy, mUpstream is still there to take them. Doing this in the body also means the
    // object is still whole at that time.
    mDownstream.Reset();
    mUpstream.Reset();
}

// Passed on without counting, so nested request batches reach the upstream nested; the update
// batches below are the ones counted here.
void ProxyControlPointValueUpdateGateway::BeginRequestBatch(const char* label)
{
    if (mUpstream)
        mUpstream->BeginRequestBatch(label);
}

void ProxyControlPointValueUpdateGateway::EndRequestBatch(const char* label)
{
    if (mUpstream)
        mUpstream->EndRequestBatch(label);
}

status_t ProxyControlPointValueUpdateGateway::SendServerMessage(const MessageRef& message, uint32_t reserved)
{
    return mUpstream ? mUpstream->SendServerMessage(message, reserved) : mStatusWithoutUpstream;
}

// The count rises even without a downstream, so that the matching EndUpdateBatch() can lower it
// whether or not a downstream is present by then.
void ProxyControlPointValueUpdateGateway::BeginUpdateBatch()
{
    (void)IncrementUpdateNestCount();
    // The local is a second reference for the length of the call: should the downstream have
    // itself replaced through SetDownstreamGateway(), mDownstream changes while the called object
    // stays alive until this block ends. Calling through mDownstream directly would lose that.
    if (const ControlPointGatewayRef downstream = mDownstream)
        downstream->BeginUpdateBatch();
}

void ProxyControlPointValueUpdateGateway::EndUpdateBatch()
{
    // At a nest count of 2 the downstream still finds 2 during this call, and the count drops to 1
    // after it. Lowering it first would make the outermost batch look closed while the downstream
    // is still finishing.
    if (const ControlPointGatewayRef downstream = mDownstream)
        downstream->EndUpdateBatch();
    (void)DecrementUpdateNestCount();
}

// Travels up like a request. The downstream is not told from here, and both links stay as they
// are.
void ProxyControlPointValueUpdateGateway::DetachAllSubscribers()
{
    if (mUpstream)
        mUpstream->DetachAllSubscribers();
}

bool ProxyControlPointValueUpdateGateway::IsConnected() const
{
    return mUpstream && mUpstream->IsConnected();
}

// The upstream receives the caller's own pointer, so removal has to name the same subscriber and
// not this proxy.
status_t ProxyControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                   IControlPointValueSubscriber* subscriber)
{
    return mUpstream ? mUpstream->AddMixerSubscription(addresses, subscriber) : mStatusWithoutUpstream;
}

status_t ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                      IControlPointValueSubscriber* subscriber)
{
    return mUpstream ? mUpstream->RemoveMixerSubscription(addresses, subscriber) : mStatusWithoutUpstream;
}

status_t ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber)
{
    return mUpstream ? mUpstream->RemoveAllMixerSubscriptions(subscriber) : mStatusWithoutUpstream;
}

status_t ProxyControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& values,
                                                                    IControlPointValueSubscriber* source,
                                                                    uint32_t& flags)
{
    if (!mUpstream)
        return mStatusWithoutUpstream;
    // The upstream may write to the word it is given. With 3 coming in and 1 left in the copy, the
    // caller still reads 3, and so cannot learn from it what the upstream did with the flags.
    uint32_t flagsCopy = flags;
    return mUpstream->SetControlPointValues(addresses, values, source, flagsCopy);
}

status_t ProxyControlPointValueUpdateGateway::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                                       const IControlPointValueSet& deltas,
                                                                       const IControlPointValueSet* minimums,
                                                                       const IControlPointValueSet* maximums,
                                                                       IControlPointValueSubscriber* source)
{
    // The limits are optional pointers and go up untouched, null included; what a missing limit
    // means is left to the upstream.
    return mUpstream ? mUpstream->AdjustControlPointValues(addresses, deltas, minimums, maximums, source)
                     : mStatusWithoutUpstream;
}

status_t ProxyControlPointValueUpdateGateway::RequestControlPointValues(const String& key,
                                                                        const ConstAddressSetRef& addresses,
                                                                        uint32_t& flags,
                                                                        IControlPointValueSubscriber* subscriber)
{
    if (!mUpstream)
        return mStatusWithoutUpstream;
    // Copied for the same reason as in SetControlPointValues(). The key is not changed on the way,
    // so a cancel has to repeat it exactly, together with the same subscriber.
    uint32_t flagsCopy = flags;
    return mUpstream->RequestControlPointValues(key, addresses, flagsCopy, subscriber);
}

status_t ProxyControlPointValueUpdateGateway::CancelControlPointValuesRequest(const String& key,
                                                                              IControlPointValueSubscriber* subscriber)
{
    return mUpstream ? mUpstream->CancelControlPointValuesRequest(key, subscriber) : mStatusWithoutUpstream;
}

status_t ProxyControlPointValueUpdateGateway::SendControlPointValueSets(const ConstAddressSetRef& addresses,
                                                                        const ConstValueSetRef& values)
{
    return mUpstream ? mUpstream->SendControlPointValueSets(addresses, values) : mStatusWithoutUpstream;
}

// Sending does not call EventReceived() on this object; the event reaches the downstream if the
// upstream delivers it back down.
status_t ProxyControlPointValueUpdateGateway::SendEvent(const String& eventName, const void* reserved)
{
    return mUpstream ? mUpstream->SendEvent(eventName, reserved) : mStatusWithoutUpstream;
}

status_t ProxyControlPointValueUpdateGateway::AddEventSubscription(const String& eventName,
                                                                   IControlPointValueSubscriber* subscriber)
{
    return mUpstream ? mUpstream->AddEventSubscription(eventName, subscriber) : mStatusWithoutUpstream;
}

status_t ProxyControlPointValueUpdateGateway::RemoveEventSubscription(const String& eventName,
                                                                      IControlPointValueSubscriber* subscriber)
{
    return mUpstream ? mUpstream->RemoveEventSubscription(eventName, subscriber) : mStatusWithoutUpstream;
}

status_t ProxyControlPointValueUpdateGateway::RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber)
{
    return mUpstream ? mUpstream->RemoveAllEventSubscriptions(subscriber) : mStatusWithoutUpstream;
}

// Values that arrive without a downstream are not kept, so a downstream attached later does not
// receive them from here.
void ProxyControlPointValueUpdateGateway::ControlPointValuesUpdated(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& values)
{
    if (const ControlPointGatewayRef downstream = mDownstream)
        downstream->ControlPointValuesUpdated(addresses, values);
}

void ProxyControlPointValueUpdateGateway::EventReceived(const MessageRef& event)
{
    if (const ControlPointGatewayRef downstream = mDownstream)
        downstream->EventReceived(event);
}

// A question about the current state goes up even when it is asked during an update that is on its
// way down.
bool ProxyControlPointValueUpdateGateway::IsApplyingLocalChanges() const
{
    return mUpstream && mUpstream->IsApplyingLocalChanges();
}

// Nothing here checks that the key belongs to a request that passed through this proxy; the answer
// goes down as it came.
void ProxyControlPointValueUpdateGateway::ControlPointValuesRequestAnswered(const String& key,
                                                                            const ConstAddressSetRef& addresses,
                                                                            const ConstValueSetRef& values)
{
    if (const ControlPointGatewayRef downstream = mDownstream)
        downstream->ControlPointValuesRequestAnswered(key, addresses, values);
}

const ControlPointValue*
ProxyControlPointValueUpdateGateway::GetCallbackRecordValue(const ControlPointAddress& address) const
{
    // The pointer is the upstream's own answer, not a copy, so its lifetime is the upstream's
    // affair. Null may also be that answer, and does not prove that the upstream is absent.
    return mUpstream ? mUpstream->GetCallbackRecordValue(address) : nullptr;
}

bool ProxyControlPointValueUpdateGateway::IsCallbackRecordValueChanging(const ControlPointAddress& address,
                                                                        int64_t systemTime) const
{
    return mUpstream && mUpstream->IsCallbackRecordValueChanging(address, systemTime);
}

bool ProxyControlPointValueUpdateGateway::IsSubscriberRegistered(const IControlPointValueSubscriber* subscriber) const
{
    return mUpstream && mUpstream->IsSubscriberRegistered(subscriber);
}

// Passes on the news and keeps mUpstream: requests still go there, and IsConnected() still asks
// it.
void ProxyControlPointValueUpdateGateway::UpstreamGatewayDisconnected()
{
    if (const ControlPointGatewayRef downstream = mDownstream)
        downstream->UpstreamGatewayDisconnected();
}

void ProxyControlPointValueUpdateGateway::UpstreamGatewayConnected()
{
    if (const ControlPointGatewayRef downstream = mDownstream)
        downstream->UpstreamGatewayConnected();
}

int64_t ProxyControlPointValueUpdateGateway::GetCurrentSystemTime() const
{
    return mUpstream ? mUpstream->GetCurrentSystemTime() : 0;
}

// Without an upstream the registration is lost, together with `wantsBatchEnding`, and has to be
// repeated once there is one.
void ProxyControlPointValueUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber,
                                                             bool wantsBatchEnding)
{
    if (mUpstream)
        mUpstream->RegisterSubscriber(subscriber, wantsBatchEnding);
}

void ProxyControlPointValueUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber)
{
    if (mUpstream)
        mUpstream->UnregisterSubscriber(subscriber);
}

// Swaps the link and nothing more: subscriptions and registrations made through the previous
// upstream are neither removed there nor repeated at the new one.
void ProxyControlPointValueUpdateGateway::SetUpstreamGateway(const ControlPointGatewayRef& upstream)
{
    mUpstream = upstream;
}

// A new downstream is not told of update batches that are already open, so it is best attached
// while none is.
void ProxyControlPointValueUpdateGateway::SetDownstreamGateway(const ControlPointGatewayRef& downstream)
{
    mDownstream = downstream;
}

} // namespace zentcommon
