#pragma once

#include "FakeTransmitter.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/message/BatchMessage.h"
#include "zentcommon/gateways/BasicAutomationUpdateGateway.h"
#include "zentcommon/gateways/NetworkAutomationUpdateGateway.h"
#include "zentcommon/gateways/ReducerAutomationUpdateGateway.h"
#include "zentcommon/util/PointerLetters.h"

#include <string>
#include <vector>

namespace zentcommon
{

/// The automation chain as the connection module builds it: basic, reducer and network gateway over a fake
/// transmitter. Detached in the owner's order before it goes.
struct AutomationStack
{
    explicit AutomationStack(bool raw = false)
        : network(new NetworkAutomationUpdateGateway(raw, false, &transmitter, 1)),
          reducer(new ReducerAutomationUpdateGateway(network.GetItemPointer())),
          basic(new BasicAutomationUpdateGateway(nullptr, reducer.GetItemPointer()))
    {
    }

    ~AutomationStack()
    {
        basic->DetachAllSubscribers();
        reducer->DetachAllSubscribers();
        network->DetachAllSubscribers();
    }

    void Connect() { network->LinkConnected(); }
    void Disconnect() { network->LinkDisconnected(); }

    /// One batch of replies, as the link delivers it.
    void Receive(const std::vector<MessageRef>& replies)
    {
        network->BeginMessageBatch();
        for (const MessageRef& reply : replies)
            (void)network->MessageReceived(reply);
        network->EndMessageBatch();
    }

    /// The messages sent since the last call, with request batches opened up.
    std::vector<MessageRef> TakeSent()
    {
        std::vector<MessageRef> flat;
        for (const MessageRef& message : transmitter.sent)
            Unbatch(message, flat);
        transmitter.sent.clear();
        return flat;
    }

    static void Unbatch(const MessageRef& message, std::vector<MessageRef>& flat)
    {
        if (message->what != kBatchMessageWhat)
        {
            flat.push_back(message);
            return;
        }
        MessageRef item;
        for (uint32_t i = 0; message->FindMessage(String(kBatchMessagesField), i, item).IsSuccess(); ++i)
            Unbatch(item, flat);
    }

    FakeTransmitter transmitter;
    Ref<NetworkAutomationUpdateGateway> network;
    Ref<ReducerAutomationUpdateGateway> reducer;
    Ref<BasicAutomationUpdateGateway> basic;
};

/// The key that names a subscriber face on the wire.
inline std::string KeyOf(const IAutomationSubscriber* subscriber)
{
    return PointerToLetters(subscriber).GetCharacters();
}

/// The server's form of a project path.
inline String ServerPath(const char* path)
{
    return String("/host/system/csproj/").WithAppended(path);
}

inline MessageRef EntryWith(int32_t value)
{
    MessageRef entry = ObtainMessage(FourCC("dbop"));
    (void)entry->AddInt32(String("n"), value);
    return entry;
}

/// '!Pr2' with the entries and removals given by project path.
inline MessageRef EntryReply(const std::vector<std::pair<const char*, MessageRef>>& entries)
{
    MessageRef reply = ObtainMessage(FourCC("!Pr2"));
    for (const auto& [path, entry] : entries)
    {
        if (entry)
            (void)reply->AddMessage(ServerPath(path), entry);
        else
            (void)reply->AddString(String("!SnRd"), ServerPath(path));
    }
    return reply;
}

/// The pong that the server sends for a subscription source announcement.
inline MessageRef SourcePong(const std::string& sources)
{
    MessageRef pong = ObtainMessage(FourCC("!Pr5"));
    (void)pong->AddString(String("sub_src"), String(sources.c_str()));
    return pong;
}

} // namespace zentcommon
