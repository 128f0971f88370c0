// Hands every input, read as one Message, to a subscribed control-point chain as a reply from the control-point link:
// at once, again after the clock has moved on, and once more after a reconnection. The automation chain has heard a
// simulated system's maps and trajectories first (and again after the reconnection), so that the records' watchers
// are loaded and compute what the reply asks of them. Nothing it holds may crash the chain, its sets, records or
// watchers, or make them allocate without bound.

#include "FuzzSeeds.h"
#include "SubscribedChains.h"
#include "simulator/MeterStreams.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"
#include "zentcommon/gateways/NetworkControlPointValueUpdateGateway.h"

#include <cstdint>
#include <vector>

namespace
{

using namespace zentcommon;
using Gateway = NetworkControlPointValueUpdateGateway;

fuzz::Seed ReplyOf(uint32_t what, const std::vector<std::pair<ControlPointAddress, ControlPointValue>>& pairs,
                   const char* key = nullptr)
{
    ListAddressSet addresses;
    ListValueSet values;
    for (const auto& [address, value] : pairs)
    {
        (void)addresses.GetAddresses().Append(address);
        (void)values.GetValues().Append(value);
    }
    const ostrum::MessageRef reply = SaveSetsToMessage(what, &addresses, &values, 0);
    if (!reply || (key != nullptr && reply->AddString(ostrum::String("k"), ostrum::String(key)).IsError()))
        return {};
    return fuzz::FlattenedForm(*reply);
}

} // namespace

void fuzz::WriteFuzzSeeds(std::vector<Seed>& seeds)
{
    const std::vector<ControlPointAddress>& subscribed = SubscribedChains::SubscribedAddresses();

    // Every subscribed point at once, each with a value of a plausible type.
    std::vector<std::pair<ControlPointAddress, ControlPointValue>> all;
    for (size_t i = 0; i < subscribed.size(); ++i)
    {
        ControlPointValue value;
        switch (i % 4)
        {
            case 0: value.SetPoint(0.25f, -0.5f); break;
            case 1: value = ControlPointValue(int32_t(2)); break;
            case 2: value = ControlPointValue(0.75f); break;
            default: value = ControlPointValue(true); break;
        }
        all.emplace_back(subscribed[i], value);
    }
    seeds.push_back(ReplyOf(Gateway::kValuesUpdatedWhat, all));
    seeds.push_back(ReplyOf(Gateway::kRequestAnsweredWhat, {all.begin(), all.begin() + 3}, "read-1"));

    // The meter geometry that a system with meters publishes.
    simulator::MeterSettings meters;
    meters.targetPort = 30000;
    const simulator::MeterStreams streams(meters);
    for (const ControlPointAddress& address : subscribed)
        if (address == ControlPointAddress{KeywordToken("System"), KeywordToken("Meter"), KeywordToken("Geometry")})
            seeds.push_back(ReplyOf(Gateway::kValuesUpdatedWhat, {{address, streams.GetGeometryValue()}}));

    // A channel's name and an event.
    seeds.push_back(ReplyOf(
        Gateway::kValuesUpdatedWhat,
        {{ControlPointAddress{KeywordToken("MatrixRow"), KeywordToken("Name"), 2}, ControlPointValue("Vocals")}}));
    ostrum::MessageRef event = ostrum::ObtainMessage(Gateway::kEventWhat);
    if (event && event->AddString(ostrum::String("name"), ostrum::String("cue")).IsSuccess())
        seeds.push_back(FlattenedForm(*event));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::SubscribedChains::RunReply(fuzz::SubscribedChains::Chain::kControlPoints, data, size);
    return 0;
}
