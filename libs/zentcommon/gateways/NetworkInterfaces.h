#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// The three faces that join a network gateway to the connection module, all on the dispatch thread. A link
/// selector names the link a gateway speaks on: 0 the control-point link, where messages go unchanged, 1 the
/// automation link, where the connection module wraps them.
namespace zentcommon
{

class IControlPointAddressSet;
class IControlPointValueSet;

inline constexpr uint64_t kControlPointLink = 0;
inline constexpr uint64_t kAutomationLink = 1;

/// The connection module's side: it sends for a gateway.
class INetworkTransmitter
{
public:
    virtual ~INetworkTransmitter() = default;

    virtual void BeginOutgoingBatch(uint64_t /*link*/) {}

    /// Queues the message for the link.
    [[nodiscard]] virtual status_t SendMessage(const MessageRef& message, uint64_t link) = 0;

    virtual void EndOutgoingBatch(uint64_t /*link*/) {}

    virtual bool IsReadyForOutput(uint64_t link) const = 0;

    /// The oldest batch title that the server has not yet confirmed changed; empty when none is left.
    virtual void PendingUndoTitleChanged(const String& /*title*/) {}

    /// Asks for a later GenerateOutput of the data generators, on the dispatch thread.
    virtual void RequestGeneratorCallback(uint64_t /*link*/) {}

    /// The "uk" text of a control-point request; empty means the request carries none.
    virtual String GetUndoKey(uint32_t /*what*/, const IControlPointAddressSet* /*addresses*/,
                              const IControlPointValueSet* /*values*/, int32_t /*reserved*/,
                              const String& /*batchLabel*/)
    {
        return String();
    }
};

/// A gateway's side of a link: for each group of received messages BeginMessageBatch, MessageReceived per message
/// in arrival order, then EndMessageBatch; LinkConnected and LinkDisconnected when the link changes.
class INetworkReceiver
{
public:
    virtual ~INetworkReceiver() = default;

    virtual void BeginMessageBatch() {}

    /// A message from the peer: its content is unchecked, and a failure is only reported back.
    [[nodiscard]] virtual status_t MessageReceived(const MessageRef& message) = 0;

    virtual void EndMessageBatch() {}
    virtual void LinkConnected() {}
    virtual void LinkDisconnected() {}
};

/// A gateway that holds output back until the connection module lets it produce it.
class INetworkDataGenerator
{
public:
    virtual ~INetworkDataGenerator() = default;

    virtual bool HasOutputToGenerate() const = 0;
    virtual void GenerateOutput() = 0;
};

} // namespace zentcommon
