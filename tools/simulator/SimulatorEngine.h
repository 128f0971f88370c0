#pragma once

#include "simulator/Simulator.h"

#include "ostrum/base/ByteReader.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/io/MessageIOGateway.h"
#include "ostrum/io/TCPSocketDataIO.h"
#include "ostrum/io/UDPSocketDataIO.h"
#include "ostrum/matching/PathMatcher.h"
#include "ostrum/matching/QueryFilter.h"
#include "ostrum/matching/StringMatcher.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/NetworkInterfaces.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "ostrum/net/SocketTransfer.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

/// The inside of a Simulator, shared by its two sources: Simulator.cpp runs the loop thread and its sockets (the
/// listeners, discovery, pings, the meter streams) and keeps the values; SimulatorLinks.cpp answers what clients send
/// on the two links and tells them what changed. Not for use outside the simulator.
namespace simulator
{

using namespace ostrum;
using namespace zentcommon;

inline constexpr uint32_t kPingWhat = FourCC("!Pc9");
inline constexpr uint32_t kPongWhat = FourCC("!Pr5");
inline constexpr uint32_t kMaxIncomingMessageBytes = 16 * 1024 * 1024;

struct AddressLess
{
    bool operator()(const ControlPointAddress& a, const ControlPointAddress& b) const
    {
        return a.components < b.components;
    }
};

using AddressSet = std::set<ControlPointAddress, AddressLess>;
using ValuePairs = std::vector<std::pair<ControlPointAddress, ControlPointValue>>;

/// Addresses written in the simulator's own sources; a text that does not parse is a fault of those.
inline ControlPointAddress Address(std::string_view text)
{
    ControlPointAddress address;
    const status_t status = ParseAddress(text, address);
    OSTRUM_ASSERT(status.IsSuccess(), "the simulator's own address texts parse");
    return address;
}

/// The system's clock, in nanoseconds, never 0.
inline int64_t SystemTimeNanos()
{
    return static_cast<int64_t>(GetRunTimeMicros()) * 1000 + 1;
}

/// A link's socket that remembers when it last read and wrote any bytes.
class TimedSocketDataIO : public TCPSocketDataIO
{
public:
    using TCPSocketDataIO::TCPSocketDataIO;

    int32_t Read(void* buffer, uint32_t size) override
    {
        const int32_t read = TCPSocketDataIO::Read(buffer, size);
        if (read > 0)
            lastRead = std::chrono::steady_clock::now();
        return read;
    }

    int32_t Write(const void* bytes, uint32_t size) override
    {
        const int32_t written = TCPSocketDataIO::Write(bytes, size);
        if (written > 0)
            lastWrite = std::chrono::steady_clock::now();
        return written;
    }

    Simulator::SteadyTime lastRead;
    Simulator::SteadyTime lastWrite;
};

/// One connected client on one link.
class Client : public AbstractGatewayMessageReceiver
{
public:
    using Handler = std::function<void(Client&, const MessageRef&)>;

    Client(const ConstSocketRef& socket, HeardMessage::Channel link, uint32_t number, Handler handler)
        : channel(link), id(number), mSocket(socket), mHandler(std::move(handler))
    {
        Ref<TimedSocketDataIO> timed(new TimedSocketDataIO(socket, false));
        io = timed.GetItemPointer();
        gateway->SetDataIO(timed);
        gateway->SetMaxIncomingMessageSize(kMaxIncomingMessageBytes);
    }

    void MessageReceivedFromGateway(const MessageRef& message, void*) override
    {
        if (message)
            mHandler(*this, message);
    }

    int32_t Handle() const { return GetSocketHandle(mSocket); }

    void Send(const MessageRef& message)
    {
        if (message)
            (void)gateway->AddOutgoingMessage(message);
    }

    const HeardMessage::Channel channel;
    const uint32_t id;
    Ref<MessageIOGateway> gateway{new MessageIOGateway};
    TimedSocketDataIO* io = nullptr; ///< the gateway's, which owns it
    /// Values made at the system that are queued for this client and not yet wholly written, when they are timed.
    std::vector<ControlPointAddress> unsentChanges;
    AddressSet subscriptions;
    /// The entry subscriptions by server path, each with the filter that it came with.
    PathMatcher entryPatterns;
    /// Its link has closed; it leaves the list once the pass over the clients is done.
    bool closed = false;

private:
    ConstSocketRef mSocket;
    Handler mHandler;
};

class Simulator::Engine
{
public:
    Engine(const SimulatorSettings& settings, Simulator& owner)
        : mSettings(settings),
          mOnChange(owner.onChange),
          mOnValueRead(owner.onValueRead),
          mOnValueSent(owner.onValueSent)
    {
        Seed();
    }

    ~Engine() { Stop(); }

    status_t Start(std::string& error);
    void Stop();
    bool IsRunning() const { return mRunning.load(); }

    void Post(std::function<void()> command);

    /// Stored at once, so that a stopped system keeps it for the next Start.
    void SetValue(const ControlPointAddress& address, const ControlPointValue& value)
    {
        {
            const std::lock_guard<std::mutex> lock(mValuesLock);
            StoreLocked(address, value);
        }
        Post([this, address, value] { Publish({{address, value}}, true); });
    }

    void SetMuted(bool muted) { mMuted.store(muted); }
    void SetMetersMuted(bool muted) { mMetersMuted.store(muted); }
    uint32_t GetNumMeterRoundsSent() const { return mMeters.GetNumRoundsSent(); }

    void SetMeter(const ControlPointAddress& address, float decibels)
    {
        Post([this, address, decibels] { (void)mMeters.SetReading(address, decibels); });
    }
    void SetLinksMuted(bool muted) { mLinksMuted.store(muted); }
    bool LinksSilent() const { return mMuted.load() || mLinksMuted.load(); }

    std::vector<HeardMessage> TakeHeard()
    {
        const std::lock_guard<std::mutex> lock(mHeardLock);
        return std::exchange(mHeard, {});
    }

    void SendToClients(const MessageRef& message)
    {
        Post(
            [this, message]
            {
                for (const auto& client : mClients)
                    client->Send(message);
            });
    }

    void DropLinks()
    {
        Post(
            [this]
            {
                mClients.clear();
                mNumClients.store(0);
            });
    }

    ControlPointValue GetValue(const ControlPointAddress& address) const
    {
        const std::lock_guard<std::mutex> lock(mValuesLock);
        const auto found = mValues.find(address);
        return found != mValues.end() ? found->second : ControlPointValue();
    }

    /// Applied at once, so that a stopped system keeps the changes for the next Start.
    void ChangeDatabase(const DatabaseChanges& changes)
    {
        Database::Update update;
        {
            const std::lock_guard<std::mutex> lock(mDatabaseLock);
            update = mDatabase.Apply(changes);
        }
        if (!update.IsEmpty())
            Post([this, update] { PublishEntries(update); });
    }

    MessageRef GetEntry(std::string_view path) const
    {
        const std::lock_guard<std::mutex> lock(mDatabaseLock);
        return mDatabase.Find(path);
    }

    uint32_t GetNumClients() const { return mNumClients.load(); }
    uint32_t GetNumDiscoveryInterfaces() const { return mNumDiscoveryInterfaces.load(); }

private:
    void Seed();
    void StoreLocked(const ControlPointAddress& address, const ControlPointValue& value) { mValues[address] = value; }
    bool CurrentValue(const ControlPointAddress& address, ControlPointValue& value) const;
    ValuePairs CurrentValues(const std::vector<ControlPointAddress>& addresses) const;

    status_t OpenListener(uint16_t port, ConstSocketRef& listener, std::string& error);
    status_t OpenDiscovery(std::string& error);
    status_t OpenPing(std::string& error);
    std::vector<uint32_t> MulticastInterfaces() const;
    void CloseAll();

    void Run();
    void RunCommands();
    void Register(SocketMultiplexer& multiplexer);
    void ServeDiscovery();
    void ServePings();
    void Hear(HeardMessage heard);
    void HearLink(const Client& client, const Message& message);
    void AnswerDiscovery(const Message& query, const IPAddress& from, uint16_t port);
    void Accept(const ConstSocketRef& listener);
    void ServeClients(const SocketMultiplexer& multiplexer);
    void PushClock();

    void Handle(Client& client, const MessageRef& message, uint32_t depth = 0);
    void HandleSubscribe(Client& client, const Message& message);
    void HandleSetValues(Client& client, const Message& message);
    void HandleUnsubscribe(Client& client, const Message& message);
    void SendEntries(Client& client, const String& pattern, const ConstQueryFilterRef& filter);
    void PublishEntries(const Database::Update& update);
    /// `atSystem`: the changes were made here, not written by a client.
    void Publish(const ValuePairs& changes, bool atSystem = false);
    void Reply(Client& client, const MessageRef& message);

    const SimulatorSettings& mSettings;
    std::function<void(const std::string&)>& mOnChange;
    decltype(Simulator::onValueRead)& mOnValueRead;
    decltype(Simulator::onValueSent)& mOnValueSent;

    mutable std::mutex mValuesLock; // guards mValues, mCommands and mWakeSender
    std::map<ControlPointAddress, ControlPointValue, AddressLess> mValues;
    std::vector<std::function<void()>> mCommands;

    std::atomic<bool> mMuted{false};
    std::atomic<bool> mLinksMuted{false};
    std::atomic<bool> mMetersMuted{false};
    uint32_t mNextClientNumber = 1;

    std::mutex mHeardLock;
    std::vector<HeardMessage> mHeard; ///< under mHeardLock
    std::atomic<bool> mRunning{false};
    std::atomic<uint32_t> mNumClients{0};
    std::atomic<uint32_t> mNumDiscoveryInterfaces{0};
    std::thread mThread;

    // The loop thread's own, opened by Start and closed once the thread has ended.
    ConstSocketRef mWakeSender;
    ConstSocketRef mWakeReceiver;
    ConstSocketRef mDiscovery;
    ConstSocketRef mControlPointListener;
    ConstSocketRef mAutomationListener;
    ConstSocketRef mPingSocket;
    MeterStreams mMeters{mSettings.meters};
    std::vector<std::unique_ptr<Client>> mClients;
    bool mStopRequested = false;
    uint64_t mNextClockPush = 0;

    mutable std::mutex mDatabaseLock; // guards mDatabase
    Database mDatabase;

    const ControlPointAddress mSystemTime = Address("System TimeBase");
    const ControlPointAddress mLowLevelTime = Address("System LowLevel TimeBase");
    const ControlPointAddress mMeterGeometry = Address("System Meter Geometry");
    const AddressSet mUnanswered{Address("System Pulse"), Address("System Meter Geometry"),
                                 Address("System Meter Fault")};
};

} // namespace simulator
