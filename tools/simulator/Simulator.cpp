/*
 * Runs the network side of the simulated system on one thread. Start opens the sockets and then
 * the thread, whose loop waits for a socket or a due time and serves whatever is ready. Other
 * threads reach the loop through Post, which queues a command and writes a byte to a wake-up
 * socket; Stop uses the same path to end the loop, then joins the thread and closes everything.
 * mValuesLock guards the values, the queued commands and the sending wake-up socket, while the
 * client list belongs to the loop as long as it runs. Simulator itself mostly forwards to its
 * Engine.
 */
#include "simulator/Simulator.h"

#include "simulator/SimulatorEngine.h"

namespace simulator
{

namespace
{

/// Discovery answers stay under this; a datagram that fills the buffer was cut and is dropped.
constexpr uint32_t kMaxDiscoveryDatagram = 4096;

/// A name lookup carries a tag and a name, and its answer must stay under this.
constexpr uint32_t kMaxLookupDatagram = 2048;

/// A client that lets this many replies pile up has stopped reading, and loses its link.
constexpr uint32_t kMaxQueuedReplies = 20000;

// A key with a nonzero low byte gives index 255; otherwise bits 16 to 23 count. 0x02010000 gives 1
// here and 2 in UdpIndex, so a TCP base of 38002 becomes 38102 and a UDP base of 37000 becomes
// 37200.
uint8_t TcpIndex(uint32_t portKey)
{
    return (portKey & 0xFF) != 0 ? 255 : static_cast<uint8_t>(portKey >> 16);
}

uint8_t UdpIndex(uint32_t portKey)
{
    return (portKey & 0xFF) != 0 ? 255 : static_cast<uint8_t>(portKey >> 24);
}

// Index 255 adds 25500, which takes 38002 to 63502 and still fits; a base above 40035 would wrap.
uint16_t ShiftedPort(uint16_t base, uint8_t index)
{
    return static_cast<uint16_t>(base + 100u * index);
}

ControlPointAddress Indexed(std::string_view keywords, int32_t index)
{
    return Address(std::string(keywords) + " " + std::to_string(index));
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

} // namespace

// Fills the store with the state of a system at rest. Rows count from 0 in addresses but from 1 in
// names: row 0 is "Channel 1".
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
        // Each of these subjects has a run of Scratch Enable indices that begins at its enum
        // value, one per channel; Simulator::Touch computes the same index and must change along
        // with this.
        for (const TouchSubject subject :
             {TouchSubject::kPosition, TouchSubject::kCrossfade, TouchSubject::kSpread, TouchSubject::kRate})
            StoreLocked(Indexed("Scratch Enable", static_cast<int16_t>(subject) + r), ControlPointValue(false));
    }
    StoreLocked(Indexed("Scratch Enable", static_cast<int16_t>(TouchSubject::kMixLevel)), ControlPointValue(false));
    StoreLocked(Address("TimeBase System Level"), zero);
    for (int32_t player = 1; player <= 3; ++player)
        StoreLocked(Indexed("CueListPlayer Active Cue ID", player), ControlPointValue(int32_t{0}));
}

// Sources are tried in a fixed order: the running clock, the meter geometry, the stored value, the
// address's default. False means that there is nothing to answer with; value may still have been
// overwritten then.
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
    // Comes before the store, so an address listed here gets no answer even when a value is stored
    // for it. The clock addresses are settled above and are not affected.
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
    const ControlPointValue* fallback = GetControlPointAddressInfo(address).DefaultVal;
    if (fallback == nullptr || fallback->GetType() == CPV_TYPE_UNSET)
        return false;
    value = *fallback;
    return true;
}

// Addresses without a value are skipped, so the result can be shorter than the list and pairs must
// be matched by address, not by position.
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

// A configured list is taken as it stands. Otherwise each interface index is listed once, even if
// several entries share it, so that the group is not joined twice and a meter packet is not sent
// twice on one interface.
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

// Each step runs only if those before it succeeded, so error keeps the text of the first failure,
// and whatever was opened by then is closed again. Starting a running engine does nothing and
// reports success.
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
    // A previous Stop leaves this set; without the reset, the loop of a restarted engine would end
    // at once. It has to happen before the thread exists, as from then on the flag is the
    // thread's.
    mStopRequested = false;
    mNextClockPush = GetRunTimeMicros();
    mThread = std::thread([this] { Run(); });
    mRunning.store(true);
    return kSuccess;
}

// The flag is set by a posted command, so the loop wakes from its wait to see it, and commands
// queued earlier still run first. Stop must not be called on the engine's own thread, which would
// then join itself.
void Simulator::Engine::Stop()
{
    if (!IsRunning())
        return;
    Post([this] { mStopRequested = true; });
    mThread.join();
    mRunning.store(false);
    CloseAll();
}

// Touches the client list and the sockets without a lock, so the thread must not be running: it
// has been joined, or Start failed before making it.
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
    // From here on Post drops its commands. Those left in the queue are discarded so that they do
    // not run after the next Start.
    const std::lock_guard<std::mutex> lock(mValuesLock);
    mWakeSender.Reset();
    mCommands.clear();
}

// Hands a command to the engine's thread, which runs commands in the order of posting. The check,
// the queueing and the wake-up byte share one lock, so CloseAll cannot take the socket away in
// between.
void Simulator::Engine::Post(std::function<void()> command)
{
    const std::lock_guard<std::mutex> lock(mValuesLock);
    if (!HasSocketHandle(mWakeSender))
        return; // nobody to tell; what the store needs it already has
    mCommands.push_back(std::move(command));
    // The byte's value means nothing. A failed send is ignored; if the buffer is full, it already
    // holds bytes that will wake the loop.
    const uint8_t wake = 1;
    (void)SendData(mWakeSender, &wake, 1, false);
}

void Simulator::Engine::RunCommands()
{
    uint8_t scratch[256];
    // The wake-up bytes are drained before the queue is taken. A command posted in between is then
    // picked up here, and its byte merely causes an idle pass; in the reverse order its byte could
    // be swallowed and the command left waiting.
    while (ReceiveData(mWakeReceiver, scratch, sizeof(scratch), false) > 0)
    {
    }
    std::vector<std::function<void()>> commands;
    {
        const std::lock_guard<std::mutex> lock(mValuesLock);
        commands.swap(mCommands);
    }
    // Runs outside the lock, so a command may itself call Post or read a value, both of which lock
    // mValuesLock.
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
        // Asked for only while output is pending: a socket is nearly always ready to write, and
        // the wait would otherwise keep returning at once.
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
        // Without a subscriber to the low-level time, the clock does not shorten the wait; with
        // the meters closed as well, the loop sleeps until a socket stirs.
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
    // At most 64 datagrams per pass, so a flood cannot starve the clients; the rest stay in the
    // socket, which wakes the next pass again.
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
        // Name lookups are recorded, mute or not; queries with a dtype are not. The record is made
        // before the answer goes out, so whoever gets the answer can already find it.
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

// Answers two kinds of query. One with a dtype gets the serial number and the names; one with a
// tag is a name lookup and gets its tag back with the port key. Anything else stays unanswered, as
// does a query whose answer cannot be built in full.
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
        const String ownName(mSettings.systemName.c_str());
        String name;
        const bool askedForThis = query.FindString("systemname", 0, name).IsSuccess() && name == ownName;
        if (!askedForThis && !mSettings.answersEveryName)
            return;
        if (answer->AddInt64("tag", tag).IsError() ||
            answer->AddInt32("portkey", static_cast<int32_t>(mSettings.portKey)).IsError() ||
            (mSettings.answersEveryName && answer->AddString("systemname", ownName).IsError()))
            return;
        limit = kMaxLookupDatagram;
    }
    else
    {
        return;
    }
    const std::vector<uint8_t> bytes = FlattenMessage(*answer);
    // The limit itself is already too long: a lookup answer of 2047 bytes is sent, one of 2048 is
    // not.
    if (!bytes.empty() && bytes.size() < limit)
        (void)SendDataUDP(mDiscovery, bytes.data(), static_cast<uint32_t>(bytes.size()), false, from, port);
}

void Simulator::Engine::Accept(const ConstSocketRef& listener)
{
    // Qualified, because the member function of the same name hides the free one.
    const ConstSocketRef socket = ostrum::Accept(listener);
    if (!HasSocketHandle(socket))
        return;
    const auto channel = listener == mAutomationListener ? HeardMessage::Channel::kAutomationLink
                                                         : HeardMessage::Channel::kControlPointLink;
    // Client numbers keep counting over a restart, as neither Start nor CloseAll resets them, so
    // records of old and new links can be told apart.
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
        // Output is attempted right after input, without waiting for the write signal, so replies
        // can leave in the pass that made them.
        if (open && client.gateway->HasBytesToOutput())
            open = client.gateway->DoOutput() >= 0;
        // Changes count as sent when the gateway has nothing left to write, and all of them carry
        // the time of the last write. A link that breaks first does not report them.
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

// The engine is built from the member, as the argument has been moved from; mSettings must
// therefore be declared before mEngine.
Simulator::Simulator(SimulatorSettings settings)
    : mSettings(std::move(settings)), mEngine(std::make_unique<Engine>(mSettings, *this))
{
}

// Defined here, where Engine is a complete type, which the unique_ptr needs to delete it.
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

// Links are closed, but neither step clears mValues, so stored values survive. On a stopped system
// this is a plain start.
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

// Worked out from the settings alone, the same way as in Start, so it holds before Start and after
// Stop as well.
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
