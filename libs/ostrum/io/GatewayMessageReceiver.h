#pragma once

#include "ostrum/base/NestCount.h"
#include "ostrum/base/NotCopyable.h"
#include "ostrum/message/Message.h"

/// What a gateway delivers incoming Messages to. Deliveries come in batches: the receiver hears Begin once before the
/// first Message of an input pass and End once after the outermost pass, however the passes nest. The party that runs
/// a pass holds an InputPass for it; the gateway delivers each Message with DeliverMessage.
///
/// A receiver belongs to the thread that runs its gateway's input.
namespace ostrum
{

class AbstractGatewayMessageReceiver
{
public:
    virtual ~AbstractGatewayMessageReceiver() = default;

    virtual void MessageReceivedFromGateway(const MessageRef& message, void* userData) = 0;

    /// After MessageReceivedFromGateway of the same Message.
    virtual void AfterMessageReceivedFromGateway(const MessageRef& message, void* userData);

    virtual void BeginMessageReceivedFromGatewayBatch();
    virtual void EndMessageReceivedFromGatewayBatch();

    /// Opens the batch when a pass runs and none is open, then hands the Message over.
    void DeliverMessage(const MessageRef& message, void* userData = nullptr);

    bool IsInBatch() const { return mInBatch; }
    const NestCount& GetInputNestCount() const { return mInputNestCount; }

    /// One input pass for the receiver; the outermost one closes the batch that its deliveries opened.
    class [[nodiscard]] InputPass : NotCopyable
    {
    public:
        explicit InputPass(AbstractGatewayMessageReceiver& receiver) : mReceiver(receiver)
        {
            (void)mReceiver.mInputNestCount.Increment();
        }
        ~InputPass();

    private:
        AbstractGatewayMessageReceiver& mReceiver;
    };

protected:
    AbstractGatewayMessageReceiver() = default;
    AbstractGatewayMessageReceiver(const AbstractGatewayMessageReceiver&) = default;
    AbstractGatewayMessageReceiver& operator=(const AbstractGatewayMessageReceiver&) = default;

private:
    bool mInBatch = false;
    NestCount mInputNestCount;
};

} // namespace ostrum
