/*
 * Passes sleep, wake and network-interface reports on to the sessions and factories of the server
 * it is attached to. Its listener takes the place of a peer: the default socket comes from the
 * listener, input passes read notices from it, and pulses let it deliver the changes that have
 * fallen due. Listening begins on attaching and stops at EndSession, on detaching or at
 * destruction, whichever comes first, so StopListening has to bear repeated calls.
 */
#include "ostrum/server/DetectNetworkConfigChangesSession.h"

#include "ostrum/server/ReflectServer.h"

namespace ostrum
{
namespace
{

/// Calls `call` on every component of `table`, in table order, that is a target of network-change reports.
template <typename Table, typename Call>
void TellTargets(const Table& table, Call call)
{
    for (auto it = table.GetIterator(); it.HasData(); it.Advance())
    {
        // The tables hold components of many kinds; the cast gives null for one that does not take
        // these reports, and it is passed over.
        auto* const target = dynamic_cast<INetworkConfigChangesTarget*>(it.GetValue().GetItemPointer());
        if (target != nullptr)
            call(*target);
    }
}

} // namespace

DetectNetworkConfigChangesSession::DetectNetworkConfigChangesSession(bool forwardSleepAndWakeToServer)
    : mListener(*this), mForwardSleepAndWake(forwardSleepAndWakeToServer)
{
}

DetectNetworkConfigChangesSession::~DetectNetworkConfigChangesSession()
{
    mListener.StopListening();
}

status_t DetectNetworkConfigChangesSession::AttachedToServer()
{
    const status_t status = AbstractReflectSession::AttachedToServer();
    // Listening starts only once the base class has attached. A listener that cannot start makes
    // the attach fail with its status.
    return status.IsError() ? status : mListener.StartListening();
}

void DetectNetworkConfigChangesSession::AboutToDetachFromServer()
{
    // Undone in the reverse order of attaching, so the listener is quiet before the base class
    // lets go of the server.
    mListener.StopListening();
    AbstractReflectSession::AboutToDetachFromServer();
}

void DetectNetworkConfigChangesSession::EndSession()
{
    // The session stays in the server until the end of the cycle, so the listener is stopped now
    // and not left to the detach.
    mListener.StopListening();
    AbstractReflectSession::EndSession();
}

int32_t DetectNetworkConfigChangesSession::DoInput(AbstractGatewayMessageReceiver& /*receiver*/, uint32_t /*maxBytes*/)
{
    // Notices go straight to the listener, so neither the receiver nor the byte limit plays a
    // part.
    return mListener.ReadNotices();
}

ConstSocketRef DetectNetworkConfigChangesSession::CreateDefaultSocket()
{
    return mListener.CreateNoticeSocket();
}

uint64_t DetectNetworkConfigChangesSession::GetPulseTime(const PulseCallInfo& info)
{
    const uint64_t sessionTime = AbstractReflectSession::GetPulseTime(info);
    const uint64_t reportTime = mListener.GetNextReportTime();
    // The earlier time wins: with a report due at 700 and a reconnect at 900, the pulse is asked
    // for at 700.
    return reportTime < sessionTime ? reportTime : sessionTime;
}

void DetectNetworkConfigChangesSession::Pulse(const PulseCallInfo& info)
{
    // Runs on every pulse, even one meant for the base class, so the listener is given the time to
    // judge what is due.
    mListener.ReportDueChanges(info.now);
    AbstractReflectSession::Pulse(info);
}

void DetectNetworkConfigChangesSession::MessageReceivedFromGateway(const MessageRef& /*message*/, void* /*userData*/) {}

void DetectNetworkConfigChangesSession::NetworkInterfacesChanged(const InterfaceNameSet& /*changedInterfaceNames*/) {}

void DetectNetworkConfigChangesSession::ComputerIsAboutToSleep() {}

void DetectNetworkConfigChangesSession::ComputerJustWokeUp() {}

void DetectNetworkConfigChangesSession::ReportSleep()
{
    // A report that comes while detached is dropped, not kept for a later attach.
    if (!IsAttached())
        return;
    if (mForwardSleepAndWake)
        if (auto* const server = dynamic_cast<ReflectServer*>(GetOwner()))
            server->ComputerIsAboutToSleep();
    // Sleep goes to the server, then factories, then sessions; ReportWake runs in exactly the
    // opposite order.
    TellTargets(GetFactories(), [](INetworkConfigChangesTarget& target) { target.ComputerIsAboutToSleep(); });
    TellTargets(GetSessions(), [](INetworkConfigChangesTarget& target) { target.ComputerIsAboutToSleep(); });
}

void DetectNetworkConfigChangesSession::ReportWake()
{
    if (!IsAttached())
        return;
    TellTargets(GetSessions(), [](INetworkConfigChangesTarget& target) { target.ComputerJustWokeUp(); });
    TellTargets(GetFactories(), [](INetworkConfigChangesTarget& target) { target.ComputerJustWokeUp(); });
    if (mForwardSleepAndWake)
        if (auto* const server = dynamic_cast<ReflectServer*>(GetOwner()))
            server->ComputerJustWokeUp();
}

void DetectNetworkConfigChangesSession::ReportChange(const InterfaceNameSet& names)
{
    if (!IsAttached())
        return;
    // The listener empties its set after the report; the targets get a copy that stays valid while they run.
    const InterfaceNameSet copy(names);
    TellTargets(GetSessions(), [&copy](INetworkConfigChangesTarget& target) { target.NetworkInterfacesChanged(copy); });
    TellTargets(GetFactories(),
                [&copy](INetworkConfigChangesTarget& target) { target.NetworkInterfacesChanged(copy); });
}

} // namespace ostrum
