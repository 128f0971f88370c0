/*
 * Tests how the two set factories turn a type code, or an archive carrying one, into a set of the
 * right class. The archive's `what` code selects the class, and its "cpvs" or "cpas" field holds
 * the bytes that the new set then reads. Sets come from global object pools, so the tests also
 * watch the in-use counts: a failed restore must return its set, and a reused one must show
 * nothing of its former contents.
 */
#include "SetTestSupport.h"

#include "ostrum/containers/ObjectPool.h"
#include "ostrum/message/ByteBuffer.h"
#include "support/AllocationCounter.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;

// Takes the bytes as they are, so a test can pair any code with contents no set would write
// itself. `EXPECT_OK` is used because the fatal form can't be used in a function that returns a
// value.
Message ArchiveWith(uint32_t what, const char* field, const Bytes& bytes)
{
    Message archive(what);
    ByteBufferRef buffer = ObtainByteBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    EXPECT_OK(archive.AddFlattenable(String(field), buffer));
    return archive;
}

TEST(SetFactories, EmptySetsOfEachCodeAreTheirClassesAsNoBytesLeaveThem)
{
    const ControlPointValueSetFactory& values = GetControlPointValueSetFactory();
    // The `Ref` must stay in scope while `listSet` is used, since the cast pointer owns nothing.
    const Ref<IControlPointValueSet> list = values.GetEmptyControlPointValueSet(FourCC("cvi1"));
    const auto* listSet = dynamic_cast<const ListValueSet*>(list.GetItemPointer());
    ASSERT_NE(listSet, nullptr);
    EXPECT_TRUE(listSet->GetValues().IsEmpty());
    EXPECT_EQ(listSet->GetLoopIndex(), -1);
    EXPECT_EQ(listSet->GetReportedSize(), -1);

    const Ref<IControlPointValueSet> single = values.GetEmptyControlPointValueSet(FourCC("cvi4"));
    const auto* singleSet = dynamic_cast<const SingleValueSet*>(single.GetItemPointer());
    ASSERT_NE(singleSet, nullptr);
    EXPECT_EQ(singleSet->GetValue().GetType(), CPV_TYPE_UNSET);

    const ControlPointAddressSetFactory& addresses = GetControlPointAddressSetFactory();
    const Ref<IControlPointAddressSet> one = addresses.GetEmptyControlPointAddressSet(FourCC("csi6"));
    ASSERT_NE(dynamic_cast<const SingleAddressSet*>(one.GetItemPointer()), nullptr);
    EXPECT_EQ(one->GetFirstAddress(), ControlPointAddress());
    EXPECT_NE(
        dynamic_cast<const ListAddressSet*>(addresses.GetEmptyControlPointAddressSet(FourCC("csi1")).GetItemPointer()),
        nullptr);
    const Ref<IControlPointAddressSet> block = addresses.GetEmptyControlPointAddressSet(FourCC("csi2"));
    ASSERT_NE(dynamic_cast<const BlockAddressSet*>(block.GetItemPointer()), nullptr);
    // Both corners are the default address and a block includes its corners, so an "empty" block
    // still holds one address, unlike an empty list.
    EXPECT_EQ(block->GetSize(), 1u);
}

TEST(SetFactories, UnknownCodesAndUnreadableArchivesGiveNoSet)
{
    test::LogLines::Get().Start();
    EXPECT_FALSE(GetControlPointValueSetFactory().GetEmptyControlPointValueSet(FourCC("zzzz")));
    // "cvi1" is a valid code, but for values. The address factory knows only its own kinds and
    // logs it as unknown.
    EXPECT_FALSE(GetControlPointAddressSetFactory().GetEmptyControlPointAddressSet(FourCC("cvi1")));
    const std::vector<std::string> lines = test::LogLines::Get().Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GetControlPointValueSet():  Unknown type code " + std::to_string(FourCC("zzzz")));
    EXPECT_EQ(lines[1], "GetControlPointAddressSet():  Unknown type code " + std::to_string(FourCC("cvi1")));

    // A table value set is sent as "cvi1"; its own code never gives a set, and is not unknown either.
    EXPECT_FALSE(GetControlPointValueSetFactory().GetControlPointValueSet(
        ArchiveWith(FourCC("cvi2"), "cpvs", Hex("FF FF FF FF FF FF FF FF 00 00 00 00"))));
    EXPECT_TRUE(test::LogLines::Get().Take().empty());

    ObjectPool<SingleAddressSet>& pool = GetGlobalObjectPool<SingleAddressSet>();
    // The count is compared with its earlier value rather than with zero, so sets held elsewhere
    // don't matter. The field below has the right name but holds a message instead of flattened
    // bytes; a set taken for it must be back in the pool after the failure.
    const uint32_t inUse = pool.GetNumObjectsInUse();
    Message holdsAMessage(FourCC("csi6"));
    ASSERT_OK(holdsAMessage.AddMessage(String("cpas"), ObtainMessage(5)));
    EXPECT_FALSE(GetControlPointAddressSetFactory().GetControlPointAddressSet(holdsAMessage));
    EXPECT_EQ(pool.GetNumObjectsInUse(), inUse);

    // The form is 22 bytes: three words, the last of them the count 2, then two values of 5 bytes.
    // The loop stops at 21, so the whole form is never tried. Prefixes under 12 bytes lack the
    // complete head and still give a set; from 12 on the count promises two values that the bytes
    // can't supply, and the restore fails.
    const Bytes truncated = Hex("02 00 00 00 03 00 00 00 02 00 00 00 23 01 00 00 00 23 02 00 00 00");
    for (size_t length = 0; length < truncated.size(); ++length)
    {
        const Bytes prefix(truncated.begin(), truncated.begin() + static_cast<ptrdiff_t>(length));
        const Ref<IControlPointValueSet> set =
            GetControlPointValueSetFactory().GetControlPointValueSet(ArchiveWith(FourCC("cvi1"), "cpvs", prefix));
        EXPECT_EQ(static_cast<bool>(set), length < 12) << length;
    }
    // Each `set` ends with its loop pass, so by now both the successful and the failed restores
    // must have returned their lists.
    EXPECT_EQ(GetGlobalObjectPool<ListValueSet>().GetNumObjectsInUse(), 0u);
}

TEST(SetFactories, PooledSetsComeBackEmptyAndSmallRestoresAllocateNothingOnceWarm)
{
    ListValueSet sent;
    for (int32_t n = 0; n < 3; ++n)
    {
        ControlPointValue value;
        value.SetInt32(n);
        (void)sent.GetValues().Append(value);
    }
    // A loop index other than the default -1 makes leftovers visible: a recycled list that wasn't
    // reset would still report 1 at the end.
    sent.SetLoopIndex(1);
    Message archive;
    ASSERT_OK(sent.SaveToArchive(archive));
    Message addressArchive;
    ASSERT_OK(ListAddressSet({{1}, {2}}).SaveToArchive(addressArchive));

    // The results are dropped at once, which sends the sets back to their pools. Later restores
    // can then reuse objects and buffers that already exist.
    for (int warmUp = 0; warmUp < 2; ++warmUp)
    {
        (void)GetControlPointValueSetFactory().GetControlPointValueSet(archive);
        (void)GetControlPointAddressSetFactory().GetControlPointAddressSet(addressArchive);
    }
    {
        // Counting begins only after the warm-up. Both sets are held together here, and restoring
        // three values and two addresses must not allocate once.
        support::AllocationCounter counter;
        const Ref<IControlPointValueSet> values = GetControlPointValueSetFactory().GetControlPointValueSet(archive);
        const Ref<IControlPointAddressSet> addresses =
            GetControlPointAddressSetFactory().GetControlPointAddressSet(addressArchive);
        ASSERT_TRUE(values && addresses);
        EXPECT_EQ(addresses->GetSize(), 2u);
        EXPECT_EQ(counter.GetCount(), 0u);
    }

    // The restored list was released at the end of the block above, so the pool may hand out that
    // same object. It must come back without the values 0, 1, 2 and with the loop index at -1.
    const Ref<IControlPointValueSet> again =
        GetControlPointValueSetFactory().GetEmptyControlPointValueSet(FourCC("cvi1"));
    const auto& list = dynamic_cast<const ListValueSet&>(*again);
    EXPECT_TRUE(list.GetValues().IsEmpty());
    EXPECT_EQ(list.GetLoopIndex(), -1);
}

} // namespace
} // namespace zentcommon
