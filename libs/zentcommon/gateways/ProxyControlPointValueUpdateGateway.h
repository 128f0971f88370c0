#pragma once

#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

/// A control-point gateway that passes every request to an upstream gateway and every update to a downstream one,
/// the building block that the basic and network gateways derive from. Without an upstream, requests answer the
/// status given at construction and queries answer false, null or 0; without a downstream, updates go nowhere.
///
/// Both targets are held by counted references, so each lives at least as long as the proxy refers to it; a
/// downstream is also held while it takes an update, so that it may leave the proxy meanwhile. The
/// caller's flags word is never changed: the upstream gets a copy. Dispatch thread only.
namespace zentcommon
{

class ProxyControlPointValueUpdateGateway : public IControlPointValueUpdateGateway
{
public:
    ProxyControlPointValueUpdateGateway(const ControlPointGatewayRef& upstream, status_t statusWithoutUpstream);
    ~ProxyControlPointValueUpdateGateway() override;

    void BeginRequestBatch(const char* label) override;
    void EndRequestBatch(const char* label) override;
    [[nodiscard]] status_t SendServerMessage(const MessageRef& message, uint32_t reserved) override;

    /// Counts the batch, then tells the downstream.
    void BeginUpdateBatch() override;

    /// Tells the downstream first, so that it still sees this batch open while it ends its own.
    void EndUpdateBatch() override;

    void DetachAllSubscribers() override;
    bool IsConnected() const override;
    [[nodiscard]] status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                   IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& values,
                                                 IControlPointValueSubscriber* source, uint32_t& flags) override;
    [[nodiscard]] status_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                    const IControlPointValueSet& deltas,
                                                    const IControlPointValueSet* minimums,
                                                    const IControlPointValueSet* maximums,
                                                    IControlPointValueSubscriber* source) override;
    [[nodiscard]] status_t RequestControlPointValues(const String& key, const ConstAddressSetRef& addresses,
                                                     uint32_t& flags,
                                                     IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t CancelControlPointValuesRequest(const String& key,
                                                           IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t SendControlPointValueSets(const ConstAddressSetRef& addresses,
                                                     const ConstValueSetRef& values) override;
    [[nodiscard]] status_t SendEvent(const String& eventName, const void* reserved) override;
    [[nodiscard]] status_t AddEventSubscription(const String& eventName,
                                                IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveEventSubscription(const String& eventName,
                                                   IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber) override;
    void ControlPointValuesUpdated(const IControlPointAddressSet& addresses,
                                   const IControlPointValueSet& values) override;
    void EventReceived(const MessageRef& event) override;
    bool IsApplyingLocalChanges() const override;
    void ControlPointValuesRequestAnswered(const String& key, const ConstAddressSetRef& addresses,
                                           const ConstValueSetRef& values) override;
    const ControlPointValue* GetCallbackRecordValue(const ControlPointAddress& address) const override;
    bool IsCallbackRecordValueChanging(const ControlPointAddress& address, int64_t systemTime) const override;
    bool IsSubscriberRegistered(const IControlPointValueSubscriber* subscriber) const override;
    void UpstreamGatewayDisconnected() override;
    void UpstreamGatewayConnected() override;
    int64_t GetCurrentSystemTime() const override;
    void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchEnding) override;
    void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;

    /// Replace the held reference; the given one's counting flag is kept.
    virtual void SetUpstreamGateway(const ControlPointGatewayRef& upstream);
    virtual void SetDownstreamGateway(const ControlPointGatewayRef& downstream);

    const ControlPointGatewayRef& GetUpstreamGateway() const { return mUpstream; }
    const ControlPointGatewayRef& GetDownstreamGateway() const { return mDownstream; }
    status_t GetStatusWithoutUpstream() const { return mStatusWithoutUpstream; }

private:
    ControlPointGatewayRef mUpstream;
    ControlPointGatewayRef mDownstream;
    status_t mStatusWithoutUpstream;
};

} // namespace zentcommon
