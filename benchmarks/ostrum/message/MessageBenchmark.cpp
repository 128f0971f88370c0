// Flattening a request as the control-point gateway sends it and reading it back, against writing and reading a value
// tree that holds the same content. Each figure asks for the message to take at most half the value tree's time.
//
// The requests are built by the code that builds them for the wire: the values that one channel's host automation
// leaves pending between two flushes, and the subscription to one channel's points. The value tree gets the same
// fields: each field a property, each nested message a child tree named after its field, each flattened set a block
// of the same bytes.

#include "ostrum/base/ByteWriter.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/Message.h"
#include "ostrum/message/MessageField.h"
#include "tessaron/ChannelAddresses.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"
#include "zentcommon/controlpoints/sets/TableSets.h"
#include "zentcommon/gateways/NetworkControlPointValueUpdateGateway.h"

#include "support/BenchmarkPairs.h"

#include <benchmark/benchmark.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

namespace Points = ChannelAddresses;
using Gateway = zentcommon::NetworkControlPointValueUpdateGateway;
using ostrum::MessageRef;
using zentcommon::ControlPointValue;

constexpr int16_t kChannel = 5;

/// What the gateway flushes after the host moved one channel's position, crossfade and spread.
MessageRef PendingWrites()
{
    zentcommon::AddressTable<ControlPointValue> pending;
    ControlPointValue position;
    position.SetPoint(0.25f, -0.5f);
    const bool stored = pending.Put(Points::position(kChannel), position) &&
                        pending.Put(Points::crossfade(kChannel), ControlPointValue(0.75f)) &&
                        pending.Put(Points::spread(kChannel), ControlPointValue(0.4f));
    if (!stored)
        return MessageRef();
    const zentcommon::TableAddressSet<ControlPointValue> addresses(pending);
    const zentcommon::TableValueSet values(pending);
    return zentcommon::SaveSetsToMessage(Gateway::kSetValuesWhat, &addresses, &values, 0);
}

/// What the gateway sends when a channel subscriber asks for its channel's points.
MessageRef ChannelSubscription()
{
    zentcommon::ListAddressSet addresses;
    for (const auto& point : {Points::position(kChannel), Points::mapA(kChannel), Points::mapB(kChannel),
                              Points::crossfade(kChannel), Points::spread(kChannel), Points::rate(kChannel),
                              Points::trajectoryId(kChannel), Points::trajectoryState(kChannel)})
    {
        if (!addresses.GetAddresses().Append(point))
            return MessageRef();
    }
    return zentcommon::SaveSetsToMessage(Gateway::kSubscribeWhat, &addresses, nullptr, 0);
}

/// The value tree of the same content; false when the message holds a kind of field this does not know.
bool ToValueTree(const ostrum::Message& message, juce::ValueTree& tree)
{
    tree.setProperty("what", static_cast<juce::int64>(message.what), nullptr);
    for (ostrum::MessageFieldIterator it(message); it.HasData(); it.Advance())
    {
        const ostrum::String& name = it.GetFieldName();
        const auto& field = it.GetField();
        const juce::Identifier id(name.GetCharacters());
        for (uint32_t i = 0; i < field.GetNumItems(); ++i)
        {
            if (field.TypeCode() == ostrum::kMessageTypeCode)
            {
                MessageRef child;
                if (message.FindMessage(name, i, child).IsError() || !child)
                    return false;
                juce::ValueTree childTree(id);
                if (!ToValueTree(*child, childTree))
                    return false;
                tree.appendChild(childTree, nullptr);
                continue;
            }
            if (field.GetNumItems() != 1)
                return false;
            switch (field.TypeCode())
            {
                case ostrum::kInt32TypeCode: tree.setProperty(id, field.GetInlineItemAsInt32(), nullptr); break;
                case ostrum::kStringTypeCode:
                    tree.setProperty(id, juce::String(field.GetInlineItemAsString().GetCharacters()), nullptr);
                    break;
                default:
                {
                    uint32_t numBytes = 0;
                    const void* bytes = field.GetItemBytes(i, numBytes);
                    if (!bytes)
                        return false;
                    tree.setProperty(id, juce::var(bytes, numBytes), nullptr);
                }
            }
        }
    }
    return true;
}

/// Flattens the request into a buffer that the sender keeps, and reads it into a new message, as the peer does.
void FlattenAndRead(benchmark::State& state, const MessageRef& request)
{
    std::vector<uint8_t> buffer;
    for ([[maybe_unused]] auto _ : state)
    {
        buffer.resize(request->FlattenedSize());
        ostrum::ByteWriter out(buffer);
        request->Flatten(out);
        ostrum::Message received;
        if (out.GetStatus().IsError() ||
            received.Unflatten(buffer.data(), static_cast<uint32_t>(buffer.size())).IsError())
        {
            state.SkipWithError("the request did not come back");
            break;
        }
        benchmark::DoNotOptimize(received.what);
    }
}

/// Writes the tree into a block that the sender keeps, and reads it into a new tree.
void WriteAndReadValueTree(benchmark::State& state, const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    for ([[maybe_unused]] auto _ : state)
    {
        {
            juce::MemoryOutputStream out(block, false);
            tree.writeToStream(out);
        }
        const juce::ValueTree received = juce::ValueTree::readFromData(block.getData(), block.getSize());
        if (!received.isValid())
        {
            state.SkipWithError("the tree did not come back");
            break;
        }
        benchmark::DoNotOptimize(received.getNumProperties());
    }
}

/// Both forms carry the request across intact, so that the figures compare two working round trips.
bool BothComeBack(const ostrum::Message& request, const juce::ValueTree& tree)
{
    std::vector<uint8_t> buffer(request.FlattenedSize());
    ostrum::ByteWriter out(buffer);
    request.Flatten(out);
    ostrum::Message received;
    if (out.GetStatus().IsError() ||
        received.Unflatten(buffer.data(), static_cast<uint32_t>(buffer.size())).IsError() || !(received == request))
        return false;
    juce::MemoryOutputStream stream;
    tree.writeToStream(stream);
    return juce::ValueTree::readFromData(stream.getData(), stream.getDataSize()).isEquivalentTo(tree);
}

} // namespace

int main(int argc, char** argv)
{
    struct Request
    {
        const char* name;
        MessageRef message;
        juce::ValueTree tree{"request"};
    };
    std::vector<Request> requests;
    requests.push_back({"writes", PendingWrites()});
    requests.push_back({"subscription", ChannelSubscription()});

    std::vector<bench::BenchmarkPair> pairs;
    for (Request& request : requests)
    {
        if (!request.message || !ToValueTree(*request.message, request.tree) ||
            !BothComeBack(*request.message, request.tree))
        {
            std::fprintf(stderr, "The %s request could not be built or carried across\n", request.name);
            return 2;
        }
        const std::string ours = std::string("Message/") + request.name;
        const std::string baseline = std::string("ValueTree/") + request.name;
        benchmark::RegisterBenchmark(ours.c_str(), FlattenAndRead, request.message);
        benchmark::RegisterBenchmark(baseline.c_str(), WriteAndReadValueTree, request.tree);
        // At least twice as fast: at most half the value tree's time.
        pairs.push_back({std::string("message/flatten-and-read/") + request.name, ours, baseline, 0.5});
    }

    bench::FigureReport report;
    if (!bench::RunBenchmarkPairs(argc, argv, pairs, report))
        return 2;
    return report.Print();
}
