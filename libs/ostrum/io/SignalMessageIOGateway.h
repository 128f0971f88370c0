#pragma once

#include "ostrum/io/AbstractMessageIOGateway.h"

/// A gateway for a wake-up socket: every input pass that reads at least one byte (up to 256, discarded) delivers one
/// fixed signal Message to the receiver. Messages queued for output are discarded; it never has bytes to output.
/// One thread, the one that runs it.
namespace ostrum
{

class SignalMessageIOGateway : public AbstractMessageIOGateway
{
public:
    static constexpr uint32_t kMaxBytesPerRead = 256;

    /// Signals with an empty Message.
    SignalMessageIOGateway() : SignalMessageIOGateway(ObtainMessage()) {}
    explicit SignalMessageIOGateway(const MessageRef& signal) : mSignal(signal) {}
    ~SignalMessageIOGateway() override = default;

    const MessageRef& GetSignalMessage() const { return mSignal; }

    bool HasBytesToOutput() const override { return false; }

    /// Drops every queued Message and reports the budget as written (at most INT32_MAX).
    int32_t DoOutputImplementation(uint32_t maxBytes) override;

    /// -1 without a DataIO; the read's result when it read nothing; else the bytes read, after the signal.
    int32_t DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;

private:
    MessageRef mSignal;
};

} // namespace ostrum
