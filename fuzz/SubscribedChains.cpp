#include "SubscribedChains.h"

#include "zentcommon/catalogue/CatalogueRow.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"

#include <algorithm>
#include <memory>

namespace fuzz
{

using namespace zentcommon;
using ostrum::MessageRef;
using ostrum::status_t;
using ostrum::String;

namespace
{

constexpr int16_t kChannel = 3;
constexpr int16_t kNamedChannels = 8;
constexpr uint64_t kPulseMicros = 50000;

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
            case catalogue::ComponentTest::Kind::NoneOf: address[i] = test.Matches(1) ? int16_t{1} : int16_t{2}; break;
            case catalogue::ComponentTest::Kind::Any:
            case catalogue::ComponentTest::Kind::PlainNumber: address[i] = 1; break;
        }
    }
    return address;
}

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
        if (row.synP == 0 || std::find(seen.begin(), seen.end(), row.synP) != seen.end())
            continue;
        seen.push_back(row.synP);
        ControlPointAddress address = AddressOfRow(row);
        // A record that stands for another point (Info, Normalized, Master) is given a channel's position.
        if (row.variants == catalogue::Variants::Tail || row.variants == catalogue::Variants::MasterTail)
            for (size_t i = row.key.length, j = 0; i < ControlPointAddress::kNumComponents && j < 3; ++i, ++j)
                address[i] = Keywords({"MatrixRow", "Position"}, {kChannel})[j];
        addresses.push_back(address);
    }
    return addresses;
}

} // namespace

class SubscribedChains::Transmitter : public INetworkTransmitter
{
public:
    status_t SendMessage(const MessageRef& message, uint64_t) override
    {
        return message ? ostrum::kSuccess : ostrum::kBadArgument;
    }
    bool IsReadyForOutput(uint64_t) const override { return true; }
};

/// Reads every value it hears as a client would, and hands the meter geometry to the rig.
class SubscribedChains::ControlPointSubscriber : public IControlPointValueSubscriber
{
public:
    explicit ControlPointSubscriber(SubscribedChains& rig) : mRig(rig) {}

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
    {
        (void)value.ToString(true);
        (void)value.GetFloat(0.0f);
        (void)value.HashCode();
        if (address == kMeterGeometry)
        {
            MeterGeometry geometry;
            if (const ostrum::ConstRef<ostrum::Message> archive = value.GetMessage())
                (void)geometry.SetFromArchive(*archive);
            if (!(geometry == mRig.mGeometry))
            {
                mRig.mGeometry = geometry;
                mRig.mGeometryChanged = true;
            }
        }
    }

private:
    SubscribedChains& mRig;
};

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
    Settle();
}

SubscribedChains::~SubscribedChains()
{
    // The connection module's order.
    mAutomation->DetachAllSubscribers();
    mControlPoints->DetachAllSubscribers();
    mControlPoints.Reset();
    mAutomation.Reset();
}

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

void SubscribedChains::RunReply(Chain chain, const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return;
    const MessageRef reply = ostrum::ObtainMessage(data, static_cast<uint32_t>(size));
    if (!reply)
        return;
    SubscribedChains chains;
    const auto deliver = [&]
    {
        if (chain == Chain::kControlPoints)
            chains.DeliverControlPointReplies({reply});
        else
            chains.DeliverAutomationReplies({reply});
    };
    deliver();
    chains.Advance(250000);
    deliver();
    chains.Reconnect();
    deliver();
    chains.Advance(3000000);
}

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
    mControlPoints->LinkDisconnected();
    mAutomation->LinkDisconnected();
    FollowMeterGeometry();
    mAutomation->LinkConnected();
    mControlPoints->LinkConnected();
    Settle();
}

void SubscribedChains::Settle()
{
    FollowMeterGeometry();
    for (int round = 0; round < 4 && mControlPoints->HasOutputToGenerate(); ++round)
        mControlPoints->GenerateOutput();
}

void SubscribedChains::FollowMeterGeometry()
{
    if (!mGeometryChanged)
        return;
    mGeometryChanged = false;
    mControlPoints->SetMeterGeometry(mGeometry, false, mSockets.get());
}

} // namespace fuzz
