#pragma once

#include "FakeControlPointProcessor.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"
#include "zentcommon/gateways/FakeTransmitter.h"
#include "zentcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/CompleteGateways.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zentcommon::testing
{

struct AddressLess
{
    bool operator()(const ControlPointAddress& a, const ControlPointAddress& b) const { return a.Compare(b) < 0; }
};

using AddressSet = std::set<ControlPointAddress, AddressLess>;

/// The connection module's two chains over one fake transmitter, torn down in the module's order.
struct Chains
{
    Chains()
        : automation(new CompleteAutomationUpdateGateway(nullptr, false, true, &transmitter)),
          controlPoints(new CompleteControlPointValueUpdateGateway(nullptr, automation.GetItemPointer(), &transmitter))
    {
    }

    ~Chains()
    {
        if (automation)
            automation->DetachAllSubscribers();
        if (controlPoints)
            controlPoints->DetachAllSubscribers();
        controlPoints.Reset();
        automation.Reset();
    }

    FakeTransmitter transmitter;
    Ref<CompleteAutomationUpdateGateway> automation;
    Ref<CompleteControlPointValueUpdateGateway> controlPoints;
};

/// The processor at the far end of the control-point link. It reads the requests from the transmitter, keeps the
/// link's subscriptions and its own values, and answers as the processor does: a subscription with the current values,
/// a write with the new values to the link when it subscribes them, a keyed read with "k" as it came. It fails the
/// test when an address is subscribed twice, a removal names an address that is not subscribed, or a synthetic
/// address reaches it.
class ControlPointPeer
{
public:
    using Gateway = NetworkControlPointValueUpdateGateway;

    explicit ControlPointPeer(FakeTransmitter& transmitter) : mTransmitter(transmitter) {}

    /// Takes every control-point request sent so far.
    void ReadRequests()
    {
        std::vector<MessageRef> requests;
        for (size_t i = 0; i < mTransmitter.sent.size(); ++i)
        {
            if (mTransmitter.links[i] == kControlPointLink)
                requests.push_back(mTransmitter.sent[i]);
        }
        mTransmitter.sent.clear();
        mTransmitter.links.clear();
        for (const MessageRef& request : requests)
            Handle(*request);
    }

    /// Hands the replies to the chain as one received batch.
    void Deliver(CompleteControlPointValueUpdateGateway& chain)
    {
        std::vector<MessageRef> replies;
        replies.swap(mReplies);
        if (replies.empty())
            return;
        chain.BeginMessageBatch();
        for (const MessageRef& reply : replies)
            EXPECT_TRUE(chain.MessageReceived(reply).IsSuccess());
        chain.EndMessageBatch();
    }

    /// Lets the chain write, reads and answers, until nothing more moves.
    void Settle(CompleteControlPointValueUpdateGateway& chain)
    {
        for (int round = 0; round < 20; ++round)
        {
            chain.GenerateOutput();
            ReadRequests();
            if (mReplies.empty())
                return;
            Deliver(chain);
        }
        ADD_FAILURE() << "the link does not settle";
    }

    /// The link went: the processor forgets the link's subscriptions and what it had not yet sent.
    void LinkLost()
    {
        subscribed.clear();
        mReplies.clear();
        mTransmitter.sent.clear();
        mTransmitter.links.clear();
    }

    /// A change made at the processor.
    void Change(const ControlPointAddress& address, const ControlPointValue& value)
    {
        values[address] = value;
        if (subscribed.count(address))
            Reply(Gateway::kValuesUpdatedWhat, {address}, nullptr);
    }

    /// Queues a reply as the processor would write it.
    void Reply(uint32_t what, const std::vector<ControlPointAddress>& addresses, const String* key)
    {
        ListAddressSet addressSet;
        ListValueSet valueSet;
        for (const ControlPointAddress& address : addresses)
        {
            const auto it = values.find(address);
            if (it == values.end())
                continue;
            (void)addressSet.GetAddresses().Append(address);
            (void)valueSet.GetValues().Append(it->second);
        }
        if (addressSet.GetAddresses().IsEmpty() && key == nullptr)
            return;
        MessageRef reply = SaveSetsToMessage(what, &addressSet, &valueSet, 0);
        ASSERT_TRUE(reply);
        if (key)
        {
            ASSERT_TRUE(reply->AddString(String("k"), *key).IsSuccess());
        }
        mReplies.push_back(reply);
    }

    /// Puts a reply of the test's own on the wire.
    void Inject(const MessageRef& reply) { mReplies.push_back(reply); }

    AddressSet subscribed;
    std::map<ControlPointAddress, ControlPointValue, AddressLess> values;
    AddressSet synthetic;
    std::vector<std::string> readKeys;
    std::vector<std::vector<ControlPointAddress>> writes;

private:
    static std::vector<ControlPointAddress> AddressesIn(const Message& request)
    {
        const Ref<IControlPointAddressSet> set = GetAddressSetFromMessage(request);
        return set ? AddressesOf(*set) : std::vector<ControlPointAddress>();
    }

    void Handle(const Message& request)
    {
        const std::vector<ControlPointAddress> addresses = AddressesIn(request);
        switch (request.what)
        {
            case Gateway::kSubscribeWhat:
                for (const ControlPointAddress& address : addresses)
                {
                    EXPECT_EQ(synthetic.count(address), 0u) << "synthetic " << address.ToText(false).CStr();
                    EXPECT_TRUE(subscribed.insert(address).second)
                        << "subscribed twice: " << address.ToText(false).CStr();
                }
                Reply(Gateway::kValuesUpdatedWhat, addresses, nullptr);
                break;
            case Gateway::kUnsubscribeWhat:
                for (const ControlPointAddress& address : addresses)
                    EXPECT_EQ(subscribed.erase(address), 1u) << "removed " << address.ToText(false).CStr();
                break;
            case Gateway::kUnsubscribeAllWhat: subscribed.clear(); break;
            case Gateway::kSetValuesWhat:
            {
                const Ref<IControlPointValueSet> set = GetValueSetFromMessage(request);
                ASSERT_TRUE(set);
                const std::vector<ControlPointValue> written = ValuesOf(*set, addresses.size());
                ASSERT_EQ(written.size(), addresses.size());
                std::vector<ControlPointAddress> echoed;
                for (size_t i = 0; i < addresses.size(); ++i)
                {
                    values[addresses[i]] = written[i];
                    if (subscribed.count(addresses[i]))
                        echoed.push_back(addresses[i]);
                }
                writes.push_back(addresses);
                Reply(Gateway::kValuesUpdatedWhat, echoed, nullptr);
                break;
            }
            case Gateway::kRequestValuesWhat:
            {
                String key;
                ASSERT_TRUE(request.FindString(String("k"), 0, key).IsSuccess());
                readKeys.emplace_back(key.GetCharacters());
                Reply(Gateway::kRequestAnsweredWhat, addresses, &key);
                break;
            }
            default: break;
        }
    }

    FakeTransmitter& mTransmitter;
    std::vector<MessageRef> mReplies;
};

} // namespace zentcommon::testing
