#include "zentcommon/catalogue/AddressInfoCatalogue.h"

#include "ostrum/base/Immortal.h"
#include "zentcommon/catalogue/CatalogueRow.h"
#include "zentcommon/catalogue/ChannelRows.h"
#include "zentcommon/catalogue/MatrixRowAndDeviceRows.h"
#include "zentcommon/catalogue/RowIndex.h"
#include "zentcommon/catalogue/SystemRows.h"

#include <optional>
#include <span>

namespace zentcommon
{
namespace
{

using namespace catalogue;

template <size_t... Sizes>
struct Catalogue
{
    static constexpr size_t kNumGroups = sizeof...(Sizes);
    static constexpr size_t kNumRows = (Sizes + ...);
    static constexpr uint8_t kNoGroup = 0xFF;

    std::array<Row, kNumRows> rows{};
    std::array<uint16_t, kNumRows> firstRecord{};
    std::array<RowRange, kNumGroups> groups{};
    /// For each keyword, the group whose rows start with it.
    std::array<uint8_t, kNumKeywordNames> groupOfKeyword{};
    size_t numRecords = 0;

    consteval explicit Catalogue(const Row (&... tables)[Sizes])
    {
        groupOfKeyword.fill(kNoGroup);
        size_t row = 0;
        size_t group = 0;
        const auto addGroup = [&](std::span<const Row> table)
        {
            groups[group].first = static_cast<uint16_t>(row);
            for (const Row& r : table)
            {
                rows[row] = r;
                firstRecord[row++] = static_cast<uint16_t>(numRecords);
                numRecords += CountRecords(r.variants);
                const ComponentTest& first = r.key.tests[0];
                for (size_t i = 0; first.kind == ComponentTest::Kind::OneOf && i < first.count; ++i)
                {
                    uint8_t& owner = groupOfKeyword[static_cast<size_t>(first.values[i] - kFirstKeywordToken)];
                    if (owner != kNoGroup && owner != group)
                        detail::KeywordStartsTwoGroups();
                    owner = static_cast<uint8_t>(group);
                }
            }
            groups[group++].end = static_cast<uint16_t>(row);
        };
        (addGroup(tables), ...);
    }
};

using namespace catalogue::rows;

/// The Select rows come first: group 0 is looked at before any other.
constexpr Catalogue kCatalogue(kSelectRows, kInfoRows, kNormalizedRows, kMasterRows, kSetRows, kWaitTimeFadeTimeRows,
                               kSystemRows, kInputRows, kOutputRows, kVGroupRows, kTessaronRows, kCueListPlayerRows,
                               kFernplayRows, kPageGroupRows, kTrajectoryRows, kScriptRows, kTimeBaseRows, kGPIORows,
                               kCueListCueSubcueRows, kRecordingRows, kScratchRows, kOSCRows, kASCIIRows, kAESRows,
                               kRowRows, kMatrixRowRows, kQELRows, kNimbrelRows, kUlvaneRows);

constexpr size_t kSelectGroup = 0;

constexpr int16_t kMaster = KeywordToken("Master");

/// One tree per group, of its rows in their order. The Select rows, which come before the rows of every group but
/// Master's, have no tree: each of them is told by the components that it fixes.
constexpr auto kTrees = []
{
    std::array<TreeRows, kCatalogue.kNumGroups> trees{};
    for (size_t group = 0; group < trees.size(); ++group)
        if (group != kSelectGroup)
            trees[group] = {kCatalogue.groups[group], true};
    return trees;
}();

constexpr RowRange kSelectRange = kCatalogue.groups[kSelectGroup];

static_assert(
    []
    {
        for (size_t row = kSelectRange.first; row < kSelectRange.end; ++row)
            if (!OnlyFixedFrom(kCatalogue.rows[row].key, 0))
                return false;
        return true;
    }(),
    "a Select row tests no more than the components it fixes");

constexpr size_t kMaxTreeRows = MaxTreeRows(kTrees);
constexpr RowIndexSize kIndexSize = MeasureRowIndex<kMaxTreeRows>(kCatalogue.rows, kTrees);
constexpr RowIndex<kCatalogue.kNumRows, kTrees.size(), kMaxTreeRows, kIndexSize.numNodes, SlotsFor(kIndexSize.numEdges)>
    kIndex(kCatalogue.rows, kTrees);

/// Every row's records, and the record of an unknown address. Built on the first lookup, since the records point at
/// shared default values, and then only read.
struct Records
{
    std::array<ControlPointAddressInfo, kCatalogue.numRecords> ofRows;
    ControlPointAddressInfo unknownAddress;

    Records()
    {
        for (size_t row = 0; row < kCatalogue.kNumRows; ++row)
            for (size_t variant = 0; variant < CountRecords(kCatalogue.rows[row].variants); ++variant)
                ofRows[kCatalogue.firstRecord[row] + variant] = MakeRecord(kCatalogue.rows[row], variant);
    }
};

const Records& GetRecords()
{
    static const Immortal<Records> records;
    return *records;
}

const ControlPointAddressInfo& Lookup(const ControlPointAddress& address);

/// The rest of the address after its first component.
const ControlPointAddressInfo& LookUpTail(const ControlPointAddress& address)
{
    return Lookup(ControlPointAddress::ShiftedCopy(address, 1));
}

const ControlPointAddressInfo& RecordOfRow(size_t row, const ControlPointAddress& address)
{
    const Row& r = kCatalogue.rows[row];
    const ControlPointAddressInfo* records = &GetRecords().ofRows[kCatalogue.firstRecord[row]];
    switch (r.variants)
    {
        case Variants::One: return records[0];
        case Variants::Tail:
        {
            const unsigned n = LookUpTail(address).NumTokens;
            return n >= 1 && n <= 7 ? records[n - 1] : GetRecords().unknownAddress;
        }
        case Variants::MasterTail:
        {
            const ControlPointAddressInfo& tail = LookUpTail(address);
            if (!tail.IsFlagSet(CP_FLAG_MASTERABLE))
                return GetRecords().unknownAddress;
            const int k = address.GetNumKeywords() + (tail.IsFlagSet(CP_FLAG_MASTER_FULL_COUNT) ? 1 : 0);
            return k >= 1 && k <= 8 ? records[k - 1] : GetRecords().unknownAddress;
        }
        default: return records[BandVariant(r.variants, address[static_cast<size_t>(r.key.bandAt)])];
    }
}

/// The Select row that matches when the first component is negative and not Master, else the first row of the first
/// component's group that matches.
uint16_t FindRowIndex(const ControlPointAddress& address)
{
    const int16_t first = address[0];
    if (first < 0 && first != kMaster)
        for (uint16_t row = kSelectRange.first; row < kSelectRange.end; ++row)
            if (kIndex.MatchesFixedPart(row, address))
                return row;
    const int keywordIndex = first - kFirstKeywordToken;
    if (!IsKeywordToken(first) || keywordIndex >= static_cast<int>(kNumKeywordNames))
        return kNoRow;
    const uint8_t group = kCatalogue.groupOfKeyword[static_cast<size_t>(keywordIndex)];
    return group == kCatalogue.kNoGroup ? kNoRow : kIndex.Find(group, address);
}

/// Each level of recursion removes the first component, so after eight the address is empty and matches nothing.
const ControlPointAddressInfo& Lookup(const ControlPointAddress& address)
{
    const uint16_t row = FindRowIndex(address);
    return row == kNoRow ? GetRecords().unknownAddress : RecordOfRow(row, address);
}

} // namespace

const ControlPointAddressInfo& GetControlPointAddressInfo(const ControlPointAddress& address)
{
    return Lookup(address);
}

std::span<const catalogue::Row> catalogue::GetRows()
{
    return kCatalogue.rows;
}

std::optional<size_t> catalogue::FindRow(const ControlPointAddress& address)
{
    const uint16_t row = FindRowIndex(address);
    return row == kNoRow ? std::nullopt : std::optional<size_t>(row);
}

} // namespace zentcommon
