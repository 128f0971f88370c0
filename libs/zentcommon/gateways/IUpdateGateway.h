#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Message.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// The common ground of every update gateway and every subscriber. A gateway is a counted object through which
/// clients reach the processor's data: requests travel upstream towards the network, updates come back downstream
/// and end in subscriber callbacks. Gateways are stacked; each is registered with the one upstream of it as that
/// gateway's subscriber.
///
/// Everything here runs on the one dispatch thread (the host's message thread) and takes no lock; only the
/// reference count of a gateway is atomic.
namespace zentcommon
{

/// Decides whether a request may pass. Without a policy every request passes.
class IAccessPolicyProvider
{
public:
    virtual ~IAccessPolicyProvider() = default;

    /// The meaning of the three words is the policy's own.
    virtual bool IsAccessAllowed(uint32_t /*what*/, const void* /*subject*/, uint32_t /*flags*/) const { return true; }
};

/// The update batches of one gateway: while the nest count is above 0 the gateway holds its subscriber callbacks
/// back. The serial tells two batches apart; it grows by one each time the outermost batch opens, skips 0 when it
/// wraps, and is 0 only before the first batch.
class IUpdateGateway : public RefCountable, public IAccessPolicyProvider
{
public:
    uint32_t GetUpdateBatchSerial() const { return mUpdateBatchSerial; }
    uint32_t GetUpdateNestCount() const { return mUpdateNestCount; }
    bool IsInUpdateBatch() const { return mUpdateNestCount > 0; }

protected:
    IUpdateGateway() = default;
    IUpdateGateway(const IUpdateGateway&) = delete;
    IUpdateGateway& operator=(const IUpdateGateway&) = delete;

    /// True when this opened the outermost batch.
    bool IncrementUpdateNestCount();

    /// True when this closed the outermost batch. Closing more batches than were opened fails the library's
    /// assertion.
    bool DecrementUpdateNestCount();

private:
    uint32_t mUpdateBatchSerial = 0;
    uint32_t mUpdateNestCount = 0;
};

/// What every subscriber can be told. A class that has both subscriber faces holds this base twice, once per face,
/// so each face keeps its own gateway pointer, and one override of ServerMessageReceived serves both.
class IUpdateGatewaySubscriber
{
public:
    virtual ~IUpdateGatewaySubscriber() = default;

    /// A server message that the gateway passes on without reading it. "Unimplemented" unless overridden.
    [[nodiscard]] virtual status_t ServerMessageReceived(const MessageRef& message);

protected:
    IUpdateGatewaySubscriber() = default;
    IUpdateGatewaySubscriber(const IUpdateGatewaySubscriber&) = default;
    IUpdateGatewaySubscriber& operator=(const IUpdateGatewaySubscriber&) = default;
};

} // namespace zentcommon
