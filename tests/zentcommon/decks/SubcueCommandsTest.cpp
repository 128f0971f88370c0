/*
 * Checks how command text becomes a table of the cue and subcue numbers it names. Each parse adds
 * to a SubcueReferences supplied by the caller, and NumbersOf copies that table into standard
 * containers so that it can be compared with a literal. One test makes allocation fail to check
 * that the error is returned and the table stays empty.
 */
#include "zentcommon/decks/SubcueCommands.h"

#include "support/AllocationCounter.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using Numbers = std::map<std::string, std::vector<int32_t>>;

Numbers NumbersOf(const SubcueReferences& references)
{
    // The map sorts the keywords, so their order in the table is not tested; the order of the
    // numbers under each keyword is.
    Numbers numbers;
    for (auto it = references.GetIterator(); it.HasData(); it.Advance())
        numbers[it.GetKey().GetCharacters()] = {it.GetValue().begin(), it.GetValue().end()};
    return numbers;
}

TEST(SubcueCommands, FindsTheCuesAndSubcuesThatCommandsName)
{
    const struct
    {
        const char* text;
        Numbers expected;
    } cases[] = {
        {"recall subcue 3; update cue 12; recall SUBCUE 3", {{"subcue", {3}}, {"cue", {12}}}},
        {"", {}},
        {" ; ;  ;", {}},
        {"recall cue 1\\;update cue 2", {{"cue", {1}}}},
        {"recall cue;play cue 3;recall cues 3;recall cue +3;recall cue -3;recall cue x3", {}},
        {"recall cue 7abc", {{"cue", {7}}}},
        {"recall cue 7; recall cue 007;update   cue   7 and more", {{"cue", {7}}}},
        {"recall\tcue 4;recall cue\t4", {}},
        {"UPDATE CUE 2;recall cue 99999999999;", {{"cue", {2, INT32_MAX}}}},
    };
    for (const auto& c : cases)
    {
        // A fresh table for each case, because parsing adds to what is already there.
        SubcueReferences references;
        EXPECT_OK(ParseSubcueCommands(String(c.text), references));
        EXPECT_EQ(NumbersOf(references), c.expected) << c.text;
    }
}

TEST(SubcueCommands, TextsParsedIntoOneTableAccumulate)
{
    SubcueReferences references;
    ASSERT_OK(ParseSubcueCommands(String("recall cue 5;recall subcue 1"), references));
    ASSERT_OK(ParseSubcueCommands(String("recall cue 2;recall cue 5"), references));
    // Numbers keep the order of first sight, so the second 5 adds nothing after 5, 2.
    EXPECT_EQ(NumbersOf(references), (Numbers{{"cue", {5, 2}}, {"subcue", {1}}}));
}

TEST(SubcueCommands, ATableThatCannotGrowIsReported)
{
    SubcueReferences references;
    // Built before the counter, so that the allocation refused is not this string's own.
    const String command("recall cue 1");
    support::AllocationCounter allocations;
    allocations.FailAfter(0);
    EXPECT_EQ(ParseSubcueCommand(command, references), kOutOfMemory);
    EXPECT_TRUE(references.IsEmpty());
}

} // namespace
} // namespace zentcommon
