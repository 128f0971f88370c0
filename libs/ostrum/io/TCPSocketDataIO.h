#pragma once

#include "ostrum/io/DataIO.h"

/// A DataIO over one TCP socket, which it holds by counted reference: the socket closes when the last reference goes.
/// Output that stands still for the stall limit (180 seconds unless changed) makes the event loop end the connection.
/// One thread, the one that runs the socket's loop.
namespace ostrum
{

class TCPSocketDataIO : public DataIO
{
public:
    static constexpr uint64_t kDefaultOutputStallLimitMicros = 180 * kMicrosPerSecond;

    /// Puts the socket into the asked blocking mode; a socket that refuses stays in use, blocking.
    TCPSocketDataIO(const ConstSocketRef& socket, bool blocking);
    ~TCPSocketDataIO() override = default;

    int32_t Read(void* buffer, uint32_t size) override;
    int32_t Write(const void* bytes, uint32_t size) override;

    uint64_t GetOutputStallLimit() const override { return mOutputStallLimit; }
    void SetOutputStallLimit(uint64_t micros) { mOutputStallLimit = micros; }

    /// Sends what the socket holds back for coalescing, now. Nothing once shut down.
    void FlushOutput() override;

    /// Lets the socket go.
    void Shutdown() override { mSocket.Reset(); }

    const ConstSocketRef& GetReadSelectSocket() const override { return mSocket; }
    const ConstSocketRef& GetWriteSelectSocket() const override { return mSocket; }

    bool IsBlocking() const { return mBlocking; }

private:
    ConstSocketRef mSocket;
    bool mBlocking = true;
    bool mDelayedSendEnabled = true;
    uint64_t mOutputStallLimit = kDefaultOutputStallLimitMicros;
};

} // namespace ostrum
