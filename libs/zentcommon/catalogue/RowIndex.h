#pragma once

#include "zentcommon/catalogue/CatalogueRow.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

/// Decision trees over the catalogue's rows, built by the compiler, each of which finds the first of a list of rows
/// whose key matches an address, as trying the rows in their order would. A step decides on one component, or on up
/// to three in a row where every row still in question names its values there, by one probe of a hash table; a place
/// that no row tests is passed over; where one row is left and its key tests nothing but components that it fixes to
/// one value, a masked comparison of the whole address decides. So a lookup takes a few steps wherever its row sits in
/// the list, and as few for an address that no row names. Constant data; any thread.
namespace zentcommon::catalogue
{

/// Rows [first, end) of the catalogue.
struct RowRange
{
    uint16_t first = 0;
    uint16_t end = 0;
};

/// The rows of one tree. `firstIsNamed` promises that every address looked up in the tree has a first component
/// that one of the rows names there.
struct TreeRows
{
    RowRange rows;
    bool firstIsNamed = false;
};

inline constexpr uint16_t kNoRow = 0xFFFF;

/// Whether the test lets one value pass and no other.
constexpr bool IsFixed(const ComponentTest& test)
{
    return test.kind == ComponentTest::Kind::OneOf && test.count == 1;
}

/// Whether the key tests nothing from `position` on but components that it fixes.
constexpr bool OnlyFixedFrom(const Key& key, size_t position)
{
    for (size_t i = position; i < key.length; ++i)
        if (key.tests[i].kind != ComponentTest::Kind::Any && !IsFixed(key.tests[i]))
            return false;
    return true;
}

/// The components that a key fixes to one value each, as two masked words: one test of all of them at once.
struct FixedPart
{
    using Words = std::array<uint64_t, 2>;

    Words mask{};
    Words value{};

    constexpr bool Matches(const ControlPointAddress& address) const
    {
        const Words words = std::bit_cast<Words>(address.components);
        return (words[0] & mask[0]) == value[0] && (words[1] & mask[1]) == value[1];
    }
};

constexpr FixedPart FixedPartOf(const Key& key)
{
    std::array<int16_t, ControlPointAddress::kNumComponents> mask{};
    std::array<int16_t, ControlPointAddress::kNumComponents> value{};
    for (size_t i = 0; i < key.length; ++i)
    {
        if (IsFixed(key.tests[i]))
        {
            mask[i] = -1;
            value[i] = key.tests[i].values[0];
        }
    }
    return {std::bit_cast<FixedPart::Words>(mask), std::bit_cast<FixedPart::Words>(value)};
}

struct RowIndexSize
{
    size_t numNodes = 0;
    size_t numEdges = 0;
};

/// The most rows of any tree.
template <size_t kNumTrees>
constexpr size_t MaxTreeRows(const std::array<TreeRows, kNumTrees>& trees)
{
    size_t most = 1;
    for (const TreeRows& tree : trees)
        most = std::max<size_t>(most, tree.rows.end - tree.rows.first);
    return most;
}

/// Room for `edges` edges with three slots in four free, so that a probe seldom meets another edge's slot.
constexpr size_t SlotsFor(size_t edges)
{
    return std::bit_ceil(4 * edges + 4);
}

namespace detail
{

/// Never defined: reaching it during constant evaluation stops the compilation.
void RowIndexTooSmall();

/// A node of a tree: a decision, or what it decided. Eight bytes, so that a slot with its key takes sixteen.
struct IndexNode
{
    enum class Kind : uint8_t
    {
        NoRow,    ///< no row matches
        Row,      ///< `row` matches: its key ends before `position`
        CheckRow, ///< no row but `row` can match, and the components that its key fixes decide
        Branch,   ///< the `width` components from `position` on decide
    };

    uint8_t kindBits : 2 = 0;
    uint8_t position : 3 = 0;
    uint8_t width : 2 = 1;
    uint16_t self = 0; ///< the node's index, which its edges carry
    union
    {
        uint16_t row = kNoRow;
        uint16_t otherNonNegative; ///< the node for a first value of 0 or more that no edge names
    };
    uint16_t otherNegative = 0; ///< the node for a negative first value that no edge names

    constexpr Kind GetKind() const { return static_cast<Kind>(kindBits); }
    constexpr void SetKind(Kind kind) { kindBits = static_cast<uint8_t>(kind) & 3; }
};

/// The node at index 0, which no row matches.
inline constexpr uint16_t kNoRowNode = 0;

/// An edge: its branch and run of values, and a copy of the node that it leads to, so that a step reads one slot.
struct IndexSlot
{
    static constexpr uint64_t kEmpty = ~uint64_t{0};

    uint64_t key = kEmpty;
    IndexNode next;
};
static_assert(sizeof(IndexNode) == 8 && sizeof(IndexSlot) == 16);

inline constexpr size_t kMaxRunWidth = 3;

static_assert(std::endian::native == std::endian::little, "component i of an address is bits 16i of its words");

/// The `width` components from `position` on, as one word with the first in the lowest 16 bits.
constexpr uint64_t RunAt(const FixedPart::Words& words, size_t position, size_t width)
{
    const size_t shift = 16 * position;
    const uint64_t low = shift == 0   ? words[0]
                         : shift < 64 ? words[0] >> shift | words[1] << (64 - shift)
                                      : words[1] >> (shift - 64);
    return low & ((uint64_t{1} << (16 * width)) - 1);
}

constexpr uint64_t ValueBits(int16_t value, size_t place)
{
    return uint64_t{static_cast<uint16_t>(value)} << (16 * place);
}

constexpr uint64_t EdgeKey(uint16_t branch, uint64_t run)
{
    return uint64_t{branch} << 48 | run;
}

/// Counts what a tree takes, in place of storing it.
struct IndexCounter
{
    RowIndexSize size{1, 0};

    constexpr uint16_t AddNode(IndexNode)
    {
        if (size.numNodes == kNoRow)
            RowIndexTooSmall();
        return static_cast<uint16_t>(size.numNodes++);
    }
    constexpr void AddEdge(uint16_t, uint64_t, uint16_t) { ++size.numEdges; }
};

/// Builds the trees during constant evaluation into `Store` (AddNode, AddEdge). The keys are copied into plain arrays
/// first, which the compiler evaluates in far fewer steps than the rows' own.
template <size_t kNumRows, size_t kMaxTreeRows, typename Store>
class IndexBuilder
{
public:
    constexpr IndexBuilder(std::span<const Row> rows, Store& store) : mStore(store)
    {
        for (size_t row = 0; row < kNumRows; ++row)
        {
            const Key& key = rows[row].key;
            mLength[row] = key.length;
            mOnlyFixedFrom[row] = static_cast<uint8_t>(key.length);
            for (size_t place = key.length; place-- > 0 && OnlyFixedFrom(key, place);)
                mOnlyFixedFrom[row] = static_cast<uint8_t>(place);
            for (size_t place = 0; place < key.length; ++place)
            {
                const ComponentTest& test = key.tests[place];
                Test& flat = mTests[row][place];
                flat.kind = test.kind;
                flat.count = test.count;
                for (size_t v = 0; v < test.count; ++v)
                    flat.values[v] = test.values[v];
            }
        }
    }

    constexpr uint16_t Build(const TreeRows& tree)
    {
        Candidates all;
        for (uint16_t row = tree.rows.first; row < tree.rows.end; ++row)
            all.Add(row);
        return AddNode(all, 0, tree.firstIsNamed);
    }

private:
    using Kind = ComponentTest::Kind;

    struct Test
    {
        Kind kind = Kind::Any;
        size_t count = 0;
        int16_t values[ComponentTest::kMaxValues]{};
    };

    /// The rows that can still match, in the order in which they are tried.
    struct Candidates
    {
        uint16_t rows[kMaxTreeRows]{};
        size_t count = 0;

        constexpr void Add(uint16_t row) { rows[count++] = row; }

        constexpr bool operator==(const Candidates& other) const
        {
            if (count != other.count)
                return false;
            for (size_t i = 0; i < count; ++i)
                if (rows[i] != other.rows[i])
                    return false;
            return true;
        }
    };

    /// Values, or runs of up to three values, that rows name at one place.
    template <size_t kMaxValues>
    struct Runs
    {
        uint64_t values[kMaxValues]{};
        size_t count = 0;

        constexpr void Add(uint64_t value)
        {
            if (count == kMaxValues)
                RowIndexTooSmall();
            values[count++] = value;
        }

        constexpr void SortAndUnique()
        {
            std::sort(values, values + count);
            count = static_cast<size_t>(std::unique(values, values + count) - values);
        }
    };

    static constexpr size_t kMaxNamed = kMaxTreeRows * ComponentTest::kMaxValues * 2;
    using RowRuns = Runs<ComponentTest::kMaxValues * ComponentTest::kMaxValues * ComponentTest::kMaxValues>;
    using Named = Runs<kMaxNamed>;

    constexpr bool Passes(uint16_t row, size_t place, int16_t value) const
    {
        if (mLength[row] <= place)
            return true;
        const Test& test = mTests[row][place];
        bool listed = false;
        for (size_t v = 0; v < test.count; ++v)
            listed = listed || test.values[v] == value;
        switch (test.kind)
        {
            case Kind::Any: return true;
            case Kind::OneOf: return listed;
            case Kind::NoneOf: return !listed;
            case Kind::PlainNumber: return value >= 0;
        }
        return false;
    }

    /// Whether the row passes a value that no row names at the place, of the given sign.
    constexpr bool PassesUnnamed(uint16_t row, size_t place, bool nonNegative) const
    {
        if (mLength[row] <= place)
            return true;
        switch (mTests[row][place].kind)
        {
            case Kind::Any:
            case Kind::NoneOf: return true;
            case Kind::OneOf: return false;
            case Kind::PlainNumber: return nonNegative;
        }
        return false;
    }

    /// How many places from `position` on every candidate names its values at, up to kMaxRunWidth.
    constexpr size_t NamedWidth(const Candidates& candidates, size_t position) const
    {
        size_t width = 0;
        for (; width < kMaxRunWidth && position + width < ControlPointAddress::kNumComponents; ++width)
            for (size_t i = 0; i < candidates.count; ++i)
            {
                const uint16_t row = candidates.rows[i];
                if (mLength[row] <= position + width || mTests[row][position + width].kind != Kind::OneOf)
                    return width;
            }
        return width;
    }

    /// Every run of `width` values from `position` on that a candidate names.
    constexpr Named NamedRuns(const Candidates& candidates, size_t position, size_t width) const
    {
        Named named;
        for (size_t i = 0; i < candidates.count; ++i)
        {
            RowRuns runs;
            runs.Add(0);
            for (size_t place = position; place < position + width; ++place)
            {
                const Test& test = mTests[candidates.rows[i]][place];
                const size_t shorter = runs.count;
                for (size_t v = 1; v < test.count; ++v)
                    for (size_t r = 0; r < shorter; ++r)
                        runs.Add(runs.values[r] | ValueBits(test.values[v], place - position));
                for (size_t r = 0; r < shorter; ++r)
                    runs.values[r] |= ValueBits(test.values[0], place - position);
            }
            for (size_t r = 0; r < runs.count; ++r)
                named.Add(runs.values[r]);
        }
        named.SortAndUnique();
        return named;
    }

    /// Every value that a candidate's test at `position` names.
    constexpr Named NamedValues(const Candidates& candidates, size_t position) const
    {
        Named named;
        for (size_t i = 0; i < candidates.count; ++i)
        {
            const uint16_t row = candidates.rows[i];
            if (mLength[row] <= position)
                continue;
            const Test& test = mTests[row][position];
            if (test.kind == Kind::OneOf || test.kind == Kind::NoneOf)
                for (size_t v = 0; v < test.count; ++v)
                    named.Add(ValueBits(test.values[v], 0));
        }
        named.SortAndUnique();
        return named;
    }

    static constexpr IndexNode Leaf(IndexNode::Kind kind, size_t position, uint16_t row)
    {
        IndexNode node;
        node.SetKind(kind);
        node.position = static_cast<uint8_t>(position);
        node.row = row;
        return node;
    }

    constexpr uint16_t AddNode(const Candidates& candidates, size_t position, bool onlyNamed = false)
    {
        if (candidates.count == 0)
            return kNoRowNode;
        const uint16_t first = candidates.rows[0];
        if (mLength[first] <= position)
            return mStore.AddNode(Leaf(IndexNode::Kind::Row, position, first));
        // The components before this place that the key fixes have passed on the way here.
        if (candidates.count == 1 && mOnlyFixedFrom[first] <= position)
            return mStore.AddNode(Leaf(IndexNode::Kind::CheckRow, position, first));

        const size_t width = NamedWidth(candidates, position);
        IndexNode node;
        node.SetKind(IndexNode::Kind::Branch);
        node.position = static_cast<uint8_t>(position);
        node.width = static_cast<uint8_t>(std::max<size_t>(width, 1));
        node.otherNonNegative = kNoRowNode;
        // No row passes a run that none names; a single value that none names goes by its sign.
        const Named named = width > 1 ? NamedRuns(candidates, position, width) : NamedValues(candidates, position);
        Candidates others[2]; // for a value of 0 or more, and for a negative one
        if (width <= 1 && !onlyNamed)
        {
            for (const bool nonNegative : {true, false})
                for (size_t i = 0; i < candidates.count; ++i)
                    if (PassesUnnamed(candidates.rows[i], position, nonNegative))
                        others[nonNegative ? 0 : 1].Add(candidates.rows[i]);
            node.otherNonNegative = AddNode(others[0], position + 1);
            node.otherNegative = others[1] == others[0] ? node.otherNonNegative : AddNode(others[1], position + 1);
            if (named.count == 0)
                return node.otherNonNegative == node.otherNegative ? node.otherNonNegative // nothing is decided here
                                                                   : NewBranch(node, named, nullptr);
        }

        // The children first: the node's own index is only needed for its edges.
        uint16_t children[kMaxNamed]{};
        Candidates previous;
        for (size_t v = 0; v < named.count; ++v)
        {
            Candidates matching;
            for (size_t i = 0; i < candidates.count; ++i)
            {
                bool passes = true;
                for (size_t place = position; passes && place < position + node.width; ++place)
                    passes = Passes(candidates.rows[i], place,
                                    static_cast<int16_t>(named.values[v] >> (16 * (place - position))));
                if (passes)
                    matching.Add(candidates.rows[i]);
            }
            if (v > 0 && matching == previous)
                children[v] = children[v - 1];
            else if (width <= 1 && !onlyNamed && matching == others[0])
                children[v] = node.otherNonNegative;
            else if (width <= 1 && !onlyNamed && matching == others[1])
                children[v] = node.otherNegative;
            else
                children[v] = AddNode(matching, position + node.width);
            previous = matching;
        }
        if (onlyNamed && std::all_of(children, children + named.count, [&](uint16_t c) { return c == children[0]; }))
            return children[0]; // every value that can come here goes the same way
        return NewBranch(node, named, children);
    }

    /// A branch whose runs lead to `children`; with none, one edge for 0 that leads where other values of 0 or more
    /// go, since a branch has an edge.
    constexpr uint16_t NewBranch(const IndexNode& node, const Named& named, const uint16_t* children)
    {
        const uint16_t index = mStore.AddNode(node);
        if (named.count == 0)
            mStore.AddEdge(index, 0, node.otherNonNegative);
        for (size_t v = 0; v < named.count; ++v)
            mStore.AddEdge(index, named.values[v], children[v]);
        return index;
    }

    Store& mStore;
    uint8_t mLength[kNumRows]{};
    uint8_t mOnlyFixedFrom[kNumRows]{}; ///< the first place from which the key tests only what it fixes
    Test mTests[kNumRows][ControlPointAddress::kNumComponents]{};
};

} // namespace detail

/// `kMaxTreeRows` is MaxTreeRows of the trees; MeasureRowIndex gives the node count and, through SlotsFor, the slot
/// count.
template <size_t kNumRows, size_t kNumTrees, size_t kMaxTreeRows, size_t kNumNodes, size_t kNumSlots>
class RowIndex
{
    static_assert(std::has_single_bit(kNumSlots), "slots are found by masking");

public:
    consteval RowIndex(std::span<const Row> rows, const std::array<TreeRows, kNumTrees>& trees)
    {
        if (rows.size() != kNumRows || MaxTreeRows(trees) > kMaxTreeRows)
            detail::RowIndexTooSmall();
        for (size_t row = 0; row < kNumRows; ++row)
            mFixedParts[row] = FixedPartOf(rows[row].key);
        mNumNodes = 1;
        detail::IndexBuilder<kNumRows, kMaxTreeRows, RowIndex> builder(rows, *this);
        for (size_t tree = 0; tree < kNumTrees; ++tree)
            mRoots[tree] = builder.Build(trees[tree]);
    }

    /// The first row of `tree` whose key matches `address`, or kNoRow.
    constexpr uint16_t Find(size_t tree, const ControlPointAddress& address) const
    {
        using Kind = detail::IndexNode::Kind;
        const FixedPart::Words words = std::bit_cast<FixedPart::Words>(address.components);
        detail::IndexNode node = mNodes[mRoots[tree]];
        while (node.GetKind() == Kind::Branch)
        {
            const uint64_t run = detail::RunAt(words, node.position, node.width);
            const uint64_t key = detail::EdgeKey(node.self, run);
            size_t slot = SlotOf(key);
            while (mSlots[slot].key != key && mSlots[slot].key != detail::IndexSlot::kEmpty)
                slot = (slot + 1) & (kNumSlots - 1);
            if (mSlots[slot].key == key)
                node = mSlots[slot].next;
            else
                node = mNodes[static_cast<int16_t>(run) >= 0 ? node.otherNonNegative : node.otherNegative];
        }
        switch (node.GetKind())
        {
            case Kind::Row: return node.row;
            case Kind::CheckRow: return MatchesFixedPart(node.row, address) ? node.row : kNoRow;
            default: return kNoRow;
        }
    }

    /// Whether the components that the key of `row` fixes have their values in `address`; the whole match for a key
    /// that tests nothing else.
    constexpr bool MatchesFixedPart(uint16_t row, const ControlPointAddress& address) const
    {
        return mFixedParts[row].Matches(address);
    }

private:
    template <size_t, size_t, typename>
    friend class detail::IndexBuilder;

    constexpr uint16_t AddNode(detail::IndexNode node)
    {
        if (mNumNodes == kNumNodes)
            detail::RowIndexTooSmall();
        node.self = static_cast<uint16_t>(mNumNodes);
        mNodes[mNumNodes] = node;
        return static_cast<uint16_t>(mNumNodes++);
    }

    constexpr void AddEdge(uint16_t from, uint64_t run, uint16_t to)
    {
        if (++mNumEdges >= kNumSlots)
            detail::RowIndexTooSmall();
        const uint64_t key = detail::EdgeKey(from, run);
        size_t slot = SlotOf(key);
        while (mSlots[slot].key != detail::IndexSlot::kEmpty)
            slot = (slot + 1) & (kNumSlots - 1);
        mSlots[slot] = {key, mNodes[to]};
    }

    static constexpr size_t SlotOf(uint64_t key)
    {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - std::countr_zero(kNumSlots)));
    }

    std::array<FixedPart, kNumRows> mFixedParts{};
    std::array<detail::IndexNode, kNumNodes> mNodes{};
    std::array<detail::IndexSlot, kNumSlots> mSlots{};
    std::array<uint16_t, kNumTrees> mRoots{};
    size_t mNumNodes = 0;
    size_t mNumEdges = 0;
};

/// The size of the index of `trees`.
template <size_t kMaxTreeRows, size_t kNumRows, size_t kNumTrees>
consteval RowIndexSize MeasureRowIndex(const std::array<Row, kNumRows>& rows,
                                       const std::array<TreeRows, kNumTrees>& trees)
{
    detail::IndexCounter counter;
    detail::IndexBuilder<kNumRows, kMaxTreeRows, detail::IndexCounter> builder(rows, counter);
    for (const TreeRows& tree : trees)
        (void)builder.Build(tree);
    return counter.size;
}

} // namespace zentcommon::catalogue
