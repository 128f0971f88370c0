/*
 * Checks the lookup that turns a control point address into its description record. The
 * table-driven tests parse a text, look it up and compare token count, value category, default and
 * flags; several compare record addresses, because addresses of the same kind share one record and
 * unknown ones share another. The last test takes no expected values: it compares
 * catalogue::FindRow with ScanRows, a plain search in row order, over addresses derived from every
 * row and over pseudo-random ones.
 */
#include "zentcommon/catalogue/AddressInfoCatalogue.h"

#include "InfoPrinting.h"
#include "ostrum/base/FourCC.h"
#include "support/AllocationCounter.h"
#include "zentcommon/catalogue/CatalogueRow.h"
#include "zentcommon/catalogue/DefaultValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace zentcommon
{
namespace
{

using namespace default_values;

constexpr int16_t kMatrixRow = KeywordToken("MatrixRow");
constexpr int16_t kTrajectory = KeywordToken("Trajectory");
constexpr int16_t kSystem = KeywordToken("System");
constexpr int16_t kUnknown = KeywordToken("Unknown");

// A text that does not parse is reported with EXPECT, since a function that returns a value cannot
// use ASSERT; the test then goes on with whatever the address holds.
ControlPointAddress Address(const char* text)
{
    ControlPointAddress address;
    EXPECT_EQ(address.SetFromString(text, false), kSuccess) << text;
    return address;
}

// The parsed address is a temporary, yet callers keep the reference and compare record addresses,
// so the catalogue has to answer with a record that outlives it.
const ControlPointAddressInfo& Info(const char* text)
{
    return GetControlPointAddressInfo(Address(text));
}

// An empty address matches no row, so this is the shared record for unknown points. Its identity,
// not its content, is what ExpectCases checks.
const ControlPointAddressInfo& UnknownAddressInfo()
{
    return GetControlPointAddressInfo({});
}

TEST(AddressInfoCatalogue, DescribesThePluginsAddresses)
{
    const auto matrixRowPoint = [](const char(&winType)[5], int32_t synP, CPFlags flags, int32_t valueCat,
                                   uint8_t numTokens, std::optional<DefaultValueData> defaultValue = std::nullopt)
    {
        // The index passed after the two categories is that of the last token: "MatrixRow Position
        // 5" has 3 tokens, so its number is at index 2. "System Level" has no number and passes 2
        // for its 2 tokens, which this formula would not give.
        return ControlPointAddressInfo(FourCC(winType), 0, synP, flags, kMatrixRow, kTrajectory,
                                       static_cast<uint8_t>(numTokens - 1), valueCat, numTokens,
                                       defaultValue.value_or(GetDefaultDataForCategory(valueCat)));
    };
    const std::pair<const char*, ControlPointAddressInfo> cases[] = {
        {"MatrixRow Position 5", matrixRowPoint("qnw;", 5, {2, 4, 5, 13, 18}, 13, 3)},
        {"MatrixRow Tessaron ID A 5", matrixRowPoint("qnw;", 7, {}, 10, 5, Int32(0))},
        {"MatrixRow Tessaron ID B 5", matrixRowPoint("qnw;", 7, {}, 10, 5, Int32(-1))},
        {"MatrixRow Trajectory Crossfade 5", matrixRowPoint("qnw;", 1, {4, 5}, 33, 4)},
        {"MatrixRow Trajectory Spread 5", matrixRowPoint("qnw;", 1, {4, 5}, 15, 4)},
        {"MatrixRow Trajectory Rate 5", matrixRowPoint("qnw;", 7, {}, 8, 4)},
        {"MatrixRow Trajectory ID 5", matrixRowPoint("qnw;", 0, {}, 10, 4, Int32(0))},
        {"MatrixRow Trajectory Status 5", matrixRowPoint("qnw;", 7, {15}, 47, 4)},
        {"Scratch Enable 33",
         ControlPointAddressInfo(FourCC("qnw0"), 0, 0, {}, KeywordToken("Scratch"), kUnknown, 2, 3, 3, Bool(false))},
        {"CueListPlayer Active Cue ID 2",
         ControlPointAddressInfo(FourCC("qnwD"), 0, 7, {2, 15}, kUnknown, kUnknown, 4, 10, 5, Int32(-1))},
        {"System Level",
         ControlPointAddressInfo(FourCC("qnwC"), 0, 2, {4, 5}, kSystem, kUnknown, 2, 12, 2, Float(-90))},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Info(text), expected) << text;
}

struct Case
{
    const char* text;
    // 0 means that the address is expected to be unknown; the remaining fields are then ignored.
    int numTokens;
    int valueCat = 0;
    // Left empty when the point is expected to use the default of its value category.
    std::optional<DefaultValueData> defaultValue = std::nullopt;
    // A negative value leaves synP unchecked.
    int synP = -1;
};

void ExpectCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
    {
        const ControlPointAddressInfo& info = Info(c.text);
        if (c.numTokens == 0)
        {
            // Compared by address, so that a separate record with equal fields would not pass as
            // the unknown one.
            EXPECT_EQ(&info, &UnknownAddressInfo()) << c.text << " is no known point";
            continue;
        }
        EXPECT_EQ(info.NumTokens, c.numTokens) << c.text;
        EXPECT_EQ(info.ValueCat, c.valueCat) << c.text;
        // A null default ends the whole table here, because the checks below may dereference it.
        ASSERT_NE(info.DefaultVal, nullptr) << c.text;
        if (c.defaultValue)
        {
            // A default of the point's own is compared by content, against a value made from the
            // expected data.
            EXPECT_TRUE(info.DefaultVal->IsIdenticalTo(MakeDefaultValue(*c.defaultValue)))
                << c.text << ": " << info.DefaultVal->ToString().GetCharacters();
        }
        else
        {
            // Without one, the record must point at the category's shared value object, so the
            // pointers themselves are compared.
            EXPECT_EQ(info.DefaultVal, &GetDefaultValueForCategory(c.valueCat)) << c.text;
        }
        if (c.synP >= 0)
        {
            EXPECT_EQ(info.synP, c.synP) << c.text;
        }
    }
}

TEST(AddressInfoCatalogue, AnswersInfoNormalizedAndAsciiByTheRestOfTheAddress)
{
    // The prefix adds one to the tail's count: "Input Level 5" has 3 tokens, one Info makes 4 and
    // two make 5. Five of them make 8, which still fits an address. A prefix with no known point
    // behind it, as in "Info 5", is unknown.
    ExpectCases({
        {"Info Input Level 5", 4, 50, std::nullopt, 10},
        {"Info Info Input Level 1", 5, 50, std::nullopt, 10},
        {"Info", 0},
        {"Info 5", 0},
        {"Normalized MatrixRow Position 5", 4, 15, std::nullopt, 27},
        {"ASCII Input Level 5", 4, 16, std::nullopt, 26},
        {"ASCII Command Log Filter", 4, 16, std::nullopt, 0},
        {"ASCII Command 5", 0},
        {"Info Info Info Info Info Info Info Info", 0},
        {"Info Info Info Info Info Input Level 1", 8, 50},
        {"Info Info Info Info Info Info Input Level", 0}, // the tail already uses all eight components
    });
    EXPECT_EQ(Info("ASCII Command Log Filter").WinType, FourCC("qnw1"));
}

TEST(AddressInfoCatalogue, AnswersMasterOnlyForMasterablePoints)
{
    // In the cases found here the count is one less than the components written: "Master Input
    // Mute 1" has four and answers 3. A point that cannot be mastered, such as Input Level, has no
    // Master form.
    ExpectCases({
        {"Master Input Mute 1", 3, 3, std::nullopt, 7},
        {"Master Input Level 1", 0},
        {"Master Fernplay Deck Hold 1 2", 5, 3}, // the tail counts one component more
        {"Master Fernplay Deck Isolate 1 2", 5, 3},
        {"Master Output Parametric Bypass 1", 4, 3},
        {"Master Master Input Mute 1", 0},
        {"Master", 0},
    });
    EXPECT_TRUE(Info("Master Input Mute 1").IsFlagSet(0));
    // The Master form is not itself masterable, which agrees with "Master Master Input Mute 1"
    // being unknown above.
    EXPECT_FALSE(Info("Master Input Mute 1").IsFlagSet(CP_FLAG_MASTERABLE));
}

TEST(AddressInfoCatalogue, AnswersSelectBeforeAnyGroup)
{
    // The first component may be a keyword such as Input or a plain -5, but not the positive 5. A
    // number between it and Select is counted: "Input 4 Select 2" has 4 tokens.
    ExpectCases({
        {"Input Select 3", 3, 3},
        {"Input 4 Select 2", 4, 3},
        {"Nimbrel Select 1", 3, 3},
        {"-5 Select 1", 3, 3}, // any negative first component, as the processor has it
        {"Master Select", 0},
        {"Select 3", 0},
        {"5 Select 1", 0},
    });
    // Counted from zero, so 2 is the third component, the number after Select.
    EXPECT_EQ(Info("Input Select 3").IsolateIdx, 2);
    EXPECT_TRUE(Info("Input Select 3").IsFlagSet(CP_FLAG_MASTERABLE));
}

TEST(AddressInfoCatalogue, MatchesKeysComponentByComponent)
{
    // Neighbouring cases differ in one component to show which key wins. "Input Delay 5" and
    // "Input Delay Trim 5" have different categories, and "System TimeBase" stops matching when a
    // 4 follows. A number's value can matter as well: CueList ID 0 has the default 0, but ID 3 has
    // -1.
    ExpectCases({
        {"System TimeBase", 2, 30, std::nullopt, 12},
        {"System TimeBase 4", 0},
        {"System TimeBase Deviance", 3, 52},
        {"System TimeCode", 2, 40},
        {"Input Solo Safe 2", 4, 3},
        {"Input Solo 2", 3, 3},
        {"Input Delay 5", 3, 79},
        {"Input Delay Trim 5", 4, 87},
        {"Input Delay Trim Bypass 5", 5, 3},
        {"Input Delay Bypass 5", 4, 3},
        {"Output Delay 5", 3, 24},
        {"Input Channel Test Level", 4, 12, Float(-30)},
        {"Input Channel Test Active Index", 5, 10, Int32(0), 15},
        {"MatrixRow Position X 5", 4, 76},
        {"MatrixRow Position Z 5", 0},
        {"MatrixRow Position -1", 0},
        {"MatrixRow PolarPosition 3", 3, 116, Bool(false), 37},
        {"MatrixRow Output Delay 3 4", 5, 78},
        {"MatrixRow Output Delay Trim 3 4", 6, 114},
        {"MatrixRow Output Delay -2 4", 0},
        {"MatrixRow Trajectory Minimum Z 1", 5, 48, Float(-std::numeric_limits<float>::max())},
        {"WaitTime MatrixRow Position 2", 4, 17},
        {"FadeTime MatrixRow Trajectory Spread 2", 5, 17},
        {"CueListPlayer Active CueList ID 0", 5, 10, Int32(0)},
        {"CueListPlayer Active CueList ID 3", 5, 10, Int32(-1)},
        {"CueListPlayer Enable 3", 3, 3, Bool(true)},
        {"CueListPlayer Enable -3", 0},
        {"CueListPlayer Enable Address", 3, 16},
        {"GPIO RS232 Settings 1", 4, 58, Text("38400,8N1,N")},
        {"GPIO RS232 Settings Enable", 0},
        {"GPIO MIDI Settings 1", 0},
        {"Fernplay Media Path 1", 4, 16, Text("/tmp/supportfiles:~/fprxaudio")},
        {"Fernplay Deck Media 1 2", 5, 29, kEmptyMessage},
        {"Fernplay TimeCode Settings 1", 4, 46, Int64((int64_t{2} << 60) + (int64_t{20} << 30) + 250)},
        {"5 Level", 0},
        {"Level 5", 0},
        {"", 0},
    });
    // Here a component after the key's last is ignored, unlike the 4 after "System TimeBase".
    EXPECT_EQ(&Info("Input Level 5 6"), &Info("Input Level 5"));
    // The input number is not part of the record, so inputs 5 and 9 share one.
    EXPECT_EQ(&Info("Input Level 5"), &Info("Input Level 9"));
    EXPECT_EQ(Info("Scratch Touched 1").IsolateCat[0], KeywordToken("VGroup"));
    EXPECT_EQ(UnknownAddressInfo().DefaultVal, &GetUnsetControlPointValue());
}

TEST(AddressInfoCatalogue, ChoosesBandRecordsByTheBandNumber)
{
    // The last component picks the default: band 7 of the input parametric gives 8000 and band 0
    // gives 62. Numbers such as 12 and -1, and a keyword in that place, fall back to 20. For Slope
    // the band changes the category too, 82 for band 3 against 81 for band 1.
    ExpectCases({
        {"Input Parametric Frequency 3 7", 5, 7, Float(8000)},
        {"Input Parametric Frequency 3 0", 5, 7, Float(62)},
        {"Output Parametric Frequency 3 9", 5, 7, Float(16000)},
        {"Input Parametric Frequency 3 12", 5, 7, Float(20)},
        {"Input Parametric Frequency 3 -1", 5, 7, Float(20)},
        {"Input Parametric Frequency 3 Level", 5, 7, Float(20)},
        {"Output AllPass Frequency 1 1", 5, 7, Float(64)},
        {"Output AllPass Frequency 1 5", 5, 7, Float(128)},
        {"Output Vorlish Frequency 4 9", 5, 83, Float(62.5)},
        {"Input Vorlish Frequency 4 2", 5, 85, Float(1000)},
        {"Input Vorlish Slope 2 3", 5, 82, Int32(1)},
        {"Input Vorlish Slope 2 1", 5, 81, Int32(1)},
        {"Input Vorlish Slope 2 -4", 5, 81},
        {"Input Vorlish Slope 2 Level", 5, 81},
    });
    EXPECT_NE(&Info("Input Parametric Frequency 3 1"), &Info("Input Parametric Frequency 3 2"));
    // Bands 11 and -7 have no record of their own and share the fallback one, whatever the input
    // number.
    EXPECT_EQ(&Info("Input Parametric Frequency 3 11"), &Info("Input Parametric Frequency 4 -7"));
}

TEST(AddressInfoCatalogue, LooksUpWithoutAllocating)
{
    // Parsed before counting starts, so that only lookups are measured. The set covers a Master
    // form, a nested Info, a band record, a plain point and an address that is not found.
    const ControlPointAddress addresses[] = {
        Address("Master Fernplay Deck Hold 1 2"),
        Address("Info Info Input Level 1"),
        Address("Input Parametric Frequency 3 7"),
        Address("MatrixRow Position 5"),
        ControlPointAddress{5, 5},
    };
    // Records are built on their first use.
    for (const ControlPointAddress& address : addresses)
        (void)GetControlPointAddressInfo(address);
    // Must be created after the loop above, or the building of the records would be counted.
    const support::AllocationCounter counter;
    size_t sum = 0;
    for (const ControlPointAddress& address : addresses)
        sum += GetControlPointAddressInfo(address).NumTokens;
    EXPECT_EQ(counter.GetCount(), 0u);
    // The unknown address adds 0 to the sum, so the four known ones account for all of it.
    EXPECT_EQ(sum, 5u + 5u + 5u + 3u);
}

/// The rows in their order, by what their keys take as the first component: the Select rows take any, every other row
/// the values it names there. A row that does not take an address's first component cannot match it, so trying the
/// rows that do is trying every row, in far fewer steps, which a sanitized build needs.
struct RowsByFirstComponent
{
    // Row numbers in ascending order, as in the lists below, so the first match in a list is also
    // the earliest row.
    std::vector<size_t> select;
    std::map<int16_t, std::vector<size_t>> named;
};

const RowsByFirstComponent& GetRowsByFirstComponent()
{
    // Built once, on the first call; the many thousand later scans reuse it.
    static const RowsByFirstComponent byFirst = []
    {
        RowsByFirstComponent rows;
        const std::span<const catalogue::Row> all = catalogue::GetRows();
        for (size_t row = 0; row < all.size(); ++row)
        {
            const catalogue::ComponentTest& first = all[row].key.tests[0];
            if (first.kind == catalogue::ComponentTest::Kind::Any)
                rows.select.push_back(row);
            // A row that accepts several first values is entered under each of them.
            for (size_t v = 0; v < first.count; ++v)
                rows.named[first.values[v]].push_back(row);
            // A Select row is allowed only while no named row has been seen. ScanRows tries the
            // Select rows first, which equals the table's order only if they all stand before the
            // groups.
            EXPECT_TRUE(first.kind == catalogue::ComponentTest::Kind::OneOf ||
                        (first.kind == catalogue::ComponentTest::Kind::Any && rows.named.empty()))
                << "row " << row << " is neither a Select row before the groups nor one that names its first component";
        }
        return rows;
    }();
    return byFirst;
}

/// The answer by the order of the rows: the Select rows first for a negative first component other than Master, then
/// the rows of the first component's group, each tried in turn.
std::optional<size_t> ScanRows(const ControlPointAddress& address)
{
    const std::span<const catalogue::Row> rows = catalogue::GetRows();
    const RowsByFirstComponent& byFirst = GetRowsByFirstComponent();
    // Leaving Master out keeps a Select row from taking "Master Select". When no Select row
    // matches, the search goes on with the group below.
    if (address[0] < 0 && address[0] != KeywordToken("Master"))
        for (const size_t row : byFirst.select)
            if (rows[row].key.Matches(address))
                return row;
    if (const auto named = byFirst.named.find(address[0]); named != byFirst.named.end())
        for (const size_t row : named->second)
            if (rows[row].key.Matches(address))
                return row;
    // A miss is an answer too: FindRow has to report the same absence.
    return std::nullopt;
}

/// For each place, every value that a row names there, and values that none does: numbers, negative ones, keyword
/// tokens beyond the table and a keyword.
std::array<std::vector<int16_t>, ControlPointAddress::kNumComponents> ValuesByPlace()
{
    std::array<std::vector<int16_t>, ControlPointAddress::kNumComponents> values;
    // These reach the largest int16_t, 32767, and far into the negative range: -32767 + 300 is
    // -32467, and the cast turns 0x80D2, or 32978, into -32558.
    for (std::vector<int16_t>& place : values)
        place = {0, 1, 2, 3, 5, 11, 32765, 32767, -1, -7, -32767 + 300, static_cast<int16_t>(0x80D2), kUnknown};
    for (const catalogue::Row& row : catalogue::GetRows())
        for (size_t i = 0; i < row.key.length; ++i)
            for (size_t v = 0; v < row.key.tests[i].count; ++v)
                values[i].push_back(row.key.tests[i].values[v]);
    for (std::vector<int16_t>& place : values)
    {
        // Sorting comes first because unique removes only neighbouring duplicates. Without
        // duplicates, a value that many rows name is not tried again for each of them.
        std::sort(place.begin(), place.end());
        place.erase(std::unique(place.begin(), place.end()), place.end());
    }
    return values;
}

/// An address that the row's key takes: its named value where it names one, else a number, negative in the first
/// place (as a Select row takes it).
ControlPointAddress AddressOfRow(const catalogue::Row& row)
{
    // Places beyond the key's length keep the value they have in a new address.
    ControlPointAddress address;
    for (size_t i = 0; i < row.key.length; ++i)
    {
        const catalogue::ComponentTest& test = row.key.tests[i];
        // Only the first of several accepted values is used here; the others reach the test
        // through ValuesByPlace. The first place gets -5 because ScanRows tries the Select rows
        // only for a negative component.
        address[i] =
            test.kind == catalogue::ComponentTest::Kind::OneOf ? test.values[0] : static_cast<int16_t>(i == 0 ? -5 : 4);
    }
    return address;
}

TEST(AddressInfoCatalogue, FindsTheRowThatTryingTheRowsInTurnFinds)
{
    const auto values = ValuesByPlace();
    size_t checked = 0;
    // A failed ASSERT inside the lambda leaves only the lambda, so the loops go on and report
    // further mismatches.
    const auto expectSame = [&](const ControlPointAddress& address)
    {
        ++checked;
        ASSERT_EQ(catalogue::FindRow(address), ScanRows(address)) << address.ToString(false).GetCharacters();
    };

    // Every row, and every address that differs from one of its addresses in one place, or ends early.
    const std::span<const catalogue::Row> rows = catalogue::GetRows();
    for (size_t row = 0; row < rows.size(); ++row)
    {
        const ControlPointAddress base = AddressOfRow(rows[row]);
        ASSERT_EQ(catalogue::FindRow(base), ScanRows(base));
        // Without this, a base address that both searches miss would count as agreement and the
        // row would go untested.
        ASSERT_TRUE(ScanRows(base).has_value()) << base.ToString(false).GetCharacters();
        for (size_t place = 0; place < ControlPointAddress::kNumComponents; ++place)
        {
            for (const int16_t value : values[place])
            {
                ControlPointAddress changed = base;
                changed[place] = value;
                expectSame(changed);
                // Cutting at place 0 would leave nothing of the address, so the shortest cut keeps
                // one component.
                if (place > 0)
                {
                    ControlPointAddress cut = base;
                    // Clears from the place to the end: a cut at 2 keeps the first two components,
                    // as if the address had been written shorter.
                    for (size_t i = place; i < ControlPointAddress::kNumComponents; ++i)
                        cut[i] = 0;
                    expectSame(cut);
                }
            }
        }
    }

    // Addresses of values that rows name, in places of their own choosing.
    std::mt19937 random(20261230);
    // The seed is fixed and the generator's sequence is set by the standard, so a failing address
    // turns up again on the next run.
    for (int round = 0; round < 200000; ++round)
    {
        ControlPointAddress address;
        // The remainder runs from 0 to kNumComponents - 1, so the length is at least 1 and at most
        // a full address.
        const size_t length = 1 + random() % ControlPointAddress::kNumComponents;
        // Each component is drawn from the values collected for its own place, which makes near
        // matches far likelier than arbitrary numbers would.
        for (size_t i = 0; i < length; ++i)
            address[i] = values[i][random() % values[i].size()];
        expectSame(address);
    }
    // The random rounds alone make exactly 200000 checks, so a greater count proves that the loop
    // over the rows ran as well.
    EXPECT_GT(checked, 200000u);
}

} // namespace
} // namespace zentcommon
