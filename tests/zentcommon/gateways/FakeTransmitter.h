#pragma once

#include "zentcommon/gateways/NetworkInterfaces.h"

#include "ostrum/message/Message.h"
#include "support/Bytes.h"
#include "support/Flattened.h"

#include <string>
#include <vector>

namespace zentcommon
{

/// Stands for the connection module: keeps every message a gateway sends, with its link, and notes the other calls.
class FakeTransmitter : public INetworkTransmitter
{
public:
    status_t SendMessage(const MessageRef& message, uint64_t link) override
    {
        if (sendFailure.IsError())
            return sendFailure;
        sent.push_back(message);
        links.push_back(link);
        return kSuccess;
    }
    bool IsReadyForOutput(uint64_t) const override { return ready; }
    void RequestGeneratorCallback(uint64_t) override { ++generatorRequests; }
    void PendingUndoTitleChanged(const String& title) override { undoTitles.emplace_back(title.GetCharacters()); }
    String GetUndoKey(uint32_t, const IControlPointAddressSet*, const IControlPointValueSet*, int32_t,
                      const String& batchLabel) override
    {
        labels.emplace_back(batchLabel.GetCharacters());
        return undoKey;
    }

    /// The what codes sent, in order.
    std::vector<uint32_t> WhatCodes() const
    {
        std::vector<uint32_t> codes;
        for (const MessageRef& message : sent)
            codes.push_back(message->what);
        return codes;
    }

    std::vector<MessageRef> sent;
    std::vector<uint64_t> links;
    std::vector<std::string> undoTitles;
    std::vector<std::string> labels;
    String undoKey;
    status_t sendFailure;
    bool ready = true;
    int generatorRequests = 0;
};

/// The flattened form of a Message, as it travels inside a frame.
inline support::Bytes WireForm(const MessageRef& message)
{
    return support::Flattened(*message);
}

} // namespace zentcommon
