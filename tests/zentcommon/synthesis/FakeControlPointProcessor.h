/*
 * Plays both neighbours of a basic gateway, the processor above it and a client below, so that a
 * test can watch either end. What the gateway sends upstream lands in the fake's overrides, which
 * record it and report broken subscription bookkeeping as test failures. Values travel back down
 * when the test calls Answer or Change, and the recording subscriber keeps what reaches it. The
 * fake starts disconnected, so a test has to set its flag before the first subscription arrives.
 */
#pragma once

#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/gateways/ProxyControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zentcommon::testing
{

inline ControlPointAddress MuteOf(int16_t channel)
{
    return ControlPointAddress{KeywordToken("Input"), KeywordToken("Mute"), channel};
}

// Copies the addresses in iterator order. A set that gives no iterator yields an empty vector,
// which a caller can't tell from an empty set.
inline std::vector<ControlPointAddress> AddressesOf(const IControlPointAddressSet& set)
{
    std::vector<ControlPointAddress> out;
    AddressSetIterator it;
    if (set.GetIterator(it).IsError())
        return out;
    while (const ControlPointAddress* address = it->GetNextAddress())
        out.push_back(*address);
    return out;
}

// Stops at the bound or at the end of the values, whichever comes first: with a bound of 3 and two
// values the result holds two. The bound also ends the loop for an iterator that never returns
// null.
inline std::vector<ControlPointValue> ValuesOf(const IControlPointValueSet& set, size_t most)
{
    std::vector<ControlPointValue> out;
    ValueSetIterator it;
    if (set.GetIterator(it).IsError())
        return out;
    while (out.size() < most)
    {
        const ControlPointValue* value = it->GetNextValue();
        if (!value)
            break;
        out.push_back(*value);
    }
    return out;
}

/// The processor at the top of a basic gateway: it holds the value of every address, keeps the set of addresses that
/// are subscribed with it and fails the test when a subscription arrives twice or a removal for nothing; it answers
/// a subscription with the current values, as the processor does, when the test calls Answer.
class FakeControlPointProcessor : public ProxyControlPointValueUpdateGateway
{
public:
    FakeControlPointProcessor() : ProxyControlPointValueUpdateGateway(ControlPointGatewayRef(), kUnimplemented) {}

    bool IsConnected() const override { return connected; }

    status_t AddMixerSubscription(const IControlPointAddressSet& addresses, IControlPointValueSubscriber*) override
    {
        // A failed EXPECT does not return, so the addresses are still recorded and the caller
        // still gets success.
        EXPECT_TRUE(connected) << "subscription sent while disconnected";
        for (const ControlPointAddress& address : AddressesOf(addresses))
        {
            EXPECT_TRUE(subscribed.insert(address).second) << "subscribed twice: " << address.ToText(false).CStr();
            toAnswer.push_back(address);
        }
        // Counts calls, not addresses: one set of five addresses adds one.
        ++numSubscriptionMessages;
        return kSuccess;
    }

    // An address that is not subscribed erases nothing and fails the test. The queue of unanswered
    // addresses is left alone, because Answer skips those no longer subscribed.
    status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses, IControlPointValueSubscriber*) override
    {
        for (const ControlPointAddress& address : AddressesOf(addresses))
            EXPECT_EQ(subscribed.erase(address), 1u) << "removed unsubscribed " << address.ToText(false).CStr();
        return kSuccess;
    }

    /// Sent when the link goes: the processor's end of it forgets every subscription.
    status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber*) override
    {
        // Patterns and unanswered addresses go as well, so subscribing them again after a
        // reconnection does not count as a duplicate. Values and recorded writes stay.
        subscribed.clear();
        eventPatterns.clear();
        toAnswer.clear();
        return kSuccess;
    }

    status_t SetControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                   IControlPointValueSubscriber*, uint32_t&) override
    {
        const auto written = AddressesOf(addresses);
        const auto writtenValues = ValuesOf(values, written.size());
        // Runs over the values, which can be fewer than the addresses but not more, so both
        // indexes stay in range. An address without a value is ignored.
        for (size_t i = 0; i < writtenValues.size(); ++i)
        {
            processorValues[written[i]] = writtenValues[i];
            writes.push_back(written[i]);
        }
        // The write is recorded whatever the connection state, so a test also sees attempts made
        // while disconnected. Subscribers are not told of it here.
        return connected ? kSuccess : kBadObject;
    }

    status_t RequestControlPointValues(const String& key, const ConstAddressSetRef&, uint32_t&,
                                       IControlPointValueSubscriber*) override
    {
        requestKeys.push_back(key.GetCharacters());
        return connected ? kSuccess : kError;
    }

    status_t AddEventSubscription(const String& pattern, IControlPointValueSubscriber*) override
    {
        EXPECT_TRUE(eventPatterns.insert(pattern.GetCharacters()).second);
        return kSuccess;
    }
    status_t RemoveEventSubscription(const String& pattern, IControlPointValueSubscriber*) override
    {
        EXPECT_EQ(eventPatterns.erase(pattern.GetCharacters()), 1u);
        return kSuccess;
    }

    /// Sends the values of every address subscribed since the last answer, as one update batch.
    void Answer(BasicControlPointValueUpdateGateway& gateway)
    {
        ListAddressSet addresses;
        ListValueSet values;
        for (const ControlPointAddress& address : toAnswer)
        {
            // The count check comes before the lookup below, which would insert a default value
            // for a missing address. An address subscribed, removed and subscribed again before
            // the answer is queued twice and sent twice.
            if (subscribed.count(address) == 0 || processorValues.count(address) == 0)
                continue;
            (void)addresses.GetAddresses().Append(address);
            (void)values.GetValues().Append(processorValues[address]);
        }
        // Emptied before sending, so an address subscribed from a callback during the send waits
        // for the next Answer instead of being wiped.
        toAnswer.clear();
        Send(gateway, addresses, values);
    }

    /// The processor changes a value on its own and tells its subscribers.
    void Change(BasicControlPointValueUpdateGateway& gateway, const ControlPointAddress& address,
                const ControlPointValue& value)
    {
        processorValues[address] = value;
        // A change that can't be sent is still stored, and goes out with the Answer that follows a
        // later subscription.
        if (connected && subscribed.count(address))
        {
            ListAddressSet addresses{address};
            ListValueSet values(value);
            Send(gateway, addresses, values);
        }
    }

    static void Send(BasicControlPointValueUpdateGateway& gateway, const IControlPointAddressSet& addresses,
                     const IControlPointValueSet& values)
    {
        gateway.BeginUpdateBatch();
        gateway.ControlPointValuesUpdated(addresses, values);
        gateway.EndUpdateBatch();
    }

    bool connected = false;
    /// Every component counts: the address order itself ignores a third index.
    static bool ComesBefore(const ControlPointAddress& a, const ControlPointAddress& b)
    {
        return a.components < b.components;
    }

    // The comparison is a function pointer and has to be passed in, since a default-constructed
    // set would hold a null one. The value map uses the same function, so both agree on which
    // addresses are equal.
    std::set<ControlPointAddress, bool (*)(const ControlPointAddress&, const ControlPointAddress&)> subscribed{
        &ComesBefore};
    std::vector<ControlPointAddress> toAnswer;
    std::map<ControlPointAddress, ControlPointValue, bool (*)(const ControlPointAddress&, const ControlPointAddress&)>
        processorValues{&ComesBefore};
    std::vector<ControlPointAddress> writes;
    std::vector<std::string> requestKeys;
    std::set<std::string> eventPatterns;
    int numSubscriptionMessages = 0;
};

/// A subscriber that remembers the last value of each address and counts its callbacks.
class RecordingSubscriber : public IControlPointValueSubscriber
{
public:
    explicit RecordingSubscriber(IControlPointValueUpdateGateway* gateway = nullptr, bool wantsBatchEnding = false)
        : IControlPointValueSubscriber(gateway, wantsBatchEnding)
    {
    }

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
    {
        // Keyed by the address as text, so addresses that print alike share an entry.
        lastValues[address.ToText(false).CStr()] = value;
        ++numUpdates;
    }
    void ControlPointValuesRequestAnswered(const String& key, const ConstAddressSetRef& addresses,
                                           const ConstValueSetRef&) override
    {
        answers.push_back(key.GetCharacters());
        lastAnswerHadSets = addresses.GetItemPointer() != nullptr;
    }
    void MixerGatewayConnectionStateChanged() override { ++numConnectionChanges; }

    // Returns null until the address has had an update; an unset value counts as one. The pointer
    // leads into the map, so it stays valid and shows later updates too.
    const ControlPointValue* Last(const ControlPointAddress& address) const
    {
        const auto it = lastValues.find(address.ToText(false).CStr());
        return it == lastValues.end() ? nullptr : &it->second;
    }

    std::map<std::string, ControlPointValue> lastValues;
    std::vector<std::string> answers;
    bool lastAnswerHadSets = false;
    int numUpdates = 0;
    int numConnectionChanges = 0;
};

} // namespace zentcommon::testing
