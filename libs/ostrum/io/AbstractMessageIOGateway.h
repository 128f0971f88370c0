#pragma once

#include "ostrum/base/NotCopyable.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/io/DataIO.h"
#include "ostrum/io/GatewayMessageReceiver.h"
#include "ostrum/io/PulseNode.h"

/// The base of every gateway, which turns Messages into bytes on a DataIO and bytes back into Messages. It owns the
/// queue of Messages waiting to go out, the DataIO, and the hosed state of a broken stream: a hosed gateway refuses
/// new Messages ("Bad Object"), has nothing to output, and its input and output steps give -1 until Reset.
///
/// A session drives a gateway from its server's loop: DoInput with itself as receiver when the socket is readable,
/// DoOutput when it is writable and HasBytesToOutput. ExecuteSynchronousMessaging drives it outside any loop until it
/// has what it waits for. As a receiver, a gateway queues what it is given for its own output, so one gateway can feed
/// another. It never asks for a pulse.
///
/// A gateway belongs to the thread that runs it; nothing is locked. Messages cross threads only by reference.
namespace ostrum
{

class AbstractMessageIOGateway : public RefCountable, public AbstractGatewayMessageReceiver, public PulseNode
{
public:
    AbstractMessageIOGateway() = default;
    ~AbstractMessageIOGateway() override = default;
    AbstractMessageIOGateway(const AbstractMessageIOGateway&) = delete;
    AbstractMessageIOGateway& operator=(const AbstractMessageIOGateway&) = delete;

    /// Queues the Message behind the others: "Bad Object" when hosed, "Out of Memory" when the queue cannot grow.
    [[nodiscard]] virtual status_t AddOutgoingMessage(const MessageRef& message);

    virtual bool IsReadyForInput() const { return true; }
    virtual bool HasBytesToOutput() const = 0;

    /// The DataIO's, or kTimeNever without one.
    virtual uint64_t GetOutputStallLimit() const;

    virtual void Shutdown();

    /// Empties the outgoing queue and clears hosed; subclasses forget their partial frames too.
    virtual void Reset();

    virtual void FlushOutput();

    /// Uses `dataIO` (held as counted or not, as the reference is); packet mode when it is a PacketDataIO.
    virtual void SetDataIO(const DataIORef& dataIO);

    /// Writes up to `maxBytes` and flushes once the output has drained. The bytes written, or -1 when hosed.
    int32_t DoOutput(uint32_t maxBytes = UINT32_MAX);

    /// Reads up to `maxBytes` as one input pass of `receiver`, delivering every complete Message. The bytes read, or
    /// -1 when hosed.
    int32_t DoInput(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes = UINT32_MAX);

    /// Runs input and output on the DataIO's sockets until IsAwaitingSynchronousReply is false, delivering what
    /// arrives to `receiver`; without one it never reads. "Bad Object" without a DataIO or its sockets, "Timed Out"
    /// once `timeoutMicros` (kTimeNever: none) has passed, "I/O Error" when the wait, input or output failed first.
    [[nodiscard]] virtual status_t ExecuteSynchronousMessaging(AbstractGatewayMessageReceiver* receiver,
                                                               uint64_t timeoutMicros = kTimeNever);

    /// The receiver face: queues the Message for output.
    void MessageReceivedFromGateway(const MessageRef& message, void* userData) override;

    const DataIORef& GetDataIO() const { return mDataIO; }
    PacketDataIO* GetPacketDataIO() const { return mPacketDataIO; }
    uint32_t GetMaximumPacketSize() const { return mMaximumPacketSize; }
    bool IsPacketMode() const { return mMaximumPacketSize > 0; }

    Queue<MessageRef>& GetOutgoingMessageQueue() { return mOutgoingMessages; }
    const Queue<MessageRef>& GetOutgoingMessageQueue() const { return mOutgoingMessages; }

    bool IsHosed() const { return mHosed; }

    bool GetFlushOnEmpty() const { return mFlushOnEmpty; }
    void SetFlushOnEmpty(bool flush) { mFlushOnEmpty = flush; }

    /// Whether received datagrams name their sender in field "_rl".
    bool GetRemoteLocationTaggingEnabled() const { return mRemoteLocationTagging; }
    void SetRemoteLocationTaggingEnabled(bool enabled) { mRemoteLocationTagging = enabled; }

    /// Writes up to `maxBytes`: the bytes written, or -1 when hosed.
    virtual int32_t DoOutputImplementation(uint32_t maxBytes) = 0;

    /// Reads up to `maxBytes`, delivering each complete Message with `receiver.DeliverMessage`: the bytes read, or -1
    /// when hosed.
    virtual int32_t DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) = 0;

protected:
    void SetHosed() { mHosed = true; }

    /// What the synchronous loop waits for: here, until all output is written.
    virtual bool IsAwaitingSynchronousReply() const { return HasBytesToOutput(); }

    // What a synchronous loop delivers passes through these on its way to the real receiver (which may be null), so
    // that a gateway can take out what it waits for.
    virtual void CallMessageReceivedFromGateway(const MessageRef& message, void* userData,
                                                AbstractGatewayMessageReceiver* receiver);
    virtual void CallAfterMessageReceivedFromGateway(const MessageRef& message, void* userData,
                                                     AbstractGatewayMessageReceiver* receiver);
    virtual void CallBeginMessageReceivedFromGatewayBatch(AbstractGatewayMessageReceiver* receiver);
    virtual void CallEndMessageReceivedFromGatewayBatch(AbstractGatewayMessageReceiver* receiver);

    /// The loop of ExecuteSynchronousMessaging, for subclasses that queue something first.
    [[nodiscard]] status_t RunSynchronousLoop(AbstractGatewayMessageReceiver* receiver, uint64_t timeoutMicros);

    /// Whether the DataIO has both select sockets.
    bool HasSelectSockets() const;

private:
    class ScratchProxyReceiver;

    Queue<MessageRef> mOutgoingMessages;
    DataIORef mDataIO;
    PacketDataIO* mPacketDataIO = nullptr;
    uint32_t mMaximumPacketSize = 0;
    bool mHosed = false;
    bool mFlushOnEmpty = true;
    bool mRemoteLocationTagging = true;
};

using AbstractMessageIOGatewayRef = Ref<AbstractMessageIOGateway>;

} // namespace ostrum
