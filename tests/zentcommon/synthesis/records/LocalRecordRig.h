#pragma once

#include "../FakeControlPointProcessor.h"
#include "ostrum/matching/QueryFilter.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/gateways/ProxyAutomationUpdateGateway.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/CallbackRecordFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A basic gateway with the real record factory between a fake processor and a fake automation side. Only the
/// records computed from inputs, database attributes and other points are made synthetic, so that the processor
/// serves the plain points they read (levels, trims, mutes, solos, map numbers) directly.
namespace zentcommon::testing
{

/// The automation side as the records see it: it counts subscriptions per subscriber and path, and hands entries
/// to the subscribers of a path in one delivery batch.
class FakeAutomationGateway : public ProxyAutomationUpdateGateway
{
public:
    FakeAutomationGateway() : ProxyAutomationUpdateGateway(nullptr, kUnimplemented) {}

    bool IsConnected() const override { return connected; }

    status_t AddAutomationSubscription(const String& path, const ConstQueryFilterRef& filter,
                                       IAutomationSubscriber* subscriber, bool) override
    {
        EXPECT_TRUE(IsSubscriberRegistered(subscriber)) << "subscribed before registering: " << path.GetCharacters();
        ++subscriptions[{subscriber, path.GetCharacters()}];
        filters.push_back(filter);
        return kSuccess;
    }

    status_t RemoveAutomationSubscription(const String& path, const ConstQueryFilterRef&,
                                          IAutomationSubscriber* subscriber) override
    {
        const auto it = subscriptions.find({subscriber, path.GetCharacters()});
        if (it == subscriptions.end())
            return kDataNotFound;
        if (--it->second == 0)
            subscriptions.erase(it);
        return kSuccess;
    }

    status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber) override
    {
        std::erase_if(subscriptions, [subscriber](const auto& entry) { return entry.first.first == subscriber; });
        return kSuccess;
    }

    bool IsSubscriberRegistered(const IAutomationSubscriber* subscriber) const override
    {
        return std::find(registered.begin(), registered.end(), subscriber) != registered.end();
    }
    void RegisterSubscriber(IAutomationSubscriber* subscriber) override
    {
        if (!IsSubscriberRegistered(subscriber))
            registered.push_back(subscriber);
    }
    void UnregisterSubscriber(IAutomationSubscriber* subscriber) override
    {
        (void)RemoveAllAutomationSubscriptions(subscriber);
        std::erase(registered, subscriber);
    }

    /// The paths subscribed by anybody, once each.
    std::vector<std::string> SubscribedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& [key, count] : subscriptions)
            if (std::find(paths.begin(), paths.end(), key.second) == paths.end())
                paths.push_back(key.second);
        return paths;
    }

    /// Whether `path` lies under a subscription to `pattern`, where "*" stands for any one segment.
    static bool Matches(const std::string& pattern, const std::string& path)
    {
        size_t p = 0;
        size_t q = 0;
        while (p < pattern.size() && q < path.size())
        {
            const size_t patternEnd = std::min(pattern.find('/', p), pattern.size());
            const size_t pathEnd = std::min(path.find('/', q), path.size());
            const std::string_view segment(pattern.data() + p, patternEnd - p);
            if (segment != "*" && segment != std::string_view(path.data() + q, pathEnd - q))
                return false;
            p = patternEnd + 1;
            q = pathEnd + 1;
        }
        return p >= pattern.size() && q >= path.size();
    }

    /// The entry at `path` (null: removed) reaches every subscriber of a pattern that matches it, in one batch.
    void Deliver(const std::string& path, const MessageRef& entry)
    {
        std::vector<IAutomationSubscriber*> receivers;
        for (const auto& [key, count] : subscriptions)
            if (Matches(key.second, path) &&
                std::find(receivers.begin(), receivers.end(), key.first) == receivers.end())
                receivers.push_back(key.first);
        for (IAutomationSubscriber* receiver : receivers)
            receiver->AutomationUpdateBatchBeginning();
        for (IAutomationSubscriber* receiver : receivers)
            if (IsSubscriberRegistered(receiver))
                receiver->AutomationEntryUpdated(path.c_str(), entry);
        for (IAutomationSubscriber* receiver : receivers)
            if (IsSubscriberRegistered(receiver))
                receiver->AutomationUpdateBatchEnding();
    }

    status_t PingServer(const String& tag, bool, IAutomationSubscriber* subscriber) override
    {
        pings.emplace_back(subscriber, tag.GetCharacters());
        return kSuccess;
    }

    /// The server answers the pings sent so far, to subscribers still registered.
    void AnswerPings()
    {
        const auto answered = std::exchange(pings, {});
        for (const auto& [subscriber, tag] : answered)
            if (IsSubscriberRegistered(subscriber))
                subscriber->ServerPongReceived(tag.c_str());
    }

    bool connected = true;
    std::vector<std::pair<IAutomationSubscriber*, std::string>> pings;
    std::map<std::pair<IAutomationSubscriber*, std::string>, int> subscriptions;
    std::vector<ConstQueryFilterRef> filters;
    std::vector<IAutomationSubscriber*> registered;
};

/// The synthetic-point codes that these tests compute locally.
inline constexpr int32_t kLocalRecordCodes[] = {10, 15, 16, 22, 23, 24, 25, 26, 27, 29, 30, 34, 35};

inline CallbackRecordRef MakeLocalRecords(const ControlPointAddress& address,
                                          BasicControlPointValueUpdateGateway* gateway,
                                          IAutomationUpdateGateway* automationGateway, bool allowSynthetic)
{
    const int32_t code = GetControlPointAddressInfo(address).synP;
    const bool local =
        std::find(std::begin(kLocalRecordCodes), std::end(kLocalRecordCodes), code) != std::end(kLocalRecordCodes);
    return GetCallbackRecordFromPool(address, gateway, automationGateway, allowSynthetic && local);
}

/// The address of a zero-based text form such as "Input Level 3".
inline ControlPointAddress At(const char* text)
{
    ControlPointAddress address;
    EXPECT_TRUE(address.SetFromString(text, false).IsSuccess()) << text;
    return address;
}

/// An entry with one field.
inline MessageRef EntryWithString(const char* field, const char* text)
{
    MessageRef entry = ObtainMessage();
    EXPECT_TRUE(entry->AddString(field, text).IsSuccess());
    return entry;
}

inline MessageRef EntryWithInt32(const char* field, int32_t number)
{
    MessageRef entry = ObtainMessage();
    EXPECT_TRUE(entry->AddInt32(field, number).IsSuccess());
    return entry;
}

struct LocalRecordRig
{
    LocalRecordRig()
    {
        gateway->SetCallbackRecordMaker(&MakeLocalRecords);
        Connect();
    }
    ~LocalRecordRig() { gateway->DetachAllSubscribers(); }

    LocalRecordRig(const LocalRecordRig&) = delete;
    LocalRecordRig& operator=(const LocalRecordRig&) = delete;

    void Connect()
    {
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
        AnswerSubscriptions();
    }

    void Disconnect()
    {
        processor->connected = false;
        (void)processor->RemoveAllMixerSubscriptions(nullptr);
        gateway->UpstreamGatewayDisconnected();
    }

    void Subscribe(const ControlPointAddress& address)
    {
        ASSERT_TRUE(gateway->AddMixerSubscription(SingleAddressSet(address), &client).IsSuccess());
        AnswerSubscriptions();
    }

    void Unsubscribe(const ControlPointAddress& address)
    {
        ASSERT_TRUE(gateway->RemoveMixerSubscription(SingleAddressSet(address), &client).IsSuccess());
    }

    /// The processor answers every new subscription, also those that its answers cause.
    void AnswerSubscriptions()
    {
        for (int round = 0; round < 10 && !processor->toAnswer.empty(); ++round)
            processor->Answer(*gateway);
        EXPECT_TRUE(processor->toAnswer.empty());
    }

    /// The processor's value, before or after the subscription.
    void Serve(const ControlPointAddress& address, const ControlPointValue& value)
    {
        processor->Change(*gateway, address, value);
        AnswerSubscriptions();
    }

    status_t Write(const ControlPointAddress& address, const ControlPointValue& value)
    {
        uint32_t flags = 0;
        return gateway->SetControlPointValues(SingleAddressSet(address), SingleValueSet(value), &client, flags);
    }

    /// What the client last heard of `address`; unset when nothing.
    ControlPointValue Value(const ControlPointAddress& address) const
    {
        const ControlPointValue* value = client.Last(address);
        return value ? *value : ControlPointValue();
    }

    bool HasHeard(const ControlPointAddress& address) const { return client.Last(address) != nullptr; }

    bool IsSubscribedUpstream(const ControlPointAddress& address) const
    {
        return processor->subscribed.count(address) != 0;
    }

    Ref<FakeControlPointProcessor> processor{new FakeControlPointProcessor};
    Ref<FakeAutomationGateway> automation{new FakeAutomationGateway};
    Ref<BasicControlPointValueUpdateGateway> gateway{new BasicControlPointValueUpdateGateway(
        nullptr, ControlPointGatewayRef(processor), automation.GetItemPointer())};
    RecordingSubscriber client{gateway.GetItemPointer()};
};

} // namespace zentcommon::testing
