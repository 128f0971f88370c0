#pragma once

#include "ostrum/containers/Hashtable.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/TableSets.h"
#include "zentcommon/gateways/NetworkInterfaces.h"
#include "zentcommon/gateways/ProxyControlPointValueUpdateGateway.h"

#include <cstdint>

/// The upstream end of the control-point stack: it turns requests into messages of the control-point protocol for a
/// transmitter, and the replies that the connection module hands to its receiver face into updates for the gateway
/// downstream of it.
///
/// Requests (what code, then fields in order; "uk" only when the transmitter's GetUndoKey gives a text):
///
///     'qnt1' subscribe          "a" address set archive (at most the address limit; larger sets are split), "uk"
///     'qnt2' unsubscribe        "a", "uk"; only on a link that carried a 'qnt1'
///     'qnt3' unsubscribe all    "uk"; likewise
///     'qnt4' write              "a", "v" value set archive, "flags" int32 when not 0, "uk"
///     'qnt7' keyed read         "a", "flags" when not 0, "k" the key as given
///     'qnt;' cancel the read    "k"
///     'qntA' sets as they are   "a" two items: the address set archive, then the value set archive; "uk"
///     'qntD' adjust             "a", "v" deltas, "minv" and "maxv" when given, "uk"
///     'qntH' 'qntL' 'qntM'      "evn" the event name: send, subscribe, unsubscribe
///     'qntN'                    unsubscribe from every event
///
/// Replies: 'qnr1' values ("a", "v"), 'qnr2' the answer to a keyed read ("k", "a", "v"), 'qnr5' an event. A reply
/// whose sets are missing or unreadable delivers nothing; any other what code is "Bad Data".
///
/// Writes are coalesced: they wait in a table keyed by address, where a newer value replaces an older one in the
/// place of the first, and leave as one 'qnt4' (the addresses as "csi3", the values as "cvi1", the flags of all of
/// them ORed) when the connection module lets the gateway generate output, or before a request that must not
/// overtake them (a server message, a subscription, an adjustment, a write with kFlushFirstFlag). Other requests may
/// overtake pending writes, and a write with kSendAtOnceFlag overtakes them too. Pending writes survive link
/// changes; a failed flush is not retried.
///
/// Dispatch thread only; no lock.

namespace zentcommon
{

class NetworkControlPointValueUpdateGateway : public ProxyControlPointValueUpdateGateway,
                                              public INetworkReceiver,
                                              public INetworkDataGenerator
{
public:
    /// Write flag: flush the pending writes, then send this one at once.
    static constexpr uint32_t kFlushFirstFlag = 0x800;
    /// Write flag: send at once, ahead of the pending writes.
    static constexpr uint32_t kSendAtOnceFlag = 0x8000;

    static constexpr uint32_t kSubscribeWhat = 0x716E7431;            ///< 'qnt1'
    static constexpr uint32_t kUnsubscribeWhat = 0x716E7432;          ///< 'qnt2'
    static constexpr uint32_t kUnsubscribeAllWhat = 0x716E7433;       ///< 'qnt3'
    static constexpr uint32_t kSetValuesWhat = 0x716E7434;            ///< 'qnt4'
    static constexpr uint32_t kRequestValuesWhat = 0x716E7437;        ///< 'qnt7'
    static constexpr uint32_t kCancelRequestWhat = 0x716E743B;        ///< 'qnt;'
    static constexpr uint32_t kValueSetsWhat = 0x716E7441;            ///< 'qntA'
    static constexpr uint32_t kAdjustValuesWhat = 0x716E7444;         ///< 'qntD'
    static constexpr uint32_t kSendEventWhat = 0x716E7448;            ///< 'qntH'
    static constexpr uint32_t kSubscribeEventWhat = 0x716E744C;       ///< 'qntL'
    static constexpr uint32_t kUnsubscribeEventWhat = 0x716E744D;     ///< 'qntM'
    static constexpr uint32_t kUnsubscribeAllEventsWhat = 0x716E744E; ///< 'qntN'
    static constexpr uint32_t kValuesUpdatedWhat = 0x716E7231;        ///< 'qnr1'
    static constexpr uint32_t kRequestAnsweredWhat = 0x716E7232;      ///< 'qnr2'
    static constexpr uint32_t kEventWhat = 0x716E7235;                ///< 'qnr5'

    /// `transmitter` may be null (every request then answers "Bad Object") and must outlive the gateway.
    NetworkControlPointValueUpdateGateway(INetworkTransmitter* transmitter, const ControlPointGatewayRef& upstream,
                                          uint64_t link, uint32_t addressLimit);

    /// Drops the pending writes unsent.
    ~NetworkControlPointValueUpdateGateway() override;

    void BeginRequestBatch(const char* label) override;
    void EndRequestBatch(const char* label) override;
    [[nodiscard]] status_t SendServerMessage(const MessageRef& message, uint32_t reserved) override;
    bool IsConnected() const override { return mConnected; }
    [[nodiscard]] status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                   IControlPointValueSubscriber* subscriber) override;

    /// Only for every subscriber at once: "Bad Argument" for a given one.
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

    /// Only for every subscriber at once: "Bad Argument" for a given one.
    [[nodiscard]] status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber) override;

    bool IsSubscriberRegistered(const IControlPointValueSubscriber*) const override { return false; }
    int64_t GetCurrentSystemTime() const override { return 0; }
    void RegisterSubscriber(IControlPointValueSubscriber*, bool) override {}
    void UnregisterSubscriber(IControlPointValueSubscriber*) override {}

    void BeginMessageBatch() override { BeginUpdateBatch(); }
    [[nodiscard]] status_t MessageReceived(const MessageRef& message) override;
    void EndMessageBatch() override { EndUpdateBatch(); }
    void LinkConnected() override;
    void LinkDisconnected() override;

    bool HasOutputToGenerate() const override { return mPendingValues.HasItems(); }
    void GenerateOutput() override;

    /// Sends the pending writes as one 'qnt4', then forgets them whatever became of it.
    void FlushPendingValues();

    uint32_t GetNumPendingValues() const { return mPendingValues.GetCount(); }

private:
    status_t Send(const MessageRef& message);
    status_t SendAddressSetRequest(uint32_t what, const IControlPointAddressSet& addresses);
    status_t SendSetsRequest(uint32_t what, const IControlPointAddressSet* addresses,
                             const IControlPointValueSet* values, uint32_t flags);
    status_t SendEventRequest(uint32_t what, const String* eventName);

    /// Adds "uk" when the transmitter has a text for this request; the batch label goes to the first request after
    /// it was set.
    status_t AddUndoKey(Message& request, const IControlPointAddressSet* addresses,
                        const IControlPointValueSet* values);

    status_t QueueValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values, uint32_t flags);

    INetworkTransmitter* mTransmitter;
    uint64_t mLink;
    bool mConnected = false;
    AddressTable<ControlPointValue> mPendingValues;
    uint32_t mPendingFlags = 0;
    uint32_t mAddressLimit;
    bool mSubscriptionsSent = false;
    uint32_t mRequestNestCount = 0;
    String mBatchLabel;
};

/// The system key of a link's port word as "udp/tcp/other": bits 24-31, bits 16-23, then the low byte, the first
/// two written as 255 when the low byte is not 0.
String SystemKeyToString(uint32_t portWord);

} // namespace zentcommon
