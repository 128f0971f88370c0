#pragma once

#include "support/Gui.h"
#include "tessaron/ChannelAddresses.h"
#include "tessaron/TessaronClient.h"
#include "tessaron/TessaronMultiChannelSubscriber.h"
#include "tessaron/TessaronSingleChannelSubscriber.h"
#include "util/JUCECallbackMechanism.h"
#include "zentcommon/gateways/NetworkInterfaces.h"
#include "zentcommon/synthesis/FakeControlPointProcessor.h"

#include "zentcommon/synthesis/CompleteGateways.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rig
{

namespace Points = ChannelAddresses;
using zentcommon::ControlPointAddress;
using zentcommon::ControlPointValue;

/// Writes each channel name it hears as one line: "3 Vocals".
class RecordingNames : public TessaronMultiChannelSubscriber
{
public:
    using TessaronMultiChannelSubscriber::TessaronMultiChannelSubscriber;
    void channelNameChanged(int index, const juce::String& name) override
    {
        names.push_back(std::to_string(index) + " " + name.toStdString());
    }
    std::vector<std::string> names;
};

/// Writes each handler call as one line: "position 1 2", "mapName A Hall", ...
class RecordingChannelSubscriber : public TessaronSingleChannelSubscriber
{
public:
    using TessaronSingleChannelSubscriber::TessaronSingleChannelSubscriber;

    void positionChanged(float x, float y) override { record("position", x, y); }
    void tessaronNameChanged(bool mapA, const juce::String& name) override
    {
        record("mapName", mapA ? "A" : "B", name.toStdString());
    }
    void tessaronSelectionChanged(int a, int b) override { record("selection", a, b); }
    void crossfadeChanged(float value) override { record("crossfade", value); }
    void spreadChanged(float percent) override { record("spread", percent); }
    void rateChanged(float value) override { record("rate", value); }
    void trajectoryNameChanged(const juce::String& name) override { record("trajectoryName", name.toStdString()); }
    void trajectoryIndexChanged(int index) override { record("trajectory", index); }
    void trajectoryStateChanged(TrajectoryState state) override { record("state", static_cast<int>(state)); }
    void mixSnapshotRecalled(int id) override { record("mixSnapshot", id); }
    void channelSnapshotRecalled(int id) override { record("channelSnapshot", id); }
    void systemSnapshotRecalled(int id) override { record("systemSnapshot", id); }
    void mixLevelChanged(float value) override { record("mixLevel", value); }

    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;

private:
    template <typename... Args>
    void record(const char* name, const Args&... args)
    {
        std::ostringstream line;
        line << name;
        ((line << ' ' << args), ...);
        calls.push_back(line.str());
    }
};

/// Writes the client's touch notifications as "begin 3 SPREAD" and "end 3 SPREAD".
class TouchRecorder : public ITessaronClientSubscriber
{
public:
    void channelTouchBegan(int channel, TouchSubject subject) override { record("begin", channel, subject); }
    void channelTouchEnded(int channel, TouchSubject subject) override { record("end", channel, subject); }

    std::vector<std::string> takeEvents() { return std::exchange(events, {}); }

    std::vector<std::string> events;

private:
    void record(const char* what, int channel, TouchSubject subject)
    {
        events.push_back(std::string(what) + " " + std::to_string(channel) + " " +
                         std::string(touchSubjectText(subject)));
    }
};

/// A link that takes every message and sends it nowhere.
class SilentTransmitter : public zentcommon::INetworkTransmitter
{
public:
    ostrum::status_t SendMessage(const ostrum::MessageRef&, uint64_t) override { return ostrum::kSuccess; }
    bool IsReadyForOutput(uint64_t) const override { return true; }
};

using ChannelGateway = zentcommon::CompleteControlPointValueUpdateGateway;

/// Makes a plain record for every address, so that the fake processor serves position, crossfade and spread as
/// the logical points the subscriber sees. How the gateway computes them from their wire forms is tested with the
/// gateway, and end to end against the simulated system.
inline zentcommon::CallbackRecordRef makePlainRecord(const ControlPointAddress& address,
                                                     zentcommon::BasicControlPointValueUpdateGateway* gateway,
                                                     zentcommon::IAutomationUpdateGateway* automationGateway, bool)
{
    return zentcommon::GetCallbackRecordFromPool(address, gateway, automationGateway, false);
}

inline ChannelGateway* makeChannelGateway(zentcommon::INetworkTransmitter& transmitter)
{
    return new ChannelGateway(nullptr, nullptr, &transmitter);
}

/// A client, the complete control-point gateway with a fake processor in place of its network part, and one
/// channel subscriber registered with it that follows `channel`. The subscriber's wall clock is `nowMillis`.
struct ChannelRig
{
    explicit ChannelRig(int channel = 0)
        : client(std::make_unique<ostrum::JUCECallbackMechanism>()),
          processor(new zentcommon::testing::FakeControlPointProcessor),
          gateway(makeChannelGateway(transmitter))
    {
        gateway->SetCallbackRecordMaker(&makePlainRecord);
        gateway->SetUpstreamGateway(zentcommon::ControlPointGatewayRef(processor));
        client.addSubscriber(&touches);
        subscriber = std::make_unique<RecordingChannelSubscriber>(client, "Test Channel");
        subscriber->setWallClock([this] { return nowMillis; });
        subscriber->SetControlPointGateway(gateway.GetItemPointer());
        gateway->RegisterSubscriber(subscriber.get(), false);
        subscriber->subscribeToChannel(channel);
    }

    ~ChannelRig()
    {
        subscriber.reset();
        client.removeSubscriber(&touches);
        gateway->DetachAllSubscribers();
    }

    void connect(bool up)
    {
        processor->connected = up;
        if (up)
            gateway->UpstreamGatewayConnected();
        else
            gateway->UpstreamGatewayDisconnected();
    }

    /// The processor changes a point and tells its subscribers.
    void change(const ControlPointAddress& address, const ControlPointValue& value)
    {
        processor->Change(*gateway, address, value);
    }

    /// What reached the processor since the last call, as "address text = value text".
    std::vector<std::string> takeWrites()
    {
        std::vector<std::string> out;
        for (const ControlPointAddress& address : processor->writes)
        {
            std::ostringstream line;
            line << address.ToText(false).CStr() << " = ";
            const ControlPointValue& value = processor->processorValues[address];
            switch (value.GetType())
            {
                case zentcommon::CPV_TYPE_FLOAT: line << value.GetFloat(); break;
                case zentcommon::CPV_TYPE_INT32: line << value.GetInt32(); break;
                case zentcommon::CPV_TYPE_POINT: line << value.GetPoint().x << ' ' << value.GetPoint().y; break;
                default: line << "type " << int(value.GetType());
            }
            out.push_back(line.str());
        }
        processor->writes.clear();
        return out;
    }

    int64_t nowMillis = 1'800'000'000'000;
    TessaronClient client;
    TouchRecorder touches;
    SilentTransmitter transmitter;
    ostrum::Ref<zentcommon::testing::FakeControlPointProcessor> processor;
    ostrum::Ref<ChannelGateway> gateway;
    std::unique_ptr<RecordingChannelSubscriber> subscriber;
};

inline ControlPointValue pointValue(float x, float y)
{
    ControlPointValue value;
    value.SetPoint(x, y);
    return value;
}

} // namespace rig
