#include "zentcommon/connection/CoreDiscoveryModule.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/io/SignalMessageIOGateway.h"
#include "ostrum/io/UDPSocketDataIO.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/net/SocketTransfer.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/server/DetectNetworkConfigChangesSession.h"
#include "ostrum/server/ReflectServer.h"
#include "ostrum/threads/NetworkConfigChanges.h"
#include "ostrum/threads/Thread.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"
#include "zentcommon/connection/DiscoveryAnswers.h"
#include "zentcommon/settings/CoreSettings.h"

#include <cstdio>
#include <new>
#include <span>

namespace zentcommon
{
namespace
{

constexpr uint32_t kPingWhat = FourCC("!Pc9");

/// The largest answer taken; a longer datagram is dropped whole, not read cut.
constexpr uint32_t kReceiveBufferSize = DiscoveryAnswers::kMaxAnswerBytes;
constexpr uint32_t kSocketReceiveBufferBytes = 524288;

bool IsDebugDiscoveryOn()
{
    static const bool value = IsSettingFlagSet(String("debug_discovery"));
    return value;
}

class CoreDiscoveryManagerSession;

} // namespace

/// The module's thread and the one table it shares with the dispatch thread.
class CoreDiscoveryImplementation : public Thread
{
public:
    explicit CoreDiscoveryImplementation(CoreDiscoveryModule& module) : Thread(nullptr, true), mModule(module) {}

    ~CoreDiscoveryImplementation() override
    {
        (void)ShutdownInternalThread(true);
        ClearPendingChanges();
    }

    void RequestDispatch(uint32_t setBits, uint32_t clearBits) { mModule.RequestDispatch(setBits, clearBits); }

    /// Records a change of one system for the next dispatch and asks for it. A null message: the system vanished.
    void PutPendingChange(const String& name, const MessageRef& system)
    {
        bool stored = false;
        {
            const MutexGuard guard(mChangeLock);
            stored = mPendingChanges.Put(name, system) != nullptr;
        }
        if (stored)
            mModule.RequestDispatch(CoreDiscoveryModule::kSystemsChangedBit, 0);
        else
            OSTRUM_WARN_OUT_OF_MEMORY();
    }

    void TakePendingChanges(Hashtable<String, MessageRef>& into)
    {
        const MutexGuard guard(mChangeLock);
        into.SwapContents(mPendingChanges);
    }

    void ClearPendingChanges()
    {
        const MutexGuard guard(mChangeLock);
        mPendingChanges.Clear();
    }

    /// The next message of the owner without waiting; -1 when there is none.
    int32_t TakeOwnerMessage(MessageRef& message) { return TakeNextMessageFromOwner(message); }

protected:
    void InternalThreadEntry() override;

private:
    CoreDiscoveryModule& mModule;
    Mutex mChangeLock;
    Hashtable<String, MessageRef> mPendingChanges; ///< under mChangeLock
};

namespace
{

/// One discovery group on one interface: sends the pings it is handed there and passes the answers to the manager.
class CoreDiscoverySession : public AbstractReflectSession
{
public:
    CoreDiscoverySession(const IPAddressAndPort& group, CoreDiscoveryManagerSession& manager)
        : mGroup(group), mManager(manager)
    {
    }

    const IPAddressAndPort& GetGroup() const { return mGroup; }

    void ReceiveMessageFromSession(ServerComponent&, const MessageRef& message, void*) override
    {
        (void)AddOutgoingMessage(message);
    }

    ConstSocketRef CreateDefaultSocket() override;
    DataIORef CreateDataIO(const ConstSocketRef& socket) override;
    int32_t DoInput(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
    int32_t DoOutput(uint32_t maxBytes) override;
    void MessageReceivedFromGateway(const MessageRef&, void*) override {}

private:
    IPAddressAndPort mGroup;
    CoreDiscoveryManagerSession& mManager;
    ByteBufferRef mReceiveBuffer;
};

/// Sends the pings on schedule, keeps every module's answer until it expires and publishes the systems they make up.
class CoreDiscoveryManagerSession : public AbstractReflectSession, public INetworkConfigChangesTarget
{
public:
    CoreDiscoveryManagerSession(CoreDiscoveryImplementation& implementation, uint64_t period, uint64_t now)
        : mImplementation(implementation), mPeriod(period), mNextPingTime(now), mAnswers(period)
    {
    }

    status_t AttachedToServer() override
    {
        OSTRUM_RETURN_ON_ERROR(AbstractReflectSession::AttachedToServer());
        mPing = ObtainMessage(kPingWhat);
        if (!mPing)
            return kOutOfMemory;
        OSTRUM_RETURN_ON_ERROR(mPing->AddInt32(String("dtype"), 1));
        AddNewCoreDiscoverySessions();
        return kSuccess;
    }

    void AboutToDetachFromServer() override
    {
        EndCoreDiscoverySessions();
        AbstractReflectSession::AboutToDetachFromServer();
    }

    AbstractMessageIOGatewayRef CreateGateway() override
    {
        auto* gateway = new (std::nothrow) SignalMessageIOGateway();
        if (gateway == nullptr)
            OSTRUM_WARN_OUT_OF_MEMORY();
        return AbstractMessageIOGatewayRef(gateway);
    }

    void MessageReceivedFromGateway(const MessageRef&, void*) override
    {
        MessageRef message;
        while (mImplementation.TakeOwnerMessage(message) >= 0)
        {
            if (!message)
            {
                EndServer();
                return;
            }
            std::printf("CoreDiscoveryManagerSession:  Got the following Message from the main thread:\n");
            message->PrintToStream();
        }
    }

    uint64_t GetPulseTime(const PulseCallInfo& info) override
    {
        if (mChanged)
            return info.now;
        const uint64_t base = AbstractReflectSession::GetPulseTime(info);
        return base < mNextPingTime ? base : mNextPingTime;
    }

    void Pulse(const PulseCallInfo& info) override;

    void NetworkInterfacesChanged(const InterfaceNameSet&) override
    {
        OSTRUM_LOG(LogLevel::Debug,
                   "CoreDiscoveryManagerSession:  NetworkInterfacesChanged!  Recreating CoreDiscoverySessions...\n");
        EndCoreDiscoverySessions();
        AddNewCoreDiscoverySessions();
    }

    void ComputerIsAboutToSleep() override
    {
        mImplementation.RequestDispatch(CoreDiscoveryModule::kAboutToSleepBit, CoreDiscoveryModule::kJustWokeUpBit);
    }

    void ComputerJustWokeUp() override
    {
        mImplementation.RequestDispatch(CoreDiscoveryModule::kJustWokeUpBit, CoreDiscoveryModule::kAboutToSleepBit);
    }

    /// A datagram arrived through `group` from `sender`.
    void DatagramReceived(std::span<const uint8_t> datagram, const IPAddressAndPort& group,
                          const IPAddressAndPort& sender);

private:
    void AddNewCoreDiscoverySessions();
    void EndCoreDiscoverySessions();
    void PublishResults();

    CoreDiscoveryImplementation& mImplementation;
    uint64_t mPeriod;
    uint64_t mNextPingTime;
    bool mChanged = false;
    MessageRef mPing;
    DiscoveryAnswers mAnswers;
};

ConstSocketRef CoreDiscoverySession::CreateDefaultSocket()
{
    // One byte more than an answer may have, so that a longer datagram shows as such instead of arriving cut.
    mReceiveBuffer = ObtainByteBuffer(kReceiveBufferSize + 1);
    if (!mReceiveBuffer)
        return ConstSocketRef();
    ConstSocketRef socket = CreateUDPSocket();
    if (!socket)
    {
        OSTRUM_LOG(LogLevel::Error, "CoreDiscoveryModule:  Unable to create UDP socket!\n");
        return ConstSocketRef();
    }
    if (SetSocketReceiveBufferSize(socket, kSocketReceiveBufferBytes).IsError())
        OSTRUM_LOG(LogLevel::Warning,
                   "CoreDiscoveryModule:  Unable to increase UDP socket receive buffer size to %u bytes\n",
                   unsigned(kSocketReceiveBufferBytes));
    status_t status = BindUDPSocket(socket, 0, nullptr, InvalidIPAddress, false);
    if (status.IsSuccess())
        status = SetSocketBlockingEnabled(socket, false);
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Error, "CoreDiscoveryModule:  Unable to bind UDP socket!  [%s]\n", status.Describe());
        return ConstSocketRef();
    }
    status = AddSocketToMulticastGroup(socket, mGroup.GetIPAddress());
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Error,
                   "CoreDiscoveryModule:  Unable to add socket to multicast discovery group [%s]!  [%s]\n",
                   mGroup.GetIPAddress().ToString().GetCharacters(), status.Describe());
        return ConstSocketRef();
    }
    return socket;
}

DataIORef CoreDiscoverySession::CreateDataIO(const ConstSocketRef& socket)
{
    auto* dataIO = new (std::nothrow) UDPSocketDataIO(socket, false);
    if (dataIO == nullptr)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return DataIORef();
    }
    DataIORef ref(dataIO);
    if (dataIO->SetPacketSendDestination(mGroup).IsError())
        return DataIORef();
    return ref;
}

int32_t CoreDiscoverySession::DoOutput(uint32_t maxBytes)
{
    // A session whose socket could not be made has no gateway, yet is still asked for output as it leaves.
    const AbstractMessageIOGatewayRef& gateway = GetGateway();
    if (!gateway)
        return 0;
    const DataIORef& dataIO = GetDataIO();
    Queue<MessageRef>& queue = gateway->GetOutgoingMessageQueue();
    uint32_t sent = 0;
    while (queue.HasItems() && sent < maxBytes)
    {
        const MessageRef message = queue.First();
        (void)queue.RemoveFirst();
        if (!message || !dataIO)
            continue;
        const ByteBufferRef flat = FlattenToByteBuffer(*message);
        if (!flat)
            continue;
        const int32_t written = dataIO->Write(flat->GetBuffer(), flat->GetNumBytes());
        if (written > 0)
        {
            sent += uint32_t(written);
            if (IsDebugDiscoveryOn())
                std::printf("CoreDiscoverySession %p send %i bytes of discovery-ping to %s\n", static_cast<void*>(this),
                            int(written), mGroup.ToString().GetCharacters());
        }
    }
    return int32_t(sent > INT32_MAX ? INT32_MAX : sent);
}

int32_t CoreDiscoverySession::DoInput(AbstractGatewayMessageReceiver&, uint32_t maxBytes)
{
    auto* packetIO = dynamic_cast<PacketDataIO*>(GetDataIO().GetItemPointer());
    if (packetIO == nullptr || !mReceiveBuffer)
        return 0;
    uint32_t read = 0;
    while (read < maxBytes)
    {
        IPAddressAndPort sender;
        const int32_t bytes = packetIO->ReadFrom(mReceiveBuffer->GetBuffer(), kReceiveBufferSize + 1, sender);
        if (bytes < 1)
            break;
        if (IsDebugDiscoveryOn())
            std::printf("CoreDiscoverySession %p read %i bytes of multicast-reply data from %s\n",
                        static_cast<void*>(this), int(bytes), sender.ToString().GetCharacters());
        if (uint32_t(bytes) <= kReceiveBufferSize)
            mManager.DatagramReceived(std::span<const uint8_t>(mReceiveBuffer->GetBuffer(), uint32_t(bytes)), mGroup,
                                      sender);
        read += uint32_t(bytes);
    }
    return int32_t(read > INT32_MAX ? INT32_MAX : read);
}

void CoreDiscoveryManagerSession::DatagramReceived(std::span<const uint8_t> datagram, const IPAddressAndPort& group,
                                                   const IPAddressAndPort& sender)
{
    if (mAnswers.TakeDatagram(datagram, group, sender, GetRunTimeMicros()) && !mChanged)
    {
        mChanged = true;
        InvalidatePulseTime();
    }
}

void CoreDiscoveryManagerSession::Pulse(const PulseCallInfo& info)
{
    AbstractReflectSession::Pulse(info);
    const uint64_t now = info.now;

    // A pulse a whole period late means the process did not run; nobody's answers could come in meanwhile.
    if (now - info.scheduledTime >= mPeriod)
        mAnswers.RenewAll(now);

    if (mNextPingTime <= now)
    {
        const SessionTable& sessions = GetSessions();
        for (auto* entry = sessions.GetFirstEntry(); entry != nullptr; entry = sessions.GetNextEntry(entry))
            if (auto* session = dynamic_cast<CoreDiscoverySession*>(entry->GetValue().GetItemPointer()))
                session->ReceiveMessageFromSession(*this, mPing, nullptr);

        if (mAnswers.ForgetExpired(now))
            mChanged = true;
        mNextPingTime = now + mPeriod;
    }

    if (mChanged)
    {
        mChanged = false;
        PublishResults();
    }
}

void CoreDiscoveryManagerSession::AddNewCoreDiscoverySessions()
{
    Queue<IPAddressAndPort> groups;
    if (GetDiscoveryMulticastAddresses(groups).IsError())
        return;
    for (const IPAddressAndPort& group : groups)
    {
        auto* session = new (std::nothrow) CoreDiscoverySession(group, *this);
        if (session == nullptr)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            continue;
        }
        const status_t status = AddNewSession(AbstractReflectSessionRef(session), ConstSocketRef());
        if (status.IsError())
            OSTRUM_LOG(LogLevel::Error, "Could not create discovery session for [%s] [%s]\n",
                       group.ToString(true, true).GetCharacters(), status.Describe());
    }
}

void CoreDiscoveryManagerSession::EndCoreDiscoverySessions()
{
    const SessionTable& sessions = GetSessions();
    for (auto* entry = sessions.GetFirstEntry(); entry != nullptr; entry = sessions.GetNextEntry(entry))
        if (auto* session = dynamic_cast<CoreDiscoverySession*>(entry->GetValue().GetItemPointer()))
            session->EndSession();
}

void CoreDiscoveryManagerSession::PublishResults()
{
    Hashtable<String, MessageRef> changes;
    mAnswers.Publish(changes);
    for (const auto* entry = changes.GetFirstEntry(); entry != nullptr; entry = changes.GetNextEntry(entry))
        mImplementation.PutPendingChange(entry->GetKey(), entry->GetValue());
}

} // namespace

void CoreDiscoveryImplementation::InternalThreadEntry()
{
    ReflectServer server;
    const ScopedServerCleanup cleanup(server);

    const Ref<DetectNetworkConfigChangesSession> watcher(new (std::nothrow) DetectNetworkConfigChangesSession(true));
    status_t status = watcher ? server.AddNewSession(watcher, ConstSocketRef()) : kOutOfMemory;
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Error, "CoreDiscoveryServer:  Couldn't add DetectNetworkChangesSession! [%s]\n",
                   status.Describe());
        return;
    }

    const Ref<CoreDiscoveryManagerSession> manager(
        new (std::nothrow) CoreDiscoveryManagerSession(*this, mModule.GetPeriod(), GetRunTimeMicros()));
    status = manager ? server.AddNewSession(manager, GetInternalThreadWakeupSocket()) : kOutOfMemory;
    if (status.IsError())
    {
        OSTRUM_LOG(LogLevel::Error, "CoreDiscoveryServer:  Couldn't add CoreDiscoveryManagerSession! [%s]\n",
                   status.Describe());
        return;
    }
    (void)server.ServerProcessLoop();
}

IDiscoveryNotificationTarget::~IDiscoveryNotificationTarget()
{
    SetDiscoveryModule(nullptr);
}

void IDiscoveryNotificationTarget::SetDiscoveryModule(CoreDiscoveryModule* module)
{
    if (module == mModule)
        return;
    if (mModule != nullptr)
        (void)mModule->mTargets.Remove(this);
    mModule = module;
    if (module == nullptr)
        return;
    if (module->mTargets.Put(this, true) == nullptr)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    if (module->GetCallbackMechanism() != nullptr)
        module->RequestDispatch(CoreDiscoveryModule::kSystemsChangedBit, 0);
}

CoreDiscoveryModule::CoreDiscoveryModule(ICallbackMechanism* mechanism)
    : ICallbackSubscriber(nullptr), mImplementation(std::make_unique<CoreDiscoveryImplementation>(*this))
{
    SetCallbackMechanism(mechanism);
}

CoreDiscoveryModule::~CoreDiscoveryModule()
{
    mImplementation.reset();
    mSystems.Clear();
    mTargets.Clear();
    SetCallbackMechanism(nullptr);
}

status_t CoreDiscoveryModule::Start(uint64_t periodMicros)
{
    const uint64_t previousPeriod = mPeriod;
    (void)mImplementation->ShutdownInternalThread(true);
    mImplementation->ClearPendingChanges();
    mPeriod = 0;
    mSystems.Clear();

    mPeriod = periodMicros;
    const status_t status = mImplementation->StartInternalThread();
    if (status.IsError())
        mPeriod = previousPeriod;
    return status;
}

void CoreDiscoveryModule::DispatchCallbacks(uint32_t eventBits)
{
    if (eventBits & kSystemsChangedBit)
        DispatchSystemChanges();
    if (eventBits & kAboutToSleepBit)
        for (auto* entry = mTargets.GetFirstEntry(); entry != nullptr; entry = mTargets.GetNextEntry(entry))
            entry->GetKey()->ComputerIsAboutToSleep();
    if (eventBits & kJustWokeUpBit)
        for (auto* entry = mTargets.GetFirstEntry(); entry != nullptr; entry = mTargets.GetNextEntry(entry))
            entry->GetKey()->ComputerJustWokeUp();
}

void CoreDiscoveryModule::DispatchSystemChanges()
{
    Hashtable<String, MessageRef> changes;
    mImplementation->TakePendingChanges(changes);
    for (auto* target = mTargets.GetFirstEntry(); target != nullptr; target = mTargets.GetNextEntry(target))
    {
        IDiscoveryNotificationTarget* const listener = target->GetKey();
        if (target->GetValue())
        {
            for (const auto* system = mSystems.GetFirstEntry(); system != nullptr;
                 system = mSystems.GetNextEntry(system))
                if (!changes.ContainsKey(system->GetKey()))
                    listener->DiscoveryUpdate(system->GetKey(), system->GetValue());
            target->GetValue() = false;
        }
        for (const auto* change = changes.GetFirstEntry(); change != nullptr; change = changes.GetNextEntry(change))
            listener->DiscoveryUpdate(change->GetKey(), change->GetValue());
    }
    for (const auto* change = changes.GetFirstEntry(); change != nullptr; change = changes.GetNextEntry(change))
    {
        if (change->GetValue())
        {
            if (mSystems.Put(change->GetKey(), change->GetValue()) == nullptr)
                OSTRUM_WARN_OUT_OF_MEMORY();
        }
        else
            (void)mSystems.Remove(change->GetKey());
    }
}

} // namespace zentcommon
