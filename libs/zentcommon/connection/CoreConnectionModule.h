#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/text/String.h"
#include "ostrum/threads/CallbackMechanism.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>
#include <memory>

/// A client's handle on the connection to one processor system. The module owns the two gateway chains through which
/// every subscriber of the client talks to the system: the automation gateway and the control-point ("mixer")
/// gateway. Both exist for the module's whole life and accept subscriptions whether it is started or not; they
/// report `IsConnected` once their link is up.
///
/// Start runs a connection thread that keeps two TCP links to the system: the control-point link (38002) and the
/// automation link (38001), each moved on by the port base and 100 times the TCP index of the system-key word. A
/// module built from an address connects there; one built from a system name finds the system through the discovery
/// groups for every attempt, and pings it over UDP when its links fall silent. A lost link reconnects by itself after
/// half a second; each reconnection makes the gateways send every subscription again.
///
/// Costs: no thread and no socket until Start; then one thread, two links and, while a link of a module built from a
/// name is being searched for, one short-lived thread per link.
///
/// Threads: construction, Start, Stop, destruction, every getter and every gateway call belong to the dispatch thread
/// of the module's callback mechanism (in the plug-in, the host's message thread). What arrives from the links is
/// delivered there by the mechanism.
namespace zentcommon
{

class CoreConnectionImplementation;
class IAutomationUpdateGateway;
class IControlPointValueUpdateGateway;

class CoreConnectionModule : public ICallbackSubscriber, public RefCountable
{
public:
    /// Connects to `serverAddress` (its port is not used); `systemKey` selects the link ports. No thread, no socket.
    CoreConnectionModule(ICallbackMechanism* mechanism, const IPAddress& serverAddress, uint32_t systemKey = 0);

    /// Connects to the system that answers to `systemName` in discovery. No thread, no socket.
    CoreConnectionModule(ICallbackMechanism* mechanism, const String& systemName);

    /// Stops the thread, detaches every subscriber from both gateways, then destroys them.
    ~CoreConnectionModule() override;

    CoreConnectionModule(const CoreConnectionModule&) = delete;
    CoreConnectionModule& operator=(const CoreConnectionModule&) = delete;

    /// Starts the connection thread; success without effect when started already. On failure the module stays
    /// stopped and may be started again.
    [[nodiscard]] status_t Start();

    /// Ends the connection thread and its links and waits for it; the gateways then report disconnected. Nothing
    /// when stopped. A later Start makes new links.
    void Stop();

    bool IsStarted() const { return mStarted; }

    /// The gateways of the automation and control-point protocols.
    IAutomationUpdateGateway* GetAutomationGateway() const;
    IControlPointValueUpdateGateway* GetMixerGateway() const;

    /// The name given to the by-name constructor; empty for a module built from an address.
    const String& GetSystemName() const { return mSystemName; }

    /// The address given to the by-address constructor; the invalid address for a module built from a name.
    const IPAddressAndPort& GetServerAddress() const { return mServerAddress; }

    /// The system-key word of a module built from an address; 0 for one built from a name.
    uint32_t GetSystemKey() const { return mSystemKey; }

    /// Whether each link is up, as the gateways were last told.
    bool IsControlPointLinkConnected() const;
    bool IsAutomationLinkConnected() const;

    /// The server a link is connected to: the control-point link's when it is up, else the automation link's, else
    /// the invalid address. Its port is the TCP port of that link.
    IPAddressAndPort GetConnectedServerAddress() const;

    /// Whether the connected server is reached through a Wi-Fi interface of this host.
    bool IsServerReachedOverWiFi() const;

    /// Passes the mechanism's event bits on to the implementation.
    void DispatchCallbacks(uint32_t eventBits) override;

private:
    friend class CoreConnectionImplementation;
    friend class CoreConnectionManagerSession;

    /// The connection thread's way to ask for a dispatch.
    void RequestDispatch(uint32_t setBits) { RequestCallbackInDispatchThread(setBits, 0); }

    const String mSystemName;
    const IPAddressAndPort mServerAddress;
    const uint32_t mSystemKey;
    std::unique_ptr<CoreConnectionImplementation> mImplementation;
    bool mStarted = false;
};

} // namespace zentcommon
