/*
 * Runs a control-point gateway and an automation gateway together, as a client on one channel
 * would hold them, without sockets or threads. Replies go in through the Deliver methods, and
 * Settle then lets the gateways generate output and feeds back the pongs that the transmitter made
 * from their pings. Meter geometry takes a detour: the point subscriber only stores it and sets a
 * flag, and Settle or Reconnect hands it to the control-point gateway later. Time moves only
 * through the fake clock, so a run depends on its input and not on real time. RunReply plays the
 * whole sequence on a fresh rig.
 */
#include "SubscribedChains.h"

#include "ostrum/base/FourCC.h"
#include "simulator/Database.h"
#include "zentcommon/catalogue/CatalogueRow.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"
#include "zentcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace fuzz
{

using namespace zentcommon;
using ostrum::MessageRef;
using ostrum::status_t;
using ostrum::String;

namespace
{

constexpr int16_t kChannel = 3;
// Names are subscribed as one block with indices 0 to kNamedChannels - 1, here 0 to 7.
constexpr int16_t kNamedChannels = 8;
// The largest step that Advance gives the clock between two time pulses.
constexpr uint64_t kPulseMicros = 50000;

// Builds an address from keyword tokens followed by plain indices. A name that is no keyword
// becomes 0 and does not stop the build. Names and indices together must fit the address's
// components.
ControlPointAddress Keywords(std::initializer_list<const char*> names, std::initializer_list<int16_t> indices = {})
{
    ControlPointAddress address;
    size_t i = 0;
    for (const char* name : names)
        address[i++] = FindKeywordToken(name).value_or(0);
    for (const int16_t index : indices)
        address[i++] = index;
    return address;
}

const ControlPointAddress kMeterGeometry = Keywords({"System", "Meter", "Geometry"});
const ControlPointAddress kMeterFault = Keywords({"System", "Meter", "Fault"});

/// One address that the key of `row` matches: the first value each component may take, 1 where any will do.
ControlPointAddress AddressOfRow(const catalogue::Row& row)
{
    ControlPointAddress address;
    for (size_t i = 0; i < row.key.length; ++i)
    {
        const catalogue::ComponentTest& test = row.key.tests[i];
        switch (test.kind)
        {
            case catalogue::ComponentTest::Kind::OneOf: address[i] = test.values[0]; break;
            // 1 unless the test excludes it, then 2.
            case catalogue::ComponentTest::Kind::NoneOf: address[i] = test.Matches(1) ? int16_t{1} : int16_t{2}; break;
            case catalogue::ComponentTest::Kind::Any:
            case catalogue::ComponentTest::Kind::PlainNumber: address[i] = 1; break;
        }
    }
    return address;
}

// Lists the points the rig subscribes to: the fixed ones of a plug-in instance, then one for each
// distinct nonzero synP in the catalogue, so that each kind of record is built without subscribing
// to every row.
std::vector<ControlPointAddress> MakeSubscribedAddresses()
{
    // A plug-in instance on channel 3.
    std::vector<ControlPointAddress> addresses = {
        Keywords({"MatrixRow", "Position"}, {kChannel}),
        Keywords({"MatrixRow", "Tessaron", "ID", "A"}, {kChannel}),
        Keywords({"MatrixRow", "Tessaron", "ID", "B"}, {kChannel}),
        Keywords({"MatrixRow", "Trajectory", "Crossfade"}, {kChannel}),
        Keywords({"MatrixRow", "Trajectory", "Spread"}, {kChannel}),
        Keywords({"MatrixRow", "Trajectory", "Rate"}, {kChannel}),
        Keywords({"MatrixRow", "Trajectory", "ID"}, {kChannel}),
        Keywords({"MatrixRow", "Trajectory", "Status"}, {kChannel}),
        Keywords({"CueListPlayer", "Active", "Cue", "ID"}, {1}),
        Keywords({"CueListPlayer", "Active", "Cue", "ID"}, {2}),
        Keywords({"System", "Level"}),
        kMeterGeometry,
        kMeterFault,
    };
    for (int16_t touch = 0; touch < 4; ++touch)
        addresses.push_back(Keywords({"Scratch", "Enable"}, {touch}));

    // One point of each kind of synthetic record.
    std::vector<int32_t> seen;
    for (const catalogue::Row& row : catalogue::GetRows())
    {
        // Rows with synP 0 are passed over, and of the rows that share a value only the first is
        // used.
        if (row.synP == 0 || std::find(seen.begin(), seen.end(), row.synP) != seen.end())
            continue;
        seen.push_back(row.synP);
        // Starts from an address that the row's key matches; the steps below change this copy. For
        // a channel's row only the first open component becomes 3, and later ones keep their 1.
        // For a tail variant the channel's position goes right behind the key: with a key of
        // length 2, components 2, 3 and 4 become MatrixRow, Position and 3.
        ControlPointAddress address = AddressOfRow(row);
        // A channel's point is the subscribed channel's, whose place and maps ChannelReply gives.
        if (address[0] == FindKeywordToken("MatrixRow").value_or(0))
            for (size_t i = 1; i < row.key.length; ++i)
                if (row.key.tests[i].kind == catalogue::ComponentTest::Kind::Any ||
                    row.key.tests[i].kind == catalogue::ComponentTest::Kind::PlainNumber)
                {
                    address[i] = kChannel;
                    break;
                }
        // A record that stands for another point (Info, Normalized, Master) is given a channel's position.
        if (row.variants == catalogue::Variants::Tail || row.variants == catalogue::Variants::MasterTail)
            for (size_t i = row.key.length, j = 0; i < ControlPointAddress::kNumComponents && j < 3; ++i, ++j)
                address[i] = Keywords({"MatrixRow", "Position"}, {kChannel})[j];
        addresses.push_back(address);
    }
    return addresses;
}

} // namespace

/// Drops what the chains send, but answers each ping on the automation link with its pong, as a processor does once
/// it has answered everything asked before it: the map watchers load only when they hear it.
class SubscribedChains::Transmitter : public INetworkTransmitter
{
public:
    // Called by both gateways. Pings are looked for on the automation link alone; anything else is
    // dropped, yet reported as sent. The pongs are only queued here, so a gateway never gets a
    // reply while it is still inside its own send.
    status_t SendMessage(const MessageRef& message, uint64_t link) override
    {
        if (!message)
            return ostrum::kBadArgument;
        if (link == kAutomationLink)
            CollectPings(*message, 0);
        return ostrum::kSuccess;
    }
    bool IsReadyForOutput(uint64_t) const override { return true; }

    // Empties the queue as it hands it over, so each pong is delivered once and pings sent during
    // that delivery wait for the next call.
    std::vector<MessageRef> TakePongs() { return std::exchange(mPongs, {}); }

private:
    static constexpr uint32_t kPingWhat = ostrum::FourCC("!Pc9");
    static constexpr uint32_t kPongWhat = ostrum::FourCC("!Pr5");
    static constexpr uint32_t kBatchWhat = ostrum::FourCC("!Pc=");
    // Bounds the recursion into nested batches. Batches at depths 0 to 3 are opened, so a ping at
    // depth 4 is still answered, but a batch there is not opened.
    static constexpr int kMaxBatchDepth = 4;

    void CollectPings(const ostrum::Message& message, int depth)
    {
        if (message.what == kPingWhat)
        {
            // The pong is a copy of the ping with another what code, so the fields by which the
            // sender knows its ping come back with it.
            MessageRef pong = ostrum::ObtainMessage(message);
            if (pong)
            {
                pong->what = kPongWhat;
                mPongs.push_back(pong);
            }
        }
        else if (message.what == kBatchWhat && depth < kMaxBatchDepth)
        {
            MessageRef item;
            // The items are numbered from 0 without gaps; the first index that finds nothing ends
            // the loop.
            for (uint32_t i = 0; message.FindMessage(String("!SnKy"), i, item).IsSuccess(); ++i)
                CollectPings(*item, depth + 1);
        }
    }

    std::vector<MessageRef> mPongs;
};

/// Reads every value it hears as a client would, and hands the meter geometry to the rig.
class SubscribedChains::ControlPointSubscriber : public IControlPointValueSubscriber
{
public:
    // Keeps a reference to the rig, which owns this subscriber and so outlives it. The rig is
    // still being constructed at this point, so nothing may be read from it here.
    explicit ControlPointSubscriber(SubscribedChains& rig) : mRig(rig) {}

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
    {
        (void)value.ToString(true);
        (void)value.GetFloat(0.0f);
        (void)value.HashCode();
        if (address == kMeterGeometry)
        {
            // Starts from a default geometry, so a value that carries no Message replaces the
            // stored geometry with the default one.
            MeterGeometry geometry;
            if (const ostrum::ConstRef<ostrum::Message> archive = value.GetMessage())
                (void)geometry.SetFromArchive(*archive);
            // A repeat of the known geometry sets no flag and so does not set up the meters again.
            if (!(geometry == mRig.mGeometry))
            {
                mRig.mGeometry = geometry;
                // Only marks the change. FollowMeterGeometry applies it later, outside this
                // callback, so that the gateway is not given a new geometry while it is publishing
                // a value.
                mRig.mGeometryChanged = true;
            }
        }
    }

private:
    SubscribedChains& mRig;
};

// Reads what the automation gateway publishes. Summing an entry goes through its contents, so an
// entry that cannot be read shows here; an update may also come without an entry.
class SubscribedChains::AutomationSubscriber : public IAutomationSubscriber
{
public:
    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override
    {
        (void)path.Length();
        if (entry)
            (void)entry->CalculateChecksum();
    }
};

// Built on the first call and then shared by all runs in the process, so the catalogue is searched
// once and not for each input.
const std::vector<ControlPointAddress>& SubscribedChains::SubscribedAddresses()
{
    static const std::vector<ControlPointAddress> addresses = MakeSubscribedAddresses();
    return addresses;
}

const std::vector<const char*>& SubscribedChains::SubscribedPaths()
{
    static const std::vector<const char*> paths = {"default/maps/*", "default/traj/*"};
    return paths;
}

// The simulator's database as one reply of entries, made once and delivered again in later runs.
const MessageRef& SubscribedChains::DatabaseReply()
{
    static const MessageRef reply = []
    {
        constexpr uint32_t kEntriesWhat = ostrum::FourCC("!Pr2");
        const simulator::Database database;
        MessageRef entries = ostrum::ObtainMessage(kEntriesWhat);
        // Each entry goes under its full path: "default/maps/x" becomes "/h/s/default/maps/x",
        // whereas SubscribedPaths gives the paths without that prefix.
        if (entries)
            for (const auto& [path, entry] : database.GetEntries())
                (void)entries->AddMessage(String(("/h/s/" + path).c_str()), entry);
        return entries;
    }();
    return reply;
}

// The values that place the subscribed channel and point it at maps 1 and 2 and trajectory 1, made
// once in the form of a values-updated message.
const MessageRef& SubscribedChains::ChannelReply()
{
    static const MessageRef reply = []
    {
        ControlPointValue place;
        place.SetPoint(0.25f, -0.5f);
        // The time base of a crosspoint level that gives no level of its own, so that the level follows the maps.
        ControlPointValue followsTheMaps;
        followsTheMaps.SetTimeBase(
            ostrum::ConstRef<TrajectoryPlaybackTimeBase>(new (std::nothrow) TrajectoryPlaybackTimeBase));
        const std::pair<ControlPointAddress, ControlPointValue> values[] = {
            {Keywords({"MatrixRow", "Position"}, {kChannel}), place},
            {Keywords({"MatrixRow", "Tessaron", "ID", "A"}, {kChannel}), ControlPointValue(int32_t{1})},
            {Keywords({"MatrixRow", "Tessaron", "ID", "B"}, {kChannel}), ControlPointValue(int32_t{2})},
            {Keywords({"MatrixRow", "Trajectory", "Crossfade"}, {kChannel}), ControlPointValue(0.5f)},
            {Keywords({"MatrixRow", "Trajectory", "Spread"}, {kChannel}), ControlPointValue(0.25f)},
            {Keywords({"MatrixRow", "Trajectory", "Rate"}, {kChannel}), ControlPointValue(1.0f)},
            {Keywords({"MatrixRow", "Trajectory", "ID"}, {kChannel}), ControlPointValue(int32_t{1})},
            {Keywords({"TimeBase", "MatrixRow", "Output", "Level"}, {kChannel, 1}), followsTheMaps},
        };
        // The two lists are filled in step, because a value belongs to the address at the same
        // index.
        ListAddressSet addresses;
        ListValueSet valueSet;
        for (const auto& [address, value] : values)
        {
            (void)addresses.GetAddresses().Append(address);
            (void)valueSet.GetValues().Append(value);
        }
        return SaveSetsToMessage(NetworkControlPointValueUpdateGateway::kValuesUpdatedWhat, &addresses, &valueSet, 0);
    }();
    return reply;
}

// The order of construction matters: the automation gateway is given the transmitter's pointer,
// and the control-point gateway the pointers of both.
SubscribedChains::SubscribedChains()
    : mClock(1000),
      mTransmitter(std::make_unique<Transmitter>()),
      mSockets(std::make_unique<PlainMeterStreams>()),
      mAutomation(new CompleteAutomationUpdateGateway(nullptr, false, true, mTransmitter.get())),
      mControlPoints(
          new CompleteControlPointValueUpdateGateway(nullptr, mAutomation.GetItemPointer(), mTransmitter.get())),
      mPointSubscriber(std::make_unique<ControlPointSubscriber>(*this)),
      mPathSubscriber(std::make_unique<AutomationSubscriber>())
{
    mPointSubscriber->SetControlPointGateway(mControlPoints.GetItemPointer());
    mControlPoints->RegisterSubscriber(mPointSubscriber.get(), true);
    mPathSubscriber->SetAutomationGateway(mAutomation.GetItemPointer());
    mAutomation->RegisterSubscriber(mPathSubscriber.get());

    // The subscriptions are made while the links are still down, so they are all in place when
    // LinkConnected runs.
    ListAddressSet points;
    for (const ControlPointAddress& address : SubscribedAddresses())
        (void)points.GetAddresses().Append(address);
    (void)mControlPoints->AddMixerSubscription(points, mPointSubscriber.get());
    (void)mControlPoints->AddMixerSubscription(
        BlockAddressSet(Keywords({"MatrixRow", "Name"}, {0}), Keywords({"MatrixRow", "Name"}, {kNamedChannels - 1})),
        mPointSubscriber.get());
    for (const char* path : SubscribedPaths())
        (void)mAutomation->AddAutomationSubscription(String(path), {}, mPathSubscriber.get(), false);

    mAutomation->LinkConnected();
    mControlPoints->LinkConnected();
    // Generates the first output and answers the pings that connecting brought about, before a
    // caller delivers anything.
    Settle();
}

SubscribedChains::~SubscribedChains()
{
    // The connection module's order.
    mAutomation->DetachAllSubscribers();
    mControlPoints->DetachAllSubscribers();
    // The control-point gateway was given a plain pointer to the automation gateway, so it is
    // released first. The transmitter and the sockets are members and still exist here.
    mControlPoints.Reset();
    mAutomation.Reset();
}

// Delivers the replies as one batch and then settles. The results are ignored, since a refused
// reply is an ordinary outcome for fuzzed input.
void SubscribedChains::DeliverControlPointReplies(const std::vector<MessageRef>& replies)
{
    mControlPoints->BeginMessageBatch();
    for (const MessageRef& reply : replies)
        (void)mControlPoints->MessageReceived(reply);
    mControlPoints->EndMessageBatch();
    Settle();
}

void SubscribedChains::DeliverAutomationReplies(const std::vector<MessageRef>& replies)
{
    mAutomation->BeginMessageBatch();
    for (const MessageRef& reply : replies)
        (void)mAutomation->MessageReceived(reply);
    mAutomation->EndMessageBatch();
    Settle();
}

// Parses the input once and plays it to the chosen chain three times: on fresh state, again over
// the state it left, and after a reconnect. Input that is no Message returns before the costly rig
// is built.
void SubscribedChains::RunReply(Chain chain, const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return;
    const MessageRef reply = ostrum::ObtainMessage(data, static_cast<uint32_t>(size));
    if (!reply)
        return;
    // A new rig for each input, so that no subscription, value or clock time carries over and a
    // finding can be repeated from its input alone.
    SubscribedChains chains;
    // The other chain first gives what the reply's records and watchers build on: the system's database for a
    // control-point reply, the channel's place and maps for an automation reply.
    const auto prepare = [&]
    {
        if (chain == Chain::kControlPoints)
            chains.DeliverAutomationReplies({DatabaseReply()});
        else
            chains.DeliverControlPointReplies({ChannelReply()});
    };
    const auto deliver = [&]
    {
        if (chain == Chain::kControlPoints)
            chains.DeliverControlPointReplies({reply});
        else
            chains.DeliverAutomationReplies({reply});
    };
    prepare();
    deliver();
    // Five pulses of 50000 microseconds, so the second delivery meets values that have been in use
    // for a while.
    chains.Advance(250000);
    deliver();
    chains.Reconnect();
    // The other chain's reply is given again, so the third delivery has the same ground to build
    // on after the links were down.
    prepare();
    deliver();
    // Sixty pulses, three seconds in all, in which delayed work can still run before the rig is
    // taken down.
    chains.Advance(3000000);
}

// Moves the clock in pulses and settles after each, so that timed work happens step by step and
// not in one jump. Advance(120000) makes steps of 50000, 50000 and 20000; 0 does nothing.
void SubscribedChains::Advance(uint64_t micros)
{
    for (uint64_t passed = 0; passed < micros; passed += kPulseMicros)
    {
        mClock.Advance(std::min(kPulseMicros, micros - passed));
        mControlPoints->PublishSystemTimePulse();
        Settle();
    }
}

void SubscribedChains::Reconnect()
{
    // The links go down in the reverse of the order in which they come up.
    mControlPoints->LinkDisconnected();
    mAutomation->LinkDisconnected();
    // A geometry change heard while the links went down is applied before they come up again.
    FollowMeterGeometry();
    mAutomation->LinkConnected();
    mControlPoints->LinkConnected();
    Settle();
}

// Runs the gateways until no pong is waiting, since a delivered pong can cause new output and new
// pings. Both loops are bounded, at most 4 rounds of 4 passes, so chains that keep producing
// output cannot hang the run; what is left waits for the next call.
void SubscribedChains::Settle()
{
    for (int round = 0; round < 4; ++round)
    {
        // Comes before the output, so that the passes below already work with the new geometry.
        // One that arrives during them is applied by a later round or call.
        FollowMeterGeometry();
        for (int pass = 0; pass < 4 && mControlPoints->HasOutputToGenerate(); ++pass)
            mControlPoints->GenerateOutput();
        const std::vector<MessageRef> pongs = mTransmitter->TakePongs();
        if (pongs.empty())
            break;
        mAutomation->BeginMessageBatch();
        for (const MessageRef& pong : pongs)
            (void)mAutomation->MessageReceived(pong);
        mAutomation->EndMessageBatch();
    }
}

void SubscribedChains::FollowMeterGeometry()
{
    if (!mGeometryChanged)
        return;
    // Cleared before the call, so that a geometry published from within SetMeterGeometry sets the
    // flag again and is not lost.
    mGeometryChanged = false;
    mControlPoints->SetMeterGeometry(mGeometry, false, mSockets.get());
}

} // namespace fuzz
