#include "SetTestSupport.h"

#include "ostrum/containers/ObjectPool.h"
#include "ostrum/message/ByteBuffer.h"
#include "support/AllocationCounter.h"
#include "support/SmallStack.h"
#include "support/WireBytes.h"
#include "zentcommon/controlpoints/sets/FilterSets.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/MultiSets.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"

#include <functional>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;
using support::Word;

/// One level of a nested form: the bytes that lead from a set to the one inside it, given the inner set's size.
struct Layer
{
    size_t headerSize;
    std::function<Bytes(uint32_t innerSize)> header;
};

/// A multi set whose one record holds a set of `innerCode`.
Layer MultiRecord(uint32_t code)
{
    return {8, [code](uint32_t innerSize) { return support::Join({Word(innerSize), Word(code)}); }};
}

/// A negate set whose source is a set of `innerCode`.
Layer NegatedSource(uint32_t code)
{
    return {4, [code](uint32_t) { return Word(code); }};
}

/// A list value set whose one value is a list value.
Layer ListValue()
{
    return {17, [](uint32_t innerSize) {
                return support::Join({Hex("FF FF FF FF FF FF FF FF 01 00 00 00 2A"), Word(innerSize)});
            }};
}

const Bytes kEmptyList = Hex("FF FF FF FF FF FF FF FF 00 00 00 00");

/// The layers from the outermost inwards, then `innermost`, written front to back in one pass.
Bytes Nest(const std::vector<Layer>& layers, const Bytes& innermost)
{
    std::vector<uint32_t> innerSizes(layers.size());
    uint64_t size = innermost.size();
    for (size_t i = layers.size(); i-- > 0;)
    {
        innerSizes[i] = static_cast<uint32_t>(size);
        size += layers[i].headerSize;
    }
    Bytes bytes;
    bytes.reserve(size);
    for (size_t i = 0; i < layers.size(); ++i)
    {
        const Bytes header = layers[i].header(innerSizes[i]);
        bytes.insert(bytes.end(), header.begin(), header.end());
    }
    bytes.insert(bytes.end(), innermost.begin(), innermost.end());
    return bytes;
}

struct Chain
{
    const char* name;
    uint32_t outerCode;
    std::function<Bytes(size_t numSets)> form;
};

// Chains of `numSets` sets, each inside the one before.
std::vector<Chain> Chains()
{
    auto repeated = [](const std::function<Layer()>& layer, const Bytes& innermost) {
        return [layer, innermost](size_t numSets) { return Nest(std::vector<Layer>(numSets - 1, layer()), innermost); };
    };
    return {
        {"multi value sets", FourCC("cvi3"), repeated([] { return MultiRecord(FourCC("cvi3")); }, {})},
        {"multi address sets", FourCC("csi4"), repeated([] { return MultiRecord(FourCC("csi4")); }, {})},
        {"negate sets", FourCC("cvi6"), repeated([] { return NegatedSource(FourCC("cvi6")); }, {})},
        {"list values", FourCC("cvi1"), repeated(ListValue, kEmptyList)},
        {"negate, multi and list readers taking turns", FourCC("cvi6"),
         [](size_t numSets)
         {
             std::vector<Layer> layers;
             while (layers.size() + 3 < numSets)
             {
                 layers.push_back(NegatedSource(FourCC("cvi3")));
                 layers.push_back(MultiRecord(FourCC("cvi6")));
             }
             layers.push_back(NegatedSource(FourCC("cvi1")));
             while (layers.size() + 1 < numSets)
                 layers.push_back(ListValue());
             return Nest(layers, kEmptyList);
         }},
    };
}

bool IsAddressSet(const Chain& chain)
{
    return chain.outerCode == FourCC("csi4");
}

Message ArchiveOf(const Chain& chain, const Bytes& form)
{
    Message archive(chain.outerCode);
    EXPECT_OK(archive.AddFlattenable(String(IsAddressSet(chain) ? "cpas" : "cpvs"),
                                     ObtainByteBuffer(static_cast<uint32_t>(form.size()), form.data())));
    return archive;
}

// Restores the outermost set through its factory, as a received archive is.
bool Restores(const Chain& chain, const Message& archive)
{
    if (IsAddressSet(chain))
        return static_cast<bool>(GetControlPointAddressSetFactory().GetControlPointAddressSet(archive));
    return static_cast<bool>(GetControlPointValueSetFactory().GetControlPointValueSet(archive));
}

uint32_t SetsInUse()
{
    return GetGlobalObjectPool<MultiValueSet>().GetNumObjectsInUse() +
           GetGlobalObjectPool<MultiAddressSet>().GetNumObjectsInUse() +
           GetGlobalObjectPool<NegateValueSet>().GetNumObjectsInUse() +
           GetGlobalObjectPool<ListValueSet>().GetNumObjectsInUse();
}

TEST(NestedSetForms, AllReadersShareOneLimitOfSixtyFourLevels)
{
    for (const Chain& chain : Chains())
    {
        // The outermost set and 64 levels below it.
        EXPECT_TRUE(Restores(chain, ArchiveOf(chain, chain.form(65)))) << chain.name;
        EXPECT_FALSE(Restores(chain, ArchiveOf(chain, chain.form(66)))) << chain.name;
        EXPECT_EQ(SetsInUse(), 0u) << chain.name;
    }

    // The deepest form that is read also survives its own bytes.
    const Bytes deepest = Chains()[4].form(65);
    NegateValueSet negate;
    ASSERT_OK(negate.Unflatten(deepest.data(), static_cast<uint32_t>(deepest.size())));
    EXPECT_EQ(test::Flattened(negate), deepest);
}

TEST(NestedSetForms, AHundredThousandLevelsFailFastOnASmallStack)
{
    for (const Chain& chain : Chains())
    {
        const Message hostile = ArchiveOf(chain, chain.form(100000));
        support::RunOnSmallStack(
            [&]
            {
                support::AllocationCounter counter;
                EXPECT_FALSE(Restores(chain, hostile)) << chain.name;
                EXPECT_LT(counter.GetTotalBytes(), size_t{256} << 10) << chain.name;
            });
        EXPECT_EQ(SetsInUse(), 0u) << chain.name;
    }
}

} // namespace
} // namespace zentcommon
