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
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace simulator
{

using namespace ostrum;
using namespace zentcommon;

namespace
{

constexpr uint32_t kPingWhat = FourCC("!Pc9");
constexpr uint32_t kPongWhat = FourCC("!Pr5");
constexpr uint32_t kSubscribeWhat = FourCC("!Pc1");
constexpr uint32_t kUnsubscribeWhat = FourCC("!Pc3");
constexpr uint32_t kBatchWhat = FourCC("!Pc=");
constexpr uint32_t kEntriesWhat = FourCC("!Pr2");
constexpr uint32_t kIndexWhat = FourCC("!Pr4");
constexpr uint32_t kAddSubscription = FourCC("qnt1");
constexpr uint32_t kRemoveSubscription = FourCC("qnt2");
constexpr uint32_t kRemoveAllSubscriptions = FourCC("qnt3");
constexpr uint32_t kSetValues = FourCC("qnt4");
constexpr uint32_t kRequestValues = FourCC("qnt7");
constexpr uint32_t kValuesUpdated = FourCC("qnr1");
constexpr uint32_t kRequestAnswered = FourCC("qnr2");

/// Discovery answers stay under this; a datagram that fills the buffer was cut and is dropped.
constexpr uint32_t kMaxDiscoveryDatagram = 4096;
/// A name lookup carries a tag and a name, and its answer must stay under this.
constexpr uint32_t kMaxLookupDatagram = 2048;
/// Bounds the work that one received set can cause.
constexpr uint64_t kMaxAddressesPerRequest = 65536;
constexpr uint32_t kMaxIncomingMessageBytes = 16 * 1024 * 1024;
constexpr uint32_t kMaxBatchDepth = 8;
/// A client that lets this many replies pile up has stopped reading, and loses its link.
constexpr uint32_t kMaxQueuedReplies = 20000;

/// Entries travel under two segments of the system's own in front of the project path.
constexpr std::string_view kEntryPathPrefix = "/h/s/";
constexpr std::string_view kSubscribePrefix = "SUBSCRIBE:";
constexpr const char* kRemovedEntriesField = "!SnRd";

struct AddressLess
{
    bool operator()(const ControlPointAddress& a, const ControlPointAddress& b) const
    {
        return a.components < b.components;
    }
};

using AddressSet = std::set<ControlPointAddress, AddressLess>;
using ValuePairs = std::vector<std::pair<ControlPointAddress, ControlPointValue>>;

uint8_t TcpIndex(uint32_t portKey)
{
    return (portKey & 0xFF) != 0 ? 255 : static_cast<uint8_t>(portKey >> 16);
}

uint8_t UdpIndex(uint32_t portKey)
{
    return (portKey & 0xFF) != 0 ? 255 : static_cast<uint8_t>(portKey >> 24);
}

uint16_t ShiftedPort(uint16_t base, uint8_t index)
{
    return static_cast<uint16_t>(base + 100u * index);
}

/// Addresses written in this file; a text that does not parse is a fault of this file.
ControlPointAddress Address(std::string_view text)
{
    ControlPointAddress address;
    const status_t status = ParseAddress(text, address);
    OSTRUM_ASSERT(status.IsSuccess(), "the simulator's own address texts parse");
    return address;
}

ControlPointAddress Indexed(std::string_view keywords, int32_t index)
{
    return Address(std::string(keywords) + " " + std::to_string(index));
}

int64_t SystemTimeNanos()
{
    return static_cast<int64_t>(GetRunTimeMicros()) * 1000 + 1;
}

std::vector<uint8_t> FlattenMessage(const Message& message)
{
    std::vector<uint8_t> bytes(message.FlattenedSize());
    ByteWriter out(bytes.data(), bytes.size());
    message.Flatten(out);
    if (out.GetStatus().IsError())
        bytes.clear();
    return bytes;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

/// A Message with "a" and "v" archives of the pairs, and "k" when a key is given.
MessageRef BuildValuesMessage(uint32_t what, const ValuePairs& pairs, const String* key = nullptr)
{
    ListAddressSet addresses;
    ListValueSet values;
    for (const auto& [address, value] : pairs)
        if (!addresses.GetAddresses().Append(address) || !values.GetValues().Append(value))
            return {};
    MessageRef message = SaveSetsToMessage(what, &addresses, &values, 0);
    if (message && key != nullptr && message->AddString("k", *key).IsError())
        return {};
    return message;
}

/// The addresses of the set in the first item of "a", at most kMaxAddressesPerRequest of them.
std::vector<ControlPointAddress> ReadAddresses(const Message& request)
{
    std::vector<ControlPointAddress> result;
    const Ref<IControlPointAddressSet> set = GetAddressSetFromMessage(request);
    AddressSetIterator cursor;
    if (!set || set->GetIterator(cursor).IsError())
        return result;
    while (const ControlPointAddress* address = cursor->GetNextAddress())
    {
        result.push_back(*address);
        if (result.size() >= kMaxAddressesPerRequest)
            break;
    }
    return result;
}

std::vector<ControlPointValue> ReadValues(const Message& request, size_t limit)
{
    std::vector<ControlPointValue> result;
    const Ref<IControlPointValueSet> set = GetValueSetFromMessage(request);
    ValueSetIterator cursor;
    if (!set || set->GetIterator(cursor).IsError())
        return result;
    while (result.size() < limit)
    {
        const ControlPointValue* value = cursor->GetNextValue();
        if (value == nullptr)
            break;
        result.push_back(*value);
    }
    return result;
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

} // namespace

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

void Simulator::Engine::Seed()
{
    TrajectoryPlaybackTimeBase resting;
    resting.SetRestingPoint(Point{0.0f, 0.0f});
    const ControlPointValue zero(0.0f);
    for (int32_t r = 0; r < kNumChannels; ++r)
    {
        ControlPointValue name;
        (void)name.SetString(String(("Channel " + std::to_string(r + 1)).c_str()));
        StoreLocked(Indexed("MatrixRow Name", r), name);
        StoreLocked(Indexed("MatrixRow Tessaron ID A", r), ControlPointValue(int32_t{1}));
        StoreLocked(Indexed("MatrixRow Tessaron ID B", r), ControlPointValue(int32_t{2}));
        StoreLocked(Indexed("MatrixRow Trajectory ID", r), ControlPointValue(int32_t{1}));
        StoreLocked(Indexed("MatrixRow Trajectory Rate", r), ControlPointValue(1.0f));
        StoreLocked(Indexed("MatrixRow Trajectory Status", r), ControlPointValue(int32_t{0}));
        StoreLocked(Indexed("TimeBase MatrixRow Trajectory Crossfade", r), zero);
        StoreLocked(Indexed("TimeBase MatrixRow Trajectory Spread", r), zero);
        ControlPointValue position;
        position.SetTimeBase(GetTrajectoryPlaybackTimeBaseFromPool(resting));
        StoreLocked(Indexed("MatrixRow Trajectory TimeBase", r), position);
        for (const TouchSubject subject :
             {TouchSubject::kPosition, TouchSubject::kCrossfade, TouchSubject::kSpread, TouchSubject::kRate})
            StoreLocked(Indexed("Scratch Enable", static_cast<int16_t>(subject) + r), ControlPointValue(false));
    }
    StoreLocked(Indexed("Scratch Enable", static_cast<int16_t>(TouchSubject::kMixLevel)), ControlPointValue(false));
    StoreLocked(Address("TimeBase System Level"), zero);
    for (int32_t player = 1; player <= 3; ++player)
        StoreLocked(Indexed("CueListPlayer Active Cue ID", player), ControlPointValue(int32_t{0}));
}

bool Simulator::Engine::CurrentValue(const ControlPointAddress& address, ControlPointValue& value) const
{
    if (address == mSystemTime || address == mLowLevelTime)
    {
        value.SetInt64(SystemTimeNanos());
        return true;
    }
    if (address == mMeterGeometry && mMeters.IsEnabled())
    {
        value = mMeters.GetGeometryValue();
        return value.GetType() != CPV_TYPE_UNSET;
    }
    if (mUnanswered.contains(address))
        return false;
    {
        const std::lock_guard<std::mutex> lock(mValuesLock);
        const auto found = mValues.find(address);
        if (found != mValues.end())
        {
            value = found->second;
            return true;
        }
    }
    const ControlPointValue* fallback = GetControlPointAddressInfo(address).GetDefaultValue();
    if (fallback == nullptr || fallback->GetType() == CPV_TYPE_UNSET)
        return false;
    value = *fallback;
    return true;
}

ValuePairs Simulator::Engine::CurrentValues(const std::vector<ControlPointAddress>& addresses) const
{
    ValuePairs pairs;
    ControlPointValue value;
    for (const ControlPointAddress& address : addresses)
        if (CurrentValue(address, value))
            pairs.emplace_back(address, value);
    return pairs;
}

status_t Simulator::Engine::OpenListener(uint16_t port, ConstSocketRef& listener, std::string& error)
{
    // Links closed by a restart leave the port held for a while; a live listener still refuses it.
    listener = CreateAcceptingSocket(port, 20, nullptr, InvalidIPAddress, true);
    if (!HasSocketHandle(listener))
    {
        error = "TCP port " + std::to_string(port) + " cannot be opened; is it in use?";
        return kIOError;
    }
    return kSuccess;
}

status_t Simulator::Engine::OpenDiscovery(std::string& error)
{
    mDiscovery = CreateUDPSocket();
    // Shared, so that several systems can answer on one host.
    if (BindUDPSocket(mDiscovery, kDiscoveryPort, nullptr, InvalidIPAddress, true).IsError() ||
        SetSocketBlockingEnabled(mDiscovery, false).IsError())
    {
        error = "UDP port " + std::to_string(kDiscoveryPort) + " cannot be opened for discovery";
        return kIOError;
    }
    uint32_t joined = 0;
    for (const uint32_t index : MulticastInterfaces())
    {
        IPAddress group = kDiscoveryGroup;
        group.SetInterfaceIndex(index);
        if (AddSocketToMulticastGroup(mDiscovery, group).IsSuccess())
            ++joined;
    }
    mNumDiscoveryInterfaces.store(joined);
    // Loopback carries no multicast, so a host without a network is still reachable by address.
    if (joined == 0 && !mSettings.multicastInterfaces.empty())
    {
        error = "the discovery group cannot be joined on the given interfaces";
        return kIOError;
    }
    return kSuccess;
}

std::vector<uint32_t> Simulator::Engine::MulticastInterfaces() const
{
    std::vector<uint32_t> interfaces = mSettings.multicastInterfaces;
    if (interfaces.empty())
    {
        Queue<NetworkInterfaceInfo> infos;
        (void)ListNetworkInterfaces(infos);
        for (uint32_t i = 0; i < infos.GetNumItems(); ++i)
        {
            const uint32_t index = infos[i].GetLocalAddress().GetInterfaceIndex();
            if (index != IPAddress::kNoInterfaceIndex &&
                std::find(interfaces.begin(), interfaces.end(), index) == interfaces.end())
                interfaces.push_back(index);
        }
    }
    return interfaces;
}

status_t Simulator::Engine::OpenPing(std::string& error)
{
    const uint16_t port = ShiftedPort(kPingPort, UdpIndex(mSettings.portKey));
    mPingSocket = CreateUDPSocket();
    if (BindUDPSocket(mPingSocket, port).IsError())
    {
        error = "UDP port " + std::to_string(port) + " cannot be opened; is it in use?";
        return kIOError;
    }
    (void)SetSocketBlockingEnabled(mPingSocket, false);
    return kSuccess;
}

status_t Simulator::Engine::Start(std::string& error)
{
    if (IsRunning())
        return kSuccess;
    error.clear();
    const uint8_t tcpIndex = TcpIndex(mSettings.portKey);
    ConstSocketRef wakeSender;
    status_t status = CreateConnectedSocketPair(wakeSender, mWakeReceiver);
    {
        const std::lock_guard<std::mutex> lock(mValuesLock);
        mWakeSender = wakeSender;
    }
    if (status.IsError())
        error = "the wake-up sockets cannot be made";
    if (status.IsSuccess())
        status = OpenListener(ShiftedPort(kControlPointPort, tcpIndex), mControlPointListener, error);
    if (status.IsSuccess())
        status = OpenListener(ShiftedPort(kAutomationPort, tcpIndex), mAutomationListener, error);
    if (status.IsSuccess())
        status = OpenPing(error);
    if (status.IsSuccess())
        status = OpenDiscovery(error);
    if (status.IsSuccess())
        status = mMeters.Open(MulticastInterfaces(), error);
    if (status.IsError())
    {
        CloseAll();
        return status;
    }
    mStopRequested = false;
    mNextClockPush = GetRunTimeMicros();
    mThread = std::thread([this] { Run(); });
    mRunning.store(true);
    return kSuccess;
}

void Simulator::Engine::Stop()
{
    if (!IsRunning())
        return;
    Post([this] { mStopRequested = true; });
    mThread.join();
    mRunning.store(false);
    CloseAll();
}

void Simulator::Engine::CloseAll()
{
    mClients.clear();
    mNumClients.store(0);
    mPingSocket.Reset();
    mMeters.Close();
    mDiscovery.Reset();
    mControlPointListener.Reset();
    mAutomationListener.Reset();
    mWakeReceiver.Reset();
    const std::lock_guard<std::mutex> lock(mValuesLock);
    mWakeSender.Reset();
    mCommands.clear();
}

void Simulator::Engine::Post(std::function<void()> command)
{
    const std::lock_guard<std::mutex> lock(mValuesLock);
    if (!HasSocketHandle(mWakeSender))
        return; // nobody to tell; what the store needs it already has
    mCommands.push_back(std::move(command));
    const uint8_t wake = 1;
    (void)SendData(mWakeSender, &wake, 1, false);
}

void Simulator::Engine::RunCommands()
{
    uint8_t scratch[256];
    while (ReceiveData(mWakeReceiver, scratch, sizeof(scratch), false) > 0)
    {
    }
    std::vector<std::function<void()>> commands;
    {
        const std::lock_guard<std::mutex> lock(mValuesLock);
        commands.swap(mCommands);
    }
    for (const auto& command : commands)
        command();
}

void Simulator::Engine::Register(SocketMultiplexer& multiplexer)
{
    (void)multiplexer.RegisterSocket(GetSocketHandle(mWakeReceiver), SocketMultiplexer::kReadReady);
    (void)multiplexer.RegisterSocket(GetSocketHandle(mDiscovery), SocketMultiplexer::kReadReady);
    (void)multiplexer.RegisterSocket(GetSocketHandle(mControlPointListener), SocketMultiplexer::kReadReady);
    (void)multiplexer.RegisterSocket(GetSocketHandle(mAutomationListener), SocketMultiplexer::kReadReady);
    (void)multiplexer.RegisterSocket(GetSocketHandle(mPingSocket), SocketMultiplexer::kReadReady);
    for (const auto& client : mClients)
    {
        (void)multiplexer.RegisterSocket(client->Handle(), SocketMultiplexer::kReadReady);
        if (client->gateway->HasBytesToOutput())
            (void)multiplexer.RegisterSocket(client->Handle(), SocketMultiplexer::kWriteReady);
    }
}

void Simulator::Engine::Run()
{
    SocketMultiplexer multiplexer;
    while (!mStopRequested)
    {
        Register(multiplexer);
        const bool clockWanted =
            std::any_of(mClients.begin(), mClients.end(),
                        [this](const auto& c) { return c->subscriptions.contains(mLowLevelTime); });
        (void)multiplexer.WaitForEvents(std::min(clockWanted ? mNextClockPush : kTimeNever, mMeters.GetNextSendTime()));

        if (multiplexer.IsSocketSignalled(GetSocketHandle(mWakeReceiver), SocketMultiplexer::kReadReady))
            RunCommands();
        if (mStopRequested)
            break;
        if (multiplexer.IsSocketSignalled(GetSocketHandle(mDiscovery), SocketMultiplexer::kReadReady))
            ServeDiscovery();
        if (multiplexer.IsSocketSignalled(GetSocketHandle(mPingSocket), SocketMultiplexer::kReadReady))
            ServePings();
        if (multiplexer.IsSocketSignalled(GetSocketHandle(mControlPointListener), SocketMultiplexer::kReadReady))
            Accept(mControlPointListener);
        if (multiplexer.IsSocketSignalled(GetSocketHandle(mAutomationListener), SocketMultiplexer::kReadReady))
            Accept(mAutomationListener);
        ServeClients(multiplexer);
        if (clockWanted && GetRunTimeMicros() >= mNextClockPush)
            PushClock();
        mMeters.SendIfDue(GetRunTimeMicros(), SystemTimeNanos(), mMuted.load() || mMetersMuted.load());
    }
}

void Simulator::Engine::ServeDiscovery()
{
    std::vector<uint8_t> buffer(kMaxDiscoveryDatagram);
    for (int datagrams = 0; datagrams < 64; ++datagrams)
    {
        IPAddress from;
        uint16_t port = 0;
        const int32_t size =
            ReceiveDataUDP(mDiscovery, buffer.data(), static_cast<uint32_t>(buffer.size()), false, &from, &port);
        if (size <= 0)
            return;
        if (static_cast<uint32_t>(size) >= kMaxDiscoveryDatagram)
            continue; // cut short
        const MessageRef query = ObtainMessage(buffer.data(), static_cast<uint32_t>(size));
        if (query && query->what == kPingWhat && !query->HasName("dtype"))
            Hear({.channel = HeardMessage::Channel::kLookup,
                  .what = query->what,
                  .bytes = static_cast<uint32_t>(size),
                  .micros = GetRunTimeMicros(),
                  .fromPort = port});
        if (query && query->what == kPingWhat && !mMuted.load())
            AnswerDiscovery(*query, from, port);
    }
}

/// Each framed ping goes back to its sender unchanged, unless the system is mute.
void Simulator::Engine::ServePings()
{
    std::vector<uint8_t> buffer(kMaxDiscoveryDatagram);
    for (int datagrams = 0; datagrams < 64; ++datagrams)
    {
        IPAddress from;
        uint16_t port = 0;
        const int32_t size =
            ReceiveDataUDP(mPingSocket, buffer.data(), static_cast<uint32_t>(buffer.size()), false, &from, &port);
        if (size <= 0)
            return;
        // A ping is one frame: the body's length, the plain encoding, and a body that reads as a Message.
        ByteReader frame(buffer.data(), static_cast<size_t>(size));
        uint32_t length = 0;
        uint32_t encoding = 0;
        MessageRef ping;
        if (frame.Read(length, encoding).IsSuccess() && encoding == MessageIOGateway::kPlainEncoding &&
            length == frame.GetNumRemaining() && static_cast<uint32_t>(size) < kMaxDiscoveryDatagram)
            ping = ObtainMessage(frame.PeekRemaining().data(), length);
        Hear({.channel = HeardMessage::Channel::kPing,
              .what = ping ? ping->what : 0,
              .bytes = static_cast<uint32_t>(size),
              .micros = GetRunTimeMicros(),
              .fromPort = port});
        if (ping && !mMuted.load())
            (void)SendDataUDP(mPingSocket, buffer.data(), static_cast<uint32_t>(size), false, from, port);
    }
}

void Simulator::Engine::Hear(HeardMessage heard)
{
    const std::lock_guard<std::mutex> lock(mHeardLock);
    mHeard.push_back(std::move(heard));
}

void Simulator::Engine::HearLink(const Client& client, const Message& message)
{
    HeardMessage heard{
        .channel = client.channel, .what = message.what, .micros = GetRunTimeMicros(), .client = client.id};
    bool keepAlive = false;
    heard.keepAlive = message.what == kPingWhat && message.FindBool("ccs_kip", 0, keepAlive).IsSuccess() && keepAlive;
    if (message.what == kAddSubscription)
        heard.subscribed = ReadAddresses(message);
    if (message.what == kSubscribeWhat)
        for (MessageFieldIterator field = message.GetFieldNameIterator(); field.HasData(); field.Advance())
            if (StartsWith(field.GetFieldName().GetCharacters(), kSubscribePrefix))
                heard.subscribedPaths.emplace_back(field.GetFieldName().GetCharacters());
    Hear(std::move(heard));
}

void Simulator::Engine::AnswerDiscovery(const Message& query, const IPAddress& from, uint16_t port)
{
    MessageRef answer = ObtainMessage(kPongWhat);
    if (!answer)
        return;
    uint32_t limit = kMaxDiscoveryDatagram;
    int64_t tag = 0;
    if (query.HasName("dtype"))
    {
        if (answer->AddInt32("sernum", mSettings.serialNumber).IsError() ||
            answer->AddString("systemname", String(mSettings.systemName.c_str())).IsError() ||
            answer->AddString("mlname", String(mSettings.moduleName.c_str())).IsError())
            return;
    }
    else if (query.FindInt64("tag", 0, tag).IsSuccess())
    {
        // Every system hears every lookup, and the asker takes the first answer with its tag.
        String name;
        if (query.FindString("systemname", 0, name).IsError() || name != String(mSettings.systemName.c_str()))
            return;
        if (answer->AddInt64("tag", tag).IsError() ||
            answer->AddInt32("portkey", static_cast<int32_t>(mSettings.portKey)).IsError())
            return;
        limit = kMaxLookupDatagram;
    }
    else
    {
        return;
    }
    const std::vector<uint8_t> bytes = FlattenMessage(*answer);
    if (!bytes.empty() && bytes.size() < limit)
        (void)SendDataUDP(mDiscovery, bytes.data(), static_cast<uint32_t>(bytes.size()), false, from, port);
}

void Simulator::Engine::Accept(const ConstSocketRef& listener)
{
    const ConstSocketRef socket = ostrum::Accept(listener);
    if (!HasSocketHandle(socket))
        return;
    const auto channel = listener == mAutomationListener ? HeardMessage::Channel::kAutomationLink
                                                         : HeardMessage::Channel::kControlPointLink;
    mClients.push_back(std::make_unique<Client>(socket, channel, mNextClientNumber++,
                                                [this](Client& client, const MessageRef& message)
                                                { Handle(client, message); }));
    mNumClients.store(static_cast<uint32_t>(mClients.size()));
}

void Simulator::Engine::ServeClients(const SocketMultiplexer& multiplexer)
{
    for (size_t i = 0; i < mClients.size(); ++i)
    {
        Client& client = *mClients[i];
        bool open = true;
        if (multiplexer.IsSocketSignalled(client.Handle(), SocketMultiplexer::kReadReady))
            open = client.gateway->DoInput(client) >= 0;
        if (open && client.gateway->HasBytesToOutput())
            open = client.gateway->DoOutput() >= 0;
        if (open && !client.unsentChanges.empty() && !client.gateway->HasBytesToOutput())
        {
            for (const ControlPointAddress& address : client.unsentChanges)
                mOnValueSent(address, client.io->lastWrite);
            client.unsentChanges.clear();
        }
        if (client.gateway->GetOutgoingMessageQueue().GetNumItems() > kMaxQueuedReplies)
            open = false;
        if (!open)
        {
            Hear({.channel = HeardMessage::Channel::kClosed, .micros = GetRunTimeMicros(), .client = client.id});
            client.closed = true;
        }
    }
    // Only now: a later client's messages in this same pass are published to every client in the list.
    std::erase_if(mClients, [](const std::unique_ptr<Client>& client) { return client->closed; });
    mNumClients.store(static_cast<uint32_t>(mClients.size()));
}

void Simulator::Engine::PushClock()
{
    mNextClockPush = GetRunTimeMicros() + mSettings.clockPushMicros;
    if (LinksSilent())
        return;
    const MessageRef update =
        BuildValuesMessage(kValuesUpdated, {{mLowLevelTime, ControlPointValue(SystemTimeNanos())}});
    for (const auto& client : mClients)
        if (client->subscriptions.contains(mLowLevelTime))
            client->Send(update);
}

void Simulator::Engine::Reply(Client& client, const MessageRef& message)
{
    if (!LinksSilent())
        client.Send(message);
}

void Simulator::Engine::Handle(Client& client, const MessageRef& message, uint32_t depth)
{
    const Message& m = *message;
    HearLink(client, m);
    switch (m.what)
    {
        case kPingWhat:
        {
            MessageRef pong = ObtainMessage(m);
            if (pong)
            {
                pong->what = kPongWhat;
                Reply(client, pong);
            }
            break;
        }
        case kBatchWhat:
        {
            MessageRef item;
            for (uint32_t i = 0; depth < kMaxBatchDepth && m.FindMessage("!SnKy", i, item).IsSuccess(); ++i)
                if (item)
                    Handle(client, item, depth + 1);
            break;
        }
        case kSubscribeWhat: HandleSubscribe(client, m); break;
        case kAddSubscription:
        {
            const std::vector<ControlPointAddress> addresses = ReadAddresses(m);
            client.subscriptions.insert(addresses.begin(), addresses.end());
            if (std::find(addresses.begin(), addresses.end(), mLowLevelTime) != addresses.end())
                mNextClockPush = GetRunTimeMicros() + mSettings.clockPushMicros; // the answer below is the first
            // Answered at once, so that the first real change is not taken for the initial value.
            const ValuePairs current = CurrentValues(addresses);
            if (!current.empty())
                Reply(client, BuildValuesMessage(kValuesUpdated, current));
            break;
        }
        case kUnsubscribeWhat: HandleUnsubscribe(client, m); break;
        case kRemoveSubscription:
            for (const ControlPointAddress& address : ReadAddresses(m))
                client.subscriptions.erase(address);
            break;
        case kRemoveAllSubscriptions: client.subscriptions.clear(); break;
        case kSetValues: HandleSetValues(client, m); break;
        case kRequestValues:
        {
            String key;
            if (m.FindString("k", 0, key).IsSuccess())
                Reply(client, BuildValuesMessage(kRequestAnswered, CurrentValues(ReadAddresses(m)), &key));
            break;
        }
        default: break; // unsubscriptions, named-message patterns and the rest need no answer
    }
}

void Simulator::Engine::HandleSetValues(Client& client, const Message& message)
{
    const std::vector<ControlPointAddress> addresses = ReadAddresses(message);
    const std::vector<ControlPointValue> values = ReadValues(message, addresses.size());
    ValuePairs changes;
    for (size_t i = 0; i < values.size(); ++i)
    {
        changes.emplace_back(addresses[i], values[i]);
        if (mOnValueRead)
            mOnValueRead(addresses[i], client.io->lastRead);
        if (mOnChange)
            mOnChange(DescribeChange(addresses[i], values[i]));
    }
    Publish(changes); // the writer hears its own write too
}

void Simulator::Engine::Publish(const ValuePairs& changes, bool atSystem)
{
    {
        const std::lock_guard<std::mutex> lock(mValuesLock);
        for (const auto& [address, value] : changes)
            StoreLocked(address, value);
    }
    if (LinksSilent())
        return;
    for (const auto& client : mClients)
    {
        ValuePairs wanted;
        for (const auto& change : changes)
            if (client->subscriptions.contains(change.first))
                wanted.push_back(change);
        if (wanted.empty())
            continue;
        client->Send(BuildValuesMessage(kValuesUpdated, wanted));
        if (atSystem && mOnValueSent)
            for (const auto& change : wanted)
                client->unsentChanges.push_back(change.first);
    }
}

void Simulator::Engine::HandleSubscribe(Client& client, const Message& message)
{
    for (MessageFieldIterator field = message.GetFieldNameIterator(); field.HasData(); field.Advance())
    {
        const std::string_view name(field.GetFieldName().View());
        if (!StartsWith(name, kSubscribePrefix))
            continue;
        const String pattern(std::string(name.substr(kSubscribePrefix.size())).c_str());
        // A filter that does not rebuild lets everything through, as a subscription without one does.
        ConstQueryFilterRef filter;
        MessageRef archive;
        if (message.FindMessage(field.GetFieldName(), 0, archive).IsSuccess() && archive)
            filter = RebuildQueryFilter(*archive);
        if (client.entryPatterns.AddPathPattern(pattern, filter).IsSuccess())
            SendEntries(client, pattern, filter);
    }
}

void Simulator::Engine::HandleUnsubscribe(Client& client, const Message& message)
{
    // The key is itself a pattern over the subscriptions' keys: escaped for one subscription, "*" for them all.
    String key;
    if (message.FindString("!SnKy", 0, key).IsError())
        return;
    const StringMatcher keys(key, true);
    std::vector<String> doomed;
    for (auto it = client.entryPatterns.GetPatterns().GetIterator(); it.HasData(); it.Advance())
        if (keys.Match((std::string(kSubscribePrefix) + std::string(it.GetKey().View())).c_str()))
            doomed.push_back(it.GetKey());
    for (const String& pattern : doomed)
        (void)client.entryPatterns.RemovePathPattern(pattern);
}

/// A new subscription hears the entries that it matches, and a trajectory's own path its node order too.
void Simulator::Engine::SendEntries(Client& client, const String& pattern, const ConstQueryFilterRef& filter)
{
    PathMatcher matcher;
    if (matcher.AddPathPattern(pattern, filter).IsError())
        return;
    MessageRef entries = ObtainMessage(kEntriesWhat);
    MessageRef index = ObtainMessage(kIndexWhat);
    if (!entries || !index)
        return;
    {
        const std::lock_guard<std::mutex> lock(mDatabaseLock);
        for (const auto& [path, entry] : mDatabase.GetEntries())
            if (matcher.MatchesPath(path.c_str(), entry.GetItemPointer()) &&
                entries->AddMessage(String((std::string(kEntryPathPrefix) + path).c_str()), entry).IsError())
                return;
        const std::string indexPath(pattern.View());
        if (mDatabase.HasIndex(indexPath))
            for (const std::string& item : mDatabase.IndexItems(indexPath))
                if (index->AddString(String((std::string(kEntryPathPrefix) + indexPath).c_str()), String(item.c_str()))
                        .IsError())
                    return;
    }
    if (entries->GetNumNames() > 0)
        Reply(client, entries);
    if (index->GetNumNames() > 0)
        Reply(client, index);
}

/// Each client hears, in one '!Pr2', the changed entries that its subscriptions let through, and as removed those
/// that went or that a filter now refuses; and in one '!Pr4' the node-order changes of the trajectories whose own
/// path it subscribed to.
void Simulator::Engine::PublishEntries(const Database::Update& update)
{
    if (LinksSilent())
        return;
    for (const auto& client : mClients)
    {
        MessageRef entries = ObtainMessage(kEntriesWhat);
        MessageRef index = ObtainMessage(kIndexWhat);
        if (!entries || !index)
            return;
        bool failed = false;
        for (const auto& [path, entry] : update.entries)
        {
            const String wirePath((std::string(kEntryPathPrefix) + path).c_str());
            if (entry && client->entryPatterns.MatchesPath(path.c_str(), entry.GetItemPointer()))
                failed |= entries->AddMessage(wirePath, entry).IsError();
            else if (client->entryPatterns.MatchesPath(path.c_str()))
                failed |= entries->AddString(kRemovedEntriesField, wirePath).IsError();
        }
        for (const auto& [path, item] : update.indexItems)
            if (client->entryPatterns.GetPatterns().ContainsKey(String(path.c_str())))
                failed |= index->AddString(String((std::string(kEntryPathPrefix) + path).c_str()), String(item.c_str()))
                              .IsError();
        if (failed)
            continue; // a partial update would leave the client's mirror wrong without a word
        if (entries->GetNumNames() > 0)
            client->Send(entries);
        if (index->GetNumNames() > 0)
            client->Send(index);
    }
}

Simulator::Simulator(SimulatorSettings settings)
    : mSettings(std::move(settings)), mEngine(std::make_unique<Engine>(mSettings, *this))
{
}

Simulator::~Simulator() = default;

status_t Simulator::Start()
{
    return mEngine->Start(mStartError);
}

void Simulator::Stop()
{
    mEngine->Stop();
}

bool Simulator::IsRunning() const
{
    return mEngine->IsRunning();
}

status_t Simulator::Restart()
{
    Stop();
    return Start();
}

void Simulator::SetValue(const ControlPointAddress& address, const ControlPointValue& value)
{
    mEngine->SetValue(address, value);
}

void Simulator::Touch(TouchSubject subject, int32_t channel, bool touched)
{
    const int32_t id = static_cast<int16_t>(subject) + (subject == TouchSubject::kMixLevel ? 0 : channel);
    SetValue(Indexed("Scratch Enable", id), ControlPointValue(touched));
}

void Simulator::SetMuted(bool muted)
{
    mEngine->SetMuted(muted);
}

void Simulator::SetMeter(const ControlPointAddress& address, float decibels)
{
    mEngine->SetMeter(address, decibels);
}

void Simulator::SetMetersMuted(bool muted)
{
    mEngine->SetMetersMuted(muted);
}

uint32_t Simulator::GetNumMeterRoundsSent() const
{
    return mEngine->GetNumMeterRoundsSent();
}

void Simulator::SetLinksMuted(bool muted)
{
    mEngine->SetLinksMuted(muted);
}

std::vector<HeardMessage> Simulator::TakeHeard()
{
    return mEngine->TakeHeard();
}

void Simulator::SendToClients(const MessageRef& message)
{
    mEngine->SendToClients(message);
}

void Simulator::DropLinks()
{
    mEngine->DropLinks();
}

void Simulator::ChangeDatabase(const DatabaseChanges& changes)
{
    mEngine->ChangeDatabase(changes);
}

MessageRef Simulator::GetEntry(std::string_view path) const
{
    return mEngine->GetEntry(path);
}

ControlPointValue Simulator::GetValue(const ControlPointAddress& address) const
{
    return mEngine->GetValue(address);
}

uint32_t Simulator::GetNumClients() const
{
    return mEngine->GetNumClients();
}

uint32_t Simulator::GetNumDiscoveryInterfaces() const
{
    return mEngine->GetNumDiscoveryInterfaces();
}

uint16_t Simulator::GetControlPointPort() const
{
    return ShiftedPort(kControlPointPort, TcpIndex(mSettings.portKey));
}

uint16_t Simulator::GetAutomationPort() const
{
    return ShiftedPort(kAutomationPort, TcpIndex(mSettings.portKey));
}

uint16_t Simulator::GetPingPort() const
{
    return ShiftedPort(kPingPort, UdpIndex(mSettings.portKey));
}

} // namespace simulator
