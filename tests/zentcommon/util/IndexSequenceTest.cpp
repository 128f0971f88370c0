#include "zentcommon/util/IndexSequence.h"

#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace zentcommon
{
namespace
{

Queue<int16_t> Indices(const std::vector<int16_t>& values)
{
    Queue<int16_t> queue;
    for (int16_t value : values)
        EXPECT_NE(queue.Append(value), nullptr);
    return queue;
}

std::vector<int16_t> Items(const Queue<int16_t>& queue)
{
    return {queue.begin(), queue.end()};
}

TEST(IndexSequence, PrintsRunsRisingAndFalling)
{
    struct Case
    {
        std::vector<int16_t> indices;
        const char* text;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, "1-4"},
        {{3, 2, 1}, "4-2"},
        {{0, 1, 2, 5}, "1-3,6"},
        {{0, 2, 4}, "1,3,5"},
        {{0, 1}, "1-2"},
        {{}, ""},
        {{0, 1, 0}, "1-2,1"},
        {{2, 3, 4, 3, 2}, "3-5,4-3"},
        {{-1, 0, 1, -1}, "0,1-2,0"},      // a number below the offset stands alone
        {{32766, 32767}, "32767--32768"}, // sums are taken in 16 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(IndexSequenceToString(Indices(c.indices), 1).View(), c.text) << c.text;
    EXPECT_EQ(IndexSequenceToString(Indices({0, 1, 2, 7}), 0).View(), "0-2,7");
}

TEST(IndexSequence, ParsesNumbersRangesAndChains)
{
    struct Case
    {
        const char* text;
        std::vector<int16_t> indices;
    };
    const Case cases[] = {
        {"1-4,7", {0, 1, 2, 3, 6}},
        {"4-1", {3, 2, 1, 0}},
        {"1-3-2", {0, 1, 2, 1}},
        {"1-3-3-5", {0, 1, 2, 2, 3, 4}}, // an end shared with an empty step repeats
        {"[1:3] 5", {0, 1, 2, 4}},
        {"0", {-1}},
        {"1,,3", {0, -1, 2}},
        {"1, 3", {0, -1, 2}}, // the blank becomes a comma: an empty item
        {"2,", {1, -1}},
        {"3-", {2, 1, 0, -1}},
        {"-5", {-1}},
        {"x", {-1}},
        {"", {}},
        {"1\t2", {0, 1}},
        {"70000", {4463}},
        {"4294967297", {-1}}, // clamped to int32 before the cut to 16 bits, so not 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(Items(ParseIndexSequence(String(c.text), 1)), c.indices) << c.text;
}

TEST(IndexSequence, TextSurvivesParsingAndPrinting)
{
    for (const char* text : {"2,4-6", "1-4,7", "9-3,12", "5"})
        EXPECT_EQ(IndexSequenceToString(ParseIndexSequence(String(text), 1), 1).View(), text);
    EXPECT_EQ(NormalizeIndexSequenceText(String("[1:4] 7")).View(), "1-4,7");
}

// A chain of full ranges asks for 65532 indices every 8 characters; the sequence stops at its bound.
TEST(IndexSequence, HostileChainsStopAtTheBound)
{
    String text("1-32767");
    for (int i = 0; i < 200; ++i)
        text += "-1-32767";
    text += ",5";
    const Queue<int16_t> indices = ParseIndexSequence(text, 1);
    ASSERT_EQ(indices.GetNumItems(), kMaxIndexSequenceLength);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[32766], 32766);
    EXPECT_EQ(indices[32767], 32765);

    // Runs that end at either end of the 16 bits end.
    EXPECT_EQ(Items(ParseIndexSequence(String("32766-32767"), 0)), (std::vector<int16_t>{32766, 32767}));
    EXPECT_EQ(ParseIndexSequence(String("32767-32768"), 0).GetNumItems(), 32769u); // down to -1
}

class DoublingNormalizer : public IControlPointValueNormalizer
{
public:
    explicit DoublingNormalizer(const char* prefix = "n") : mPrefix(prefix) {}

    uint32_t TypeCode() const override { return NormalizerTypeCode(0); }
    DoublingNormalizer* Clone() const override { return new DoublingNormalizer(*this); }

    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t&) const override
    {
        ControlPointValue text;
        EXPECT_EQ(text.SetString(String(mPrefix) + String(std::to_string(value.GetInt32() * 2).c_str())), kSuccess);
        return text;
    }
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t&) const override
    {
        ControlPointValue number;
        const String& text = normalized.GetString();
        number.SetInt32(static_cast<int32_t>(text.Length()));
        return number;
    }

private:
    const char* mPrefix;
};

TEST(IndexSequence, ANormalizerWritesAndReadsEachNumber)
{
    const DoublingNormalizer normalizer;
    EXPECT_EQ(IndexSequenceToString(Indices({0, 1, 2, 5}), 1, &normalizer).View(), "n2-n6,n12");
    // A text of its own stays as it is, even where it looks like a token of the templates that join the numbers.
    const DoublingNormalizer tokens("%1:");
    EXPECT_EQ(IndexSequenceToString(Indices({0, 1, 2, 5}), 1, &tokens).View(), "%1:2-%1:6,%1:12");
    EXPECT_EQ(Items(ParseIndexSequence(String("abc,abcde-ab"), 1, &normalizer)), (std::vector<int16_t>{2, 4, 3, 2, 1}));
}

} // namespace
} // namespace zentcommon
