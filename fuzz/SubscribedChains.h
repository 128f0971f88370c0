#pragma once

#include "PlainMeterStreams.h"
#include "ostrum/message/Message.h"
#include "support/FakeClock.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"
#include "zentcommon/gateways/NetworkInterfaces.h"
#include "zentcommon/metering/MeterGeometry.h"
#include "zentcommon/synthesis/CompleteGateways.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// The connection module's two gateway chains, connected and subscribed the way a plug-in instance subscribes them
/// (the points of its channel, the touch points, the players, the mix level, the channel names, the maps and the
/// trajectories), together with one point of every kind of synthetic record that the catalogue names. So a reply
/// handed to a chain reaches the address and value sets, the records and the watchers behind the subscriptions.
///
/// Like the connection module, it follows System Meter Geometry into the control-point chain, over a socket provider
/// whose streams are plain objects, and sends the 50-millisecond pulse after each batch. What the chains send is
/// dropped, except that each ping on the automation link is answered with its pong, as a processor answers it, so that
/// the map watchers load. The run-time clock moves only when Advance moves it. One rig at a time, on one thread; no
/// socket and no thread.
namespace fuzz
{

class SubscribedChains
{
public:
    SubscribedChains();
    ~SubscribedChains();
    SubscribedChains(const SubscribedChains&) = delete;
    SubscribedChains& operator=(const SubscribedChains&) = delete;

    /// Each hands the messages to its chain as one received batch, as the connection module's dispatch does, and
    /// then lets the control-point chain write what it wants to.
    void DeliverControlPointReplies(const std::vector<ostrum::MessageRef>& replies);
    void DeliverAutomationReplies(const std::vector<ostrum::MessageRef>& replies);

    /// Moves the clock on, sends a pulse and lets the chains write.
    void Advance(uint64_t micros);

    /// Ends both links, as a lost connection does, and brings them up again.
    void Reconnect();

    enum class Chain
    {
        kControlPoints,
        kAutomation,
    };

    /// Reads the bytes as one flattened Message and hands it to a fresh rig's chain as a reply that comes again: at
    /// once, a quarter of a second later and after a reconnection; then lets three seconds pass, so that fades,
    /// timeouts and waiting reads run out. Bytes that are no Message reach nothing.
    static void RunReply(Chain chain, const uint8_t* data, size_t size);

    /// The addresses subscribed on the control-point chain.
    static const std::vector<zentcommon::ControlPointAddress>& SubscribedAddresses();

    /// The automation paths subscribed.
    static const std::vector<const char*>& SubscribedPaths();

    /// What a simulated processor answers the automation subscriptions with: every entry of its database (maps with
    /// their nodes, links and trisets, and trajectories), in one reply.
    static const ostrum::MessageRef& DatabaseReply();

    /// What a simulated processor answers for the subscribed channel: its place, its two maps, its trajectory's
    /// settings and a crosspoint level that follows the maps, in one reply.
    static const ostrum::MessageRef& ChannelReply();

private:
    class Transmitter;
    class ControlPointSubscriber;
    class AutomationSubscriber;

    void Settle();
    void FollowMeterGeometry();

    support::FakeClock mClock;
    std::unique_ptr<Transmitter> mTransmitter;
    std::unique_ptr<PlainMeterStreams> mSockets;
    ostrum::Ref<zentcommon::CompleteAutomationUpdateGateway> mAutomation;
    ostrum::Ref<zentcommon::CompleteControlPointValueUpdateGateway> mControlPoints;
    std::unique_ptr<ControlPointSubscriber> mPointSubscriber;
    std::unique_ptr<AutomationSubscriber> mPathSubscriber;
    zentcommon::MeterGeometry mGeometry;
    bool mGeometryChanged = false;
};

} // namespace fuzz
