#pragma once

#include "ostrum/containers/Ref.h"
#include "ostrum/text/String.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"
#include "zentcommon/gateways/IUpdateGateway.h"

#include <cstdint>

/// The control-point gateway: subscriptions to addresses, value writes, keyed one-shot reads and events, and the
/// subscriber face through which the values come back.
///
/// Sets, addresses and values passed by plain reference are borrowed for the call; sets passed as ConstRef may be
/// kept. Request operations travel upstream, update operations (ControlPointValuesUpdated and the ones after it)
/// downstream. A status is success or the failure's text; callers that do not care ignore it.
namespace zentcommon
{

class ControlPointValue;
class IControlPointValueSubscriber;

using ConstAddressSetRef = ConstRef<IControlPointAddressSet>;
using ConstValueSetRef = ConstRef<IControlPointValueSet>;

class IControlPointValueUpdateGateway : public IUpdateGateway
{
public:
    ~IControlPointValueUpdateGateway() override = default;

    /// Opens a batch of requests; batches nest, and the label of the outermost one names the batch.
    virtual void BeginRequestBatch(const char* label) = 0;
    virtual void EndRequestBatch(const char* label) = 0;

    /// Sends a prepared message upstream unchanged. `reserved` is passed as 0 and read by nobody.
    [[nodiscard]] virtual status_t SendServerMessage(const MessageRef& message, uint32_t reserved) = 0;

    /// Opens a batch of incoming updates: the callbacks it causes wait until the outermost batch ends.
    virtual void BeginUpdateBatch() = 0;
    virtual void EndUpdateBatch() = 0;

    /// Unregisters every subscriber and makes each forget this gateway.
    virtual void DetachAllSubscribers() = 0;

    /// Whether the path to the processor is up.
    virtual bool IsConnected() const = 0;

    [[nodiscard]] virtual status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                        IControlPointValueSubscriber* subscriber) = 0;
    [[nodiscard]] virtual status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                           IControlPointValueSubscriber* subscriber) = 0;

    /// Every subscription of `subscriber`, or of every subscriber for null.
    [[nodiscard]] virtual status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) = 0;

    /// Writes the n-th value to the n-th address. The callee may change `flags`; forwarding gateways pass a copy on.
    [[nodiscard]] virtual status_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                                         const IControlPointValueSet& values,
                                                         IControlPointValueSubscriber* source, uint32_t& flags) = 0;

    /// Adds each delta to the current value, keeping the result within the optional bounds of its address.
    [[nodiscard]] virtual status_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                            const IControlPointValueSet& deltas,
                                                            const IControlPointValueSet* minimums,
                                                            const IControlPointValueSet* maximums,
                                                            IControlPointValueSubscriber* source) = 0;

    /// A one-shot read, answered through ControlPointValuesRequestAnswered with the same key.
    [[nodiscard]] virtual status_t RequestControlPointValues(const String& key, const ConstAddressSetRef& addresses,
                                                             uint32_t& flags,
                                                             IControlPointValueSubscriber* subscriber) = 0;
    [[nodiscard]] virtual status_t CancelControlPointValuesRequest(const String& key,
                                                                   IControlPointValueSubscriber* subscriber) = 0;

    /// Passes an address set with its value set upstream as one request.
    [[nodiscard]] virtual status_t SendControlPointValueSets(const ConstAddressSetRef& addresses,
                                                             const ConstValueSetRef& values) = 0;

    /// `reserved` is read by no gateway.
    [[nodiscard]] virtual status_t SendEvent(const String& eventName, const void* reserved) = 0;
    [[nodiscard]] virtual status_t AddEventSubscription(const String& eventName,
                                                        IControlPointValueSubscriber* subscriber) = 0;
    [[nodiscard]] virtual status_t RemoveEventSubscription(const String& eventName,
                                                           IControlPointValueSubscriber* subscriber) = 0;
    [[nodiscard]] virtual status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber) = 0;

    /// Incoming values, the n-th for the n-th address.
    virtual void ControlPointValuesUpdated(const IControlPointAddressSet& addresses,
                                           const IControlPointValueSet& values) = 0;
    virtual void EventReceived(const MessageRef& event) = 0;

    /// True while the gateway applies a subscriber's values to locally computed control points.
    virtual bool IsApplyingLocalChanges() const = 0;

    /// The answer to a keyed read.
    virtual void ControlPointValuesRequestAnswered(const String& key, const ConstAddressSetRef& addresses,
                                                   const ConstValueSetRef& values) = 0;

    /// The current value of a locally computed control point; null when there is none.
    virtual const ControlPointValue* GetCallbackRecordValue(const ControlPointAddress& address) const = 0;

    /// Whether that control point's value is changing at `systemTime` (nanoseconds of the processor's clock).
    virtual bool IsCallbackRecordValueChanging(const ControlPointAddress& address, int64_t systemTime) const = 0;

    virtual bool IsSubscriberRegistered(const IControlPointValueSubscriber* subscriber) const = 0;

    virtual void UpstreamGatewayDisconnected() = 0;
    virtual void UpstreamGatewayConnected() = 0;

    /// Nanoseconds of the processor's clock as this gateway knows it.
    virtual int64_t GetCurrentSystemTime() const = 0;

    /// `wantsBatchEnding`: the subscriber is told ControlPointValueUpdateBatchEnding after each delivered batch.
    virtual void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchEnding) = 0;
    virtual void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) = 0;
};

using ControlPointGatewayRef = Ref<IControlPointValueUpdateGateway>;

/// A client of a control-point gateway. It holds a plain pointer to the gateway it is registered with; the owner
/// stores it (SetControlPointGateway) before registering, and a subscriber destroyed while registered unregisters
/// itself. The gateway clears the pointer when it drops the subscriber on its own. Every callback does nothing
/// unless overridden.
///
/// A subscriber's key, the text that routes answers back to it, is the address of this face (see
/// SubscriberKeys.h); with several bases, convert to IControlPointValueSubscriber* first.
class IControlPointValueSubscriber : public IUpdateGatewaySubscriber
{
public:
    IControlPointValueSubscriber() = default;

    /// Stores `gateway` and registers with it when it is not null. The gateway may call back at once, before a
    /// derived class is built, so such a class that must hear those calls registers in its own constructor instead.
    explicit IControlPointValueSubscriber(IControlPointValueUpdateGateway* gateway, bool wantsBatchEnding = false);

    IControlPointValueSubscriber(const IControlPointValueSubscriber&) = delete;
    IControlPointValueSubscriber& operator=(const IControlPointValueSubscriber&) = delete;

    /// Unregisters from the gateway it still points to.
    ~IControlPointValueSubscriber() override;

    IControlPointValueUpdateGateway* GetControlPointGateway() const { return mControlPointGateway; }

    /// Only stores the pointer; registering is the caller's next step, and a gateway clears it when it drops the
    /// subscriber.
    void SetControlPointGateway(IControlPointValueUpdateGateway* gateway) { mControlPointGateway = gateway; }

    virtual void ControlPointValueUpdated(const ControlPointAddress& /*address*/, const ControlPointValue& /*value*/) {}

    /// After the values of one update batch have all been delivered; only with wantsBatchEnding.
    virtual void ControlPointValueUpdateBatchEnding() {}

    /// The answer to this subscriber's RequestControlPointValues, with its key as it gave it.
    virtual void ControlPointValuesRequestAnswered(const String& /*key*/, const ConstAddressSetRef& /*addresses*/,
                                                   const ConstValueSetRef& /*values*/)
    {
    }

    /// The gateway's IsConnected may have changed.
    virtual void MixerGatewayConnectionStateChanged() {}

    /// Kept for the order of the interface; nothing calls it.
    virtual void ReservedControlPointCallback() {}

    /// An event this subscriber subscribed to by name.
    virtual void EventReceived(const MessageRef& /*event*/) {}

private:
    IControlPointValueUpdateGateway* mControlPointGateway = nullptr;
};

} // namespace zentcommon
