#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "ostrum/threads/CallbackMechanism.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>
#include <memory>

/// Finds the processor systems on the local network. Once started, a thread of the module pings every discovery
/// group on every usable interface once per period with a bare flattened '!Pc9' ("dtype" 1), collects the '!Pr5'
/// answers of the processor modules, forgets answers not renewed for three periods and groups the modules by their
/// "systemname". Each system that appears, changes or vanishes is handed to the dispatch thread of the module's
/// callback mechanism, where every registered target hears of it once. The thread also follows the host's interface
/// changes, rebuilding its per-group sockets, and passes the host's sleep and wake on to the targets.
///
/// A system is described by a Message (what code 0) whose "modinfo" field holds each of its modules' last answers,
/// in the order the modules first answered, each with the sender's address appended to its "source" field. A module
/// heard on several paths (through several groups, or from several senders) is described by one of its answers: the
/// one it was last reported with while that stays, else the one heard last. So a system is reported again only when
/// an answer that describes it changes or expires, or its set of modules changes, never because one more path to it
/// was heard.
///
/// Threads: construction, Start, destruction, target registration and DispatchCallbacks run on the mechanism's
/// dispatch thread; the module's own thread reaches it only through the mechanism and one table under a lock.
namespace zentcommon
{

class CoreDiscoveryModule;
class CoreDiscoveryImplementation;

/// What hears of the systems a module finds. Registered with at most one module; every call comes on that module's
/// dispatch thread. A target must leave its module before the module is destroyed.
class IDiscoveryNotificationTarget
{
public:
    IDiscoveryNotificationTarget() = default;
    IDiscoveryNotificationTarget(const IDiscoveryNotificationTarget&) = delete;
    IDiscoveryNotificationTarget& operator=(const IDiscoveryNotificationTarget&) = delete;

    /// Leaves its module.
    virtual ~IDiscoveryNotificationTarget();

    /// A system appeared or changed; a null `systemMessage` means it vanished.
    virtual void DiscoveryUpdate(const String& systemName, const MessageRef& systemMessage) = 0;

    virtual void ComputerIsAboutToSleep() {}
    virtual void ComputerJustWokeUp() {}

    /// Moves the target to `module` (none when null). A newly registered target is given every known system at the
    /// next dispatch.
    void SetDiscoveryModule(CoreDiscoveryModule* module);
    CoreDiscoveryModule* GetDiscoveryModule() const { return mModule; }

private:
    CoreDiscoveryModule* mModule = nullptr;
};

class CoreDiscoveryModule : public ICallbackSubscriber, public RefCountable
{
public:
    /// The event bits of the module's dispatches.
    static constexpr uint32_t kSystemsChangedBit = 1;
    static constexpr uint32_t kAboutToSleepBit = 2;
    static constexpr uint32_t kJustWokeUpBit = 4;

    /// Starts no thread and opens no socket.
    explicit CoreDiscoveryModule(ICallbackMechanism* mechanism);

    /// Stops the thread. Targets must have left before.
    ~CoreDiscoveryModule() override;

    /// (Re)starts discovery with a ping every `periodMicros`. A restart forgets the known systems without telling the
    /// targets; those that still answer are reported anew. The thread's failure to start is returned, and the module
    /// keeps the period it had.
    [[nodiscard]] status_t Start(uint64_t periodMicros);

    /// Microseconds between pings; 0 while stopped.
    uint64_t GetPeriod() const { return mPeriod; }

    /// Delivers the pending system changes (bit 1), then sleep (bit 2), then wake (bit 4).
    void DispatchCallbacks(uint32_t eventBits) override;

private:
    friend class IDiscoveryNotificationTarget;
    friend class CoreDiscoveryImplementation;

    void DispatchSystemChanges();

    /// The thread's way to ask for a dispatch.
    void RequestDispatch(uint32_t setBits, uint32_t clearBits) { RequestCallbackInDispatchThread(setBits, clearBits); }

    uint64_t mPeriod = 0;
    Hashtable<IDiscoveryNotificationTarget*, bool> mTargets; ///< value: the full list is still to be given
    Hashtable<String, MessageRef> mSystems;                  ///< what the targets have been told
    std::unique_ptr<CoreDiscoveryImplementation> mImplementation;
};

} // namespace zentcommon
