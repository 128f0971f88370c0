#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/io/PulseNode.h"
#include "ostrum/net/Socket.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/threads/NetworkConfigChanges.h"
#include "ostrum/threads/NetworkConfigChangesListener.h"

#include <cstdint>

/// Tells a reflect server's sessions and session factories of changes of the host's network configuration and of
/// the computer's sleep and wake. While attached, the session listens to the process's one network-change detector,
/// which the first such session of the process starts and the last one stops. A change is reported once the
/// configuration has been quiet for the settle delay; sleep and wake are reported as soon as they are read.
///
/// Every session and factory of the server that is an INetworkConfigChangesTarget is told, this session aside:
///   sleep:  the server (when forwarding), then the factories, then the sessions;
///   wake:   the sessions, then the factories, then the server (when forwarding);
///   change: the sessions, then the factories.
/// With forwarding on, the server drops its remote TCP links for the sleep and restores them on wake.
///
/// Belongs to its server's thread; the detector's threads only queue notices for it.
namespace ostrum
{

class DetectNetworkConfigChangesSession : public AbstractReflectSession, public INetworkConfigChangesTarget
{
public:
    explicit DetectNetworkConfigChangesSession(bool forwardSleepAndWakeToServer = false);
    ~DetectNetworkConfigChangesSession() override;

    /// Registers with the detector: "Out of Memory" without room, or the detector's start failure.
    [[nodiscard]] status_t AttachedToServer() override;
    void AboutToDetachFromServer() override;
    void EndSession() override;

    /// Reads the wake-up bytes and handles the queued notices; -1 when the socket pair has failed.
    int32_t DoInput(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;

    /// One end of a new socket pair, whose other end the detector writes to; null when no pair can be made.
    ConstSocketRef CreateDefaultSocket() override;

    uint64_t GetPulseTime(const PulseCallInfo& info) override;
    void Pulse(const PulseCallInfo& info) override;

    void MessageReceivedFromGateway(const MessageRef& message, void* userData) override;

    void NetworkInterfacesChanged(const InterfaceNameSet& changedInterfaceNames) override;
    void ComputerIsAboutToSleep() override;
    void ComputerJustWokeUp() override;

    /// How long the configuration must stay quiet before a change is reported; kTimeNever for the default of five
    /// seconds.
    void SetSettleDelay(uint64_t micros) { mListener.SetSettleDelay(micros); }

    void SetReportsEnabled(bool enabled) { mListener.SetReportsEnabled(enabled); }

private:
    class Listener : public NetworkConfigChangesListener
    {
    public:
        explicit Listener(DetectNetworkConfigChangesSession& session) : mSession(session) {}

    protected:
        void ReportComputerIsAboutToSleep() override { mSession.ReportSleep(); }
        void ReportComputerJustWokeUp() override { mSession.ReportWake(); }
        void ReportNetworkInterfacesChanged(const InterfaceNameSet& names) override { mSession.ReportChange(names); }
        void NextReportTimeChanged() override { mSession.InvalidatePulseTime(true); }

    private:
        DetectNetworkConfigChangesSession& mSession;
    };

    void ReportSleep();
    void ReportWake();
    void ReportChange(const InterfaceNameSet& names);

    Listener mListener;
    bool mForwardSleepAndWake;
};

} // namespace ostrum
