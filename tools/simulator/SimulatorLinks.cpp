#include "simulator/SimulatorEngine.h"

#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"

namespace simulator
{
namespace
{

constexpr uint32_t kSubscribeWhat = FourCC("!Pc1");
constexpr uint32_t kUnsubscribeWhat = FourCC("!Pc3");
constexpr uint32_t kBatchWhat = FourCC("!Pc=");
constexpr uint32_t kEntriesWhat = FourCC("!Pr2");
constexpr uint32_t kIndexWhat = FourCC("!Pr4");
constexpr uint32_t kAddSubscription = FourCC("qnt1");
constexpr uint32_t kRemoveSubscription = FourCC("qnt2");
constexpr uint32_t kRemoveAllSubscriptions = FourCC("qnt3");
constexpr uint32_t kSetValues = FourCC("qnt4");
constexpr uint32_t kRequestValues = FourCC("qnt7");
constexpr uint32_t kValuesUpdated = FourCC("qnr1");
constexpr uint32_t kRequestAnswered = FourCC("qnr2");

/// Bounds the work that one received set can cause.
constexpr uint64_t kMaxAddressesPerRequest = 65536;
constexpr uint32_t kMaxBatchDepth = 8;

/// Entries travel under two segments of the system's own in front of the project path.
constexpr std::string_view kEntryPathPrefix = "/h/s/";
constexpr std::string_view kSubscribePrefix = "SUBSCRIBE:";
constexpr const char* kRemovedEntriesField = "!SnRd";

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

/// A Message with "a" and "v" archives of the pairs, and "k" when a key is given.
MessageRef BuildValuesMessage(uint32_t what, const ValuePairs& pairs, const String* key = nullptr)
{
    ListAddressSet addresses;
    ListValueSet values;
    for (const auto& [address, value] : pairs)
        if (!addresses.GetAddresses().Append(address) || !values.GetValues().Append(value))
            return {};
    MessageRef message = SaveSetsToMessage(what, &addresses, &values, 0);
    if (message && key != nullptr && message->AddString("k", *key).IsError())
        return {};
    return message;
}

/// The addresses of the set in the first item of "a", at most kMaxAddressesPerRequest of them.
std::vector<ControlPointAddress> ReadAddresses(const Message& request)
{
    std::vector<ControlPointAddress> result;
    const Ref<IControlPointAddressSet> set = GetAddressSetFromMessage(request);
    AddressSetIterator cursor;
    if (!set || set->GetIterator(cursor).IsError())
        return result;
    while (const ControlPointAddress* address = cursor->GetNextAddress())
    {
        result.push_back(*address);
        if (result.size() >= kMaxAddressesPerRequest)
            break;
    }
    return result;
}

std::vector<ControlPointValue> ReadValues(const Message& request, size_t limit)
{
    std::vector<ControlPointValue> result;
    const Ref<IControlPointValueSet> set = GetValueSetFromMessage(request);
    ValueSetIterator cursor;
    if (!set || set->GetIterator(cursor).IsError())
        return result;
    while (result.size() < limit)
    {
        const ControlPointValue* value = cursor->GetNextValue();
        if (value == nullptr)
            break;
        result.push_back(*value);
    }
    return result;
}

} // namespace

void Simulator::Engine::HearLink(const Client& client, const Message& message)
{
    HeardMessage heard{
        .channel = client.channel, .what = message.what, .micros = GetRunTimeMicros(), .client = client.id};
    bool keepAlive = false;
    heard.keepAlive = message.what == kPingWhat && message.FindBool("ccs_kip", 0, keepAlive).IsSuccess() && keepAlive;
    if (message.what == kAddSubscription)
        heard.subscribed = ReadAddresses(message);
    if (message.what == kSubscribeWhat)
        for (MessageFieldIterator field = message.GetFieldNameIterator(); field.HasData(); field.Advance())
            if (StartsWith(field.GetFieldName().GetCharacters(), kSubscribePrefix))
                heard.subscribedPaths.emplace_back(field.GetFieldName().GetCharacters());
    Hear(std::move(heard));
}

void Simulator::Engine::PushClock()
{
    mNextClockPush = GetRunTimeMicros() + mSettings.clockPushMicros;
    if (LinksSilent())
        return;
    const MessageRef update =
        BuildValuesMessage(kValuesUpdated, {{mLowLevelTime, ControlPointValue(SystemTimeNanos())}});
    for (const auto& client : mClients)
        if (client->subscriptions.contains(mLowLevelTime))
            client->Send(update);
}

void Simulator::Engine::Reply(Client& client, const MessageRef& message)
{
    if (!LinksSilent())
        client.Send(message);
}

void Simulator::Engine::Handle(Client& client, const MessageRef& message, uint32_t depth)
{
    const Message& m = *message;
    HearLink(client, m);
    switch (m.what)
    {
        case kPingWhat:
        {
            MessageRef pong = ObtainMessage(m);
            if (pong)
            {
                pong->what = kPongWhat;
                Reply(client, pong);
            }
            break;
        }
        case kBatchWhat:
        {
            MessageRef item;
            for (uint32_t i = 0; depth < kMaxBatchDepth && m.FindMessage("!SnKy", i, item).IsSuccess(); ++i)
                if (item)
                    Handle(client, item, depth + 1);
            break;
        }
        case kSubscribeWhat: HandleSubscribe(client, m); break;
        case kAddSubscription:
        {
            const std::vector<ControlPointAddress> addresses = ReadAddresses(m);
            client.subscriptions.insert(addresses.begin(), addresses.end());
            if (std::find(addresses.begin(), addresses.end(), mLowLevelTime) != addresses.end())
                mNextClockPush = GetRunTimeMicros() + mSettings.clockPushMicros; // the answer below is the first
            // Answered at once, so that the first real change is not taken for the initial value.
            const ValuePairs current = CurrentValues(addresses);
            if (!current.empty())
                Reply(client, BuildValuesMessage(kValuesUpdated, current));
            break;
        }
        case kUnsubscribeWhat: HandleUnsubscribe(client, m); break;
        case kRemoveSubscription:
            for (const ControlPointAddress& address : ReadAddresses(m))
                client.subscriptions.erase(address);
            break;
        case kRemoveAllSubscriptions: client.subscriptions.clear(); break;
        case kSetValues: HandleSetValues(client, m); break;
        case kRequestValues:
        {
            String key;
            if (m.FindString("k", 0, key).IsSuccess())
                Reply(client, BuildValuesMessage(kRequestAnswered, CurrentValues(ReadAddresses(m)), &key));
            break;
        }
        default: break; // unsubscriptions, named-message patterns and the rest need no answer
    }
}

void Simulator::Engine::HandleSetValues(Client& client, const Message& message)
{
    const std::vector<ControlPointAddress> addresses = ReadAddresses(message);
    const std::vector<ControlPointValue> values = ReadValues(message, addresses.size());
    ValuePairs changes;
    for (size_t i = 0; i < values.size(); ++i)
    {
        changes.emplace_back(addresses[i], values[i]);
        if (mOnValueRead)
            mOnValueRead(addresses[i], client.io->lastRead);
        if (mOnChange)
            mOnChange(DescribeChange(addresses[i], values[i]));
    }
    Publish(changes); // the writer hears its own write too
}

void Simulator::Engine::Publish(const ValuePairs& changes, bool atSystem)
{
    {
        const std::lock_guard<std::mutex> lock(mValuesLock);
        for (const auto& [address, value] : changes)
            StoreLocked(address, value);
    }
    if (LinksSilent())
        return;
    for (const auto& client : mClients)
    {
        ValuePairs wanted;
        for (const auto& change : changes)
            if (client->subscriptions.contains(change.first))
                wanted.push_back(change);
        if (wanted.empty())
            continue;
        client->Send(BuildValuesMessage(kValuesUpdated, wanted));
        if (atSystem && mOnValueSent)
            for (const auto& change : wanted)
                client->unsentChanges.push_back(change.first);
    }
}

void Simulator::Engine::HandleSubscribe(Client& client, const Message& message)
{
    for (MessageFieldIterator field = message.GetFieldNameIterator(); field.HasData(); field.Advance())
    {
        const std::string_view name(field.GetFieldName().View());
        if (!StartsWith(name, kSubscribePrefix))
            continue;
        const String pattern(std::string(name.substr(kSubscribePrefix.size())).c_str());
        // A filter that does not rebuild lets everything through, as a subscription without one does.
        ConstQueryFilterRef filter;
        MessageRef archive;
        if (message.FindMessage(field.GetFieldName(), 0, archive).IsSuccess() && archive)
            filter = RebuildQueryFilter(*archive);
        if (client.entryPatterns.AddPathPattern(pattern, filter).IsSuccess())
            SendEntries(client, pattern, filter);
    }
}

void Simulator::Engine::HandleUnsubscribe(Client& client, const Message& message)
{
    // The key is itself a pattern over the subscriptions' keys: escaped for one subscription, "*" for them all.
    String key;
    if (message.FindString("!SnKy", 0, key).IsError())
        return;
    const StringMatcher keys(key, true);
    std::vector<String> doomed;
    for (auto it = client.entryPatterns.GetPatterns().GetIterator(); it.HasData(); it.Advance())
        if (keys.Match((std::string(kSubscribePrefix) + std::string(it.GetKey().View())).c_str()))
            doomed.push_back(it.GetKey());
    for (const String& pattern : doomed)
        (void)client.entryPatterns.RemovePathPattern(pattern);
}

/// A new subscription hears the entries that it matches, and a trajectory's own path its node order too.
void Simulator::Engine::SendEntries(Client& client, const String& pattern, const ConstQueryFilterRef& filter)
{
    PathMatcher matcher;
    if (matcher.AddPathPattern(pattern, filter).IsError())
        return;
    MessageRef entries = ObtainMessage(kEntriesWhat);
    MessageRef index = ObtainMessage(kIndexWhat);
    if (!entries || !index)
        return;
    {
        const std::lock_guard<std::mutex> lock(mDatabaseLock);
        for (const auto& [path, entry] : mDatabase.GetEntries())
            if (matcher.MatchesPath(path.c_str(), entry.GetItemPointer()) &&
                entries->AddMessage(String((std::string(kEntryPathPrefix) + path).c_str()), entry).IsError())
                return;
        const std::string indexPath(pattern.View());
        if (mDatabase.HasIndex(indexPath))
            for (const std::string& item : mDatabase.IndexItems(indexPath))
                if (index->AddString(String((std::string(kEntryPathPrefix) + indexPath).c_str()), String(item.c_str()))
                        .IsError())
                    return;
    }
    if (entries->GetNumNames() > 0)
        Reply(client, entries);
    if (index->GetNumNames() > 0)
        Reply(client, index);
}

/// Each client hears, in one '!Pr2', the changed entries that its subscriptions let through, and as removed those
/// that went or that a filter now refuses; and in one '!Pr4' the node-order changes of the trajectories whose own
/// path it subscribed to.
void Simulator::Engine::PublishEntries(const Database::Update& update)
{
    if (LinksSilent())
        return;
    for (const auto& client : mClients)
    {
        MessageRef entries = ObtainMessage(kEntriesWhat);
        MessageRef index = ObtainMessage(kIndexWhat);
        if (!entries || !index)
            return;
        bool failed = false;
        for (const auto& [path, entry] : update.entries)
        {
            const String wirePath((std::string(kEntryPathPrefix) + path).c_str());
            if (entry && client->entryPatterns.MatchesPath(path.c_str(), entry.GetItemPointer()))
                failed |= entries->AddMessage(wirePath, entry).IsError();
            else if (client->entryPatterns.MatchesPath(path.c_str()))
                failed |= entries->AddString(kRemovedEntriesField, wirePath).IsError();
        }
        for (const auto& [path, item] : update.indexItems)
            if (client->entryPatterns.GetPatterns().ContainsKey(String(path.c_str())))
                failed |= index->AddString(String((std::string(kEntryPathPrefix) + path).c_str()), String(item.c_str()))
                              .IsError();
        if (failed)
            continue; // a partial update would leave the client's mirror wrong without a word
        if (entries->GetNumNames() > 0)
            client->Send(entries);
        if (index->GetNumNames() > 0)
            client->Send(index);
    }
}

} // namespace simulator
