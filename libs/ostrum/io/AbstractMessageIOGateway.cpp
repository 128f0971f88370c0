/*
 * Holds what gateways share: the outgoing queue, the DataIO and the hosed flag, with the encoding
 * and decoding left to the subclass's DoOutputImplementation and DoInputImplementation. DoOutput
 * and DoInput wrap those two with flushing and the bracketing of an input pass. RunSynchronousLoop
 * calls both from a private select loop until IsAwaitingSynchronousReply turns false, and sends
 * arriving Messages through a proxy so that the gateway's own virtual hooks see them before the
 * receiver does.
 */
#include "ostrum/io/AbstractMessageIOGateway.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/net/SocketMultiplexer.h"

namespace ostrum
{

/// Lets the gateway look at every Message of a synchronous loop before the real receiver does.
class AbstractMessageIOGateway::ScratchProxyReceiver : public AbstractGatewayMessageReceiver
{
public:
    ScratchProxyReceiver(AbstractMessageIOGateway& gateway, AbstractGatewayMessageReceiver* receiver)
        : mGateway(gateway), mReceiver(receiver)
    {
    }

    void MessageReceivedFromGateway(const MessageRef& message, void* userData) override
    {
        // Goes through the gateway's virtual hook rather than straight to mReceiver, so a subclass
        // can keep back the reply it waits for. The hook also deals with a null mReceiver.
        mGateway.CallMessageReceivedFromGateway(message, userData, mReceiver);
    }
    void AfterMessageReceivedFromGateway(const MessageRef& message, void* userData) override
    {
        mGateway.CallAfterMessageReceivedFromGateway(message, userData, mReceiver);
    }
    void BeginMessageReceivedFromGatewayBatch() override
    {
        mGateway.CallBeginMessageReceivedFromGatewayBatch(mReceiver);
    }
    void EndMessageReceivedFromGatewayBatch() override { mGateway.CallEndMessageReceivedFromGatewayBatch(mReceiver); }

private:
    AbstractMessageIOGateway& mGateway;
    AbstractGatewayMessageReceiver* mReceiver;
};

status_t AbstractMessageIOGateway::AddOutgoingMessage(const MessageRef& message)
{
    if (mHosed)
        return kBadObject;
    return mOutgoingMessages.Append(message) ? kSuccess : kOutOfMemory;
}

uint64_t AbstractMessageIOGateway::GetOutputStallLimit() const
{
    return mDataIO ? mDataIO->GetOutputStallLimit() : kTimeNever;
}

void AbstractMessageIOGateway::Shutdown()
{
    if (mDataIO)
        mDataIO->Shutdown();
}

// The DataIO stays attached; only the queue and the hosed flag are reset.
void AbstractMessageIOGateway::Reset()
{
    mOutgoingMessages.Clear();
    mHosed = false;
}

void AbstractMessageIOGateway::FlushOutput()
{
    if (mDataIO)
        mDataIO->FlushOutput();
}

void AbstractMessageIOGateway::SetDataIO(const DataIORef& dataIO)
{
    mDataIO = dataIO;
    // This is a plain pointer into the object that mDataIO refers to, so the two must change
    // together. DataIO is a virtual base of PacketDataIO, which rules out a static_cast. For a
    // stream the cast gives null and the packet size becomes 0, which IsPacketMode reads as false.
    mPacketDataIO = dynamic_cast<PacketDataIO*>(mDataIO.GetItemPointer());
    mMaximumPacketSize = mPacketDataIO ? mPacketDataIO->GetMaximumPacketSize() : 0;
}

int32_t AbstractMessageIOGateway::DoOutput(uint32_t maxBytes)
{
    const int32_t result = DoOutputImplementation(maxBytes);
    // Asked after the write, so the flush comes once, with the call that drained the output. A
    // call that wrote nothing or failed does not flush.
    if (result > 0 && mFlushOnEmpty && !HasBytesToOutput())
        FlushOutput();
    return result;
}

int32_t AbstractMessageIOGateway::DoInput(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes)
{
    // The named local lives until the implementation has returned, so the pass spans the whole
    // read; an unnamed temporary would end before the first byte was read.
    const InputPass pass(receiver);
    return DoInputImplementation(receiver, maxBytes);
}

status_t AbstractMessageIOGateway::ExecuteSynchronousMessaging(AbstractGatewayMessageReceiver* receiver,
                                                               uint64_t timeoutMicros)
{
    if (!HasSelectSockets())
        return kBadObject;
    return RunSynchronousLoop(receiver, timeoutMicros);
}

bool AbstractMessageIOGateway::HasSelectSockets() const
{
    return mDataIO && HasSocketHandle(mDataIO->GetReadSelectSocket()) &&
           HasSocketHandle(mDataIO->GetWriteSelectSocket());
}

status_t AbstractMessageIOGateway::RunSynchronousLoop(AbstractGatewayMessageReceiver* receiver, uint64_t timeoutMicros)
{
    // Checked here as well because subclasses may call this loop without going through
    // ExecuteSynchronousMessaging.
    if (!HasSelectSockets())
        return kBadObject;
    // The handles are read once for the whole loop, so the DataIO must not be replaced while it
    // runs, for instance from a receiver's callback.
    const int32_t readSocket = GetSocketHandle(mDataIO->GetReadSelectSocket());
    const int32_t writeSocket = GetSocketHandle(mDataIO->GetWriteSelectSocket());
    ScratchProxyReceiver proxy(*this, receiver);
    // A timeout too long for the clock waits for ever rather than wrapping to a deadline already past.
    const uint64_t deadline = SaturatingAdd(GetRunTimeMicros(), timeoutMicros);

    SocketMultiplexer multiplexer;
    // The goal is tested before the clock: with a timeout of 0, a gateway that waits for nothing
    // succeeds, while one with work left times out before any transfer.
    while (IsAwaitingSynchronousReply())
    {
        if (GetRunTimeMicros() >= deadline)
            return kTimedOut;
        if (receiver)
            (void)multiplexer.RegisterSocket(readSocket, SocketMultiplexer::kReadReady);
        // Writability is asked for only while output is waiting. An idle socket is nearly always
        // writable and would wake the loop again and again.
        if (HasBytesToOutput())
            (void)multiplexer.RegisterSocket(writeSocket, SocketMultiplexer::kWriteReady);
        if (multiplexer.WaitForEvents(deadline) < 0)
            break;

        if (multiplexer.IsSocketSignalled(writeSocket, SocketMultiplexer::kWriteReady) && DoOutput(UINT32_MAX) < 0)
            break;
        // Input goes to the proxy, not to the receiver, or the hooks would be bypassed.
        if (multiplexer.IsSocketSignalled(readSocket, SocketMultiplexer::kReadReady) && DoInput(proxy, UINT32_MAX) < 0)
            break;
    }
    // Asked again after a break, because the last step may have delivered the reply before it
    // failed, as when a peer answers and then closes. That counts as success.
    return IsAwaitingSynchronousReply() ? kIOError : kSuccess;
}

// The receiver interface returns nothing, so a Message that the queue refuses is dropped without
// word to the sender.
void AbstractMessageIOGateway::MessageReceivedFromGateway(const MessageRef& message, void*)
{
    (void)AddOutgoingMessage(message);
}

// An override that takes a Message for itself simply does not call this version.
void AbstractMessageIOGateway::CallMessageReceivedFromGateway(const MessageRef& message, void* userData,
                                                              AbstractGatewayMessageReceiver* receiver)
{
    if (receiver)
        receiver->MessageReceivedFromGateway(message, userData);
}

void AbstractMessageIOGateway::CallAfterMessageReceivedFromGateway(const MessageRef& message, void* userData,
                                                                   AbstractGatewayMessageReceiver* receiver)
{
    if (receiver)
        receiver->AfterMessageReceivedFromGateway(message, userData);
}

void AbstractMessageIOGateway::CallBeginMessageReceivedFromGatewayBatch(AbstractGatewayMessageReceiver* receiver)
{
    if (receiver)
        receiver->BeginMessageReceivedFromGatewayBatch();
}

void AbstractMessageIOGateway::CallEndMessageReceivedFromGatewayBatch(AbstractGatewayMessageReceiver* receiver)
{
    if (receiver)
        receiver->EndMessageReceivedFromGatewayBatch();
}

} // namespace ostrum
