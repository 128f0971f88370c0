/*
 * Checks the map normalizers, which keep two tables: a forward one from value to label and a
 * reverse one from label to value. Showing looks in the forward table; reading looks in the
 * reverse one and, for text, settles for the nearest label. A fallback normalizer can serve what
 * the tables do not know. The tests follow that path, then check that both tables stay in step
 * when memory runs out, and that their order and the case flag survive an archive.
 */
#include "zentcommon/display/MapNormalizers.h"

#include "ostrum/base/FourCC.h"
#include "support/AllocationCounter.h"
#include "support/ArchiveLayout.h"
#include "support/NormalizerTestValues.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/controlpoints/ValueList.h"
#include "zentcommon/display/StringNormalizer.h"
#include "zentcommon/normalizers/ValueListField.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using test::Bool;
using test::Int32;
using test::Text;
using ::testing::ElementsAre;

constexpr uint32_t kNoFlags = 0;

ControlPointValue Shown(const IControlPointValueNormalizer& map, const ControlPointValue& value)
{
    return map.NormalizeValue(value, kNoFlags);
}

ControlPointValue Read(const IControlPointValueNormalizer& map, const char* text)
{
    return map.DenormalizeValue(Text(text), kNoFlags);
}

// The queue is taken by value, so a caller can pass one that already has items and keep its own
// copy unchanged. Those items come first in the result.
std::vector<ControlPointValue> PossibleValues(const IControlPointValueNormalizer& map, uint32_t maxCount,
                                              Queue<ControlPointValue> values = {})
{
    EXPECT_OK(map.GetPossibleValues(maxCount, values));
    std::vector<ControlPointValue> result;
    for (uint32_t i = 0; i < values.GetNumItems(); ++i)
        result.push_back(values[i]);
    return result;
}

// Flattens a table to key, value, key, value, so that one comparison covers both the pairs and
// their order.
std::vector<ControlPointValue> Entries(const ValueMapTable& table)
{
    std::vector<ControlPointValue> entries;
    for (ValueMapTable::ConstIterator it = table.GetIterator(); it.HasData(); it.Advance())
    {
        entries.push_back(it.GetKey());
        entries.push_back(it.GetValue());
    }
    return entries;
}

// Passing false makes the map ignore case.
MapControlPointValueNormalizer OnOff()
{
    MapControlPointValueNormalizer map(false);
    EXPECT_OK(map.AddMapping(Int32(0), Text("Off")));
    EXPECT_OK(map.AddMapping(Int32(1), Text("On")));
    return map;
}

TEST(MapNormalizers, FilterSlopesShowTheirLabelsAndNothingForOtherNumbers)
{
    const HighLowPassMapControlPointValueNormalizer plain(false);
    EXPECT_EQ(Shown(plain, Int32(3)), Text("Butterworth 18dB/Oct"));
    EXPECT_EQ(Shown(plain, Int32(11)), Text("Low Pass"));
    // 12 is a key of the elliptical map alone, so the plain map has nothing to show.
    EXPECT_EQ(Shown(plain, Int32(12)).GetType(), CPV_TYPE_UNSET);
    // The unset value is a real key with an empty label, so it shows as an empty string and not as
    // unset.
    EXPECT_EQ(Shown(plain, ControlPointValue()), Text(""));

    const HighLowPassMapControlPointValueNormalizer elliptical(true);
    // The same number has another label here: 11 is "Low Pass" in the plain map.
    EXPECT_EQ(Shown(elliptical, Int32(11)), Text("2nd Order"));
    EXPECT_EQ(Read(elliptical, "Elliptical"), Int32(12));
    // Keys come in table order, with 11 and 12 ahead of 1. The 13 keys are fewer than the 100
    // asked for, so the whole table is listed.
    EXPECT_THAT(PossibleValues(elliptical, 100),
                ElementsAre(ControlPointValue(), Int32(11), Int32(12), Int32(1), Int32(2), Int32(3), Int32(4), Int32(5),
                            Int32(6), Int32(7), Int32(8), Int32(9), Int32(10)));
}

TEST(MapNormalizers, TypedTextPicksTheNearestLabelAndTiesGoToTheFirst)
{
    const HighLowPassMapControlPointValueNormalizer elliptical(true);
    // Case sensitive, so the lower-case text is three edits away from its label.
    EXPECT_EQ(Read(elliptical, "butterworth 18db/oct"), Int32(3));

    const HighLowPassMapControlPointValueNormalizer plain(false);
    // One missing letter makes this a distance of one from "Low Pass".
    EXPECT_EQ(Read(plain, "Low Pas"), Int32(11));
    // Three letters that no label has are nearest to the empty label, which stands for no value.
    EXPECT_EQ(Read(plain, "qqq").GetType(), CPV_TYPE_UNSET);

    MapControlPointValueNormalizer ties(true);
    ASSERT_OK(ties.AddMapping(Int32(1), Text("ab")));
    ASSERT_OK(ties.AddMapping(Int32(2), Text("ba")));
    // "aa" is one replaced letter away from both labels, so the pair added first decides.
    EXPECT_EQ(Read(ties, "aa"), Int32(1));
    // Every character of a long text counts, the last as much as the first.
    MapControlPointValueNormalizer longLabels(true);
    ASSERT_OK(longLabels.AddMapping(Int32(1), Text(std::string(256, 'a').c_str())));
    ASSERT_OK(longLabels.AddMapping(Int32(2), Text(std::string(300, 'a').c_str())));
    // The second label differs in one letter, while the first is 44 letters shorter. A comparison
    // that stopped after 256 characters would pick the first.
    EXPECT_EQ(Read(longLabels, (std::string(299, 'a') + "b").c_str()), Int32(2));
    // A map without string keys knows only its own keys.
    MapControlPointValueNormalizer numbers(true);
    ASSERT_OK(numbers.AddMapping(Int32(1), Int32(10)));
    // Nearness applies to text alone: 11 does not fall back to the neighbouring 10, and the text
    // "10" below does not match the number 10.
    EXPECT_EQ(numbers.DenormalizeValue(Int32(11), kNoFlags).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(Read(numbers, "10").GetType(), CPV_TYPE_UNSET);
}

TEST(MapNormalizers, MapsWithoutCaseReadWordsInAnyCaseAndShowLabelsAsGiven)
{
    const MapControlPointValueNormalizer map = OnOff();
    EXPECT_EQ(Read(map, "on"), Int32(1));
    EXPECT_EQ(Read(map, "ON"), Int32(1));
    EXPECT_EQ(Read(map, "oFf"), Int32(0));
    EXPECT_EQ(Shown(map, Int32(1)), Text("On"));

    MapControlPointValueNormalizer words(false);
    ASSERT_OK(words.AddMapping(Text("yes"), Bool(true)));
    // The keys are text in this map, so ignoring case holds for the forward table too.
    EXPECT_EQ(Shown(words, Text("YES")), Bool(true));
}

TEST(MapNormalizers, ALaterPairReplacesTheLabelAndKeepsBothWordsReadable)
{
    MapControlPointValueNormalizer map(true);
    ASSERT_OK(map.AddMapping(Int32(1), Text("A")));
    ASSERT_OK(map.AddMapping(Int32(1), Text("B")));
    EXPECT_THAT(Entries(map.GetForwardTable()), ElementsAre(Int32(1), Text("B")));
    // The tables may differ in size: "A" still reads as 1, but 1 shows as "B". After this
    // replacement the forward table has one pair and the reverse table two.
    EXPECT_THAT(Entries(map.GetReverseTable()), ElementsAre(Text("A"), Int32(1), Text("B"), Int32(1)));
}

TEST(MapNormalizers, AFailedPairLeavesBothTablesAsTheyWere)
{
    std::vector<ControlPointValue> labels;
    // The labels are built before allocations start to fail, so that the failure hits AddMapping
    // and not the test's own strings.
    for (int32_t i = 0; i < 40; ++i)
        labels.push_back(Text(("a label longer than fits inline " + std::to_string(i)).c_str()));
    // Each round lets one more allocation succeed, which moves the failure to a later point in the
    // work of adding pairs.
    for (size_t successes = 0; successes < 12; ++successes)
    {
        MapControlPointValueNormalizer map(true);
        ASSERT_OK(map.AddMapping(Int32(1), Text("A")));
        // The loop below runs only while this is a success, so it relies on a default status being
        // one.
        status_t status;
        {
            // The inner block ends the counter's life before the checks, which may need memory
            // themselves.
            support::AllocationCounter allocations;
            allocations.FailAfter(successes);
            for (int32_t i = 2; i < 40 && status.IsSuccess(); ++i)
                status = map.AddMapping(Int32(i), labels[static_cast<size_t>(i)]);
        }
        // Confirms that the limit was really hit within the 38 pairs; otherwise the checks below
        // would prove nothing about a failed pair.
        EXPECT_EQ(status, kOutOfMemory) << successes;
        // Equal counts are a fair test because no key or label repeats here. The loop then reads
        // each label back, which would show a pair present in the forward table alone.
        EXPECT_EQ(map.GetForwardTable().GetCount(), map.GetReverseTable().GetCount()) << successes;
        for (ValueMapTable::ConstIterator it = map.GetForwardTable().GetIterator(); it.HasData(); it.Advance())
            EXPECT_EQ(map.DenormalizeValue(it.GetValue(), kNoFlags), it.GetKey());
    }
}

TEST(MapNormalizers, PossibleValuesStopAtTheCountThatTheListReaches)
{
    const HighLowPassMapControlPointValueNormalizer plain(false);
    EXPECT_THAT(PossibleValues(plain, 3), ElementsAre(ControlPointValue(), Int32(11), Int32(1)));
    Queue<ControlPointValue> full;
    ASSERT_NE(full.Append(Int32(99)), nullptr);
    ASSERT_NE(full.Append(Int32(98)), nullptr);
    // Items already in the list count, and at least one key is appended.
    EXPECT_THAT(PossibleValues(plain, 2, full), ElementsAre(Int32(99), Int32(98), ControlPointValue()));
}

TEST(MapNormalizers, TheFallbackServesUnknownValuesAndCompletesText)
{
    MapControlPointValueNormalizer map = OnOff();
    String text("x");
    // Completing text is left to the fallback, so without one the map has nothing to ask. Once it
    // is set, the answer is the fallback's own.
    EXPECT_EQ(map.CompleteTextEntry(text, String("y")), kBadObject);

    // The reference takes over this object, so the test does not delete it.
    auto* numbers = new StringControlPointValueNormalizer(String("%i"));
    map.SetFallback(NormalizerRef(numbers));
    EXPECT_EQ(Shown(map, Int32(7)), Text("7"));
    EXPECT_EQ(Shown(map, Int32(1)), Text("On"));
    // The fallback goes ahead of the nearest label here; by distance alone "42" would read as
    // "On", two letters away.
    EXPECT_EQ(Read(map, "42"), Int32(42));
    EXPECT_EQ(map.CompleteTextEntry(text, String("y")), kUnimplemented);

    const std::unique_ptr<IControlPointValueNormalizer> copy(map.Clone());
    ASSERT_NE(copy, nullptr);
    // 7 is in neither table, so the copy can show it only if the fallback was carried over.
    EXPECT_EQ(Shown(*copy, Int32(7)), Text("7"));
}

TEST(MapNormalizers, ArchiveHoldsBothTablesInOrderAndTheCaseFlag)
{
    const HighLowPassMapControlPointValueNormalizer elliptical(true);
    Message archive;
    ASSERT_OK(elliptical.SaveToArchive(archive));
    using testing::FieldShape;
    EXPECT_EQ(archive.what, 0x6E6F7271u);
    // The first "m_v" item is the forward table and the second the reverse one.
    EXPECT_THAT(testing::LayoutOf(archive),
                ElementsAre(FieldShape{"m_v", FourCC("cvi1"), 2}, FieldShape{"m_cs", FourCC("BOOL"), 1}));
    Queue<ControlPointValue> forward;
    ASSERT_TRUE(FindValueListItem(archive, String("m_v"), 0, forward));
    // 13 pairs lie flat as 26 items, keys at even places and their values right behind them. Item
    // 4 is therefore the key of the third pair.
    ASSERT_EQ(forward.GetNumItems(), 26u);
    EXPECT_EQ(forward[0], ControlPointValue());
    EXPECT_EQ(forward[1], Text(""));
    EXPECT_EQ(forward[4], Int32(12));
    EXPECT_EQ(forward[5], Text("Elliptical"));
    Queue<ControlPointValue> reverse;
    ASSERT_TRUE(FindValueListItem(archive, String("m_v"), 1, reverse));
    EXPECT_EQ(reverse[2], Text("2nd Order"));
    EXPECT_EQ(reverse[3], Int32(11));

    // Starts without case, so the flag checked below must come from the archive.
    MapControlPointValueNormalizer restored(false);
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_TRUE(restored.IsCaseSensitive());
    EXPECT_EQ(Entries(restored.GetForwardTable()), Entries(elliptical.GetForwardTable()));
    EXPECT_EQ(Entries(restored.GetReverseTable()), Entries(elliptical.GetReverseTable()));
    EXPECT_EQ(restored.CalculateChecksum(), elliptical.CalculateChecksum());

    Message caseless;
    ASSERT_OK(OnOff().SaveToArchive(caseless));
    // The flag is written only when it is set, and reading takes its absence as false.
    EXPECT_FALSE(caseless.HasName("m_cs"));
}

TEST(MapNormalizers, AnOddStoredListLeavesOutItsLastItem)
{
    // Three items make one pair and a lone key, which is dropped. With a single "m_v" item there
    // is nothing to fill the reverse table.
    Queue<ControlPointValue> items;
    for (const ControlPointValue& value : {Int32(1), Text("One"), Int32(2)})
        ASSERT_NE(items.Append(value), nullptr);
    Message archive(NormalizerTypeCode(4));
    ASSERT_OK(AddValueListItem(archive, String("m_v"), items));
    // Starts with case, to show that an archive without "m_cs" resets the flag.
    MapControlPointValueNormalizer map(true);
    ASSERT_OK(map.SetFromArchive(archive));
    EXPECT_THAT(Entries(map.GetForwardTable()), ElementsAre(Int32(1), Text("One")));
    EXPECT_TRUE(map.GetReverseTable().IsEmpty());
    EXPECT_FALSE(map.IsCaseSensitive());
}

} // namespace
} // namespace zentcommon
