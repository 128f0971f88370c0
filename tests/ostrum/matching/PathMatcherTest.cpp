/*
 * Checks how slash-separated patterns are stored and matched against paths, with and without a
 * filter on a Message, and how the path segment helpers cut a path. Patterns go in through
 * AddPathPattern, which splits them into clauses and keeps the matchers in shared object pools;
 * MatchesPath then compares clause by clause and succeeds as soon as one stored pattern, with its
 * filter, accepts. Adding, replacing and removing are judged by the stored keys, the returned
 * status and the pool counts.
 */
#include "ostrum/matching/PathMatcher.h"

#include "ostrum/matching/NumericQueryFilter.h"

#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrum
{
namespace
{

// Copies the keys in table order, so a comparison covers the order of the patterns as well as
// their text.
std::vector<std::string> StoredPatterns(const PathMatcher& matcher)
{
    std::vector<std::string> patterns;
    for (const auto* entry = matcher.GetPatterns().GetFirstEntry(); entry;
         entry = matcher.GetPatterns().GetNextEntry(entry))
        patterns.emplace_back(entry->GetKey().GetCharacters());
    return patterns;
}

TEST(PathMatcher, MatchesPathsClauseByClause)
{
    // A path and a pattern need the same number of clauses. One trailing slash adds none, so
    // "default/maps/" has two and misses the third, while "default/maps//" has an empty third
    // clause that '*' accepts. An empty path has no clause at all, so '*' fails. Ranges compare as
    // numbers: 7 lies in 1-10, though as text "7" sorts after "10".
    const struct
    {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"default/maps/*", "default/maps/3", true},
        {"default/maps/*", "/default/maps/3", true},
        {"default/maps/*", "default/maps", false},
        {"default/maps/*", "default/maps/3/x", false},
        {"default/maps/*", "default/maps/", false},
        {"default/maps/*", "default/maps//", true},
        {"default/maps/*", "default/mapsx/3", false},
        // A stored pattern keeps its leading slash as an empty first clause; a path loses one.
        {"/a", "//a", true},
        {"/a", "a", false},
        {"/a", "/a", false},
        {"cue/<1-10>", "cue/7", true},
        {"cue/<1-10>", "cue/11", false},
        {"x/a?c", "x/abc", true},
        {"*", "", false},
        {"*", "/", false},
        {"a//b", "a//b", true},
    };
    for (const auto& c : cases)
    {
        // A new matcher for each row keeps the patterns of earlier rows from answering.
        PathMatcher matcher;
        ASSERT_OK(matcher.AddPathPattern(c.pattern));
        EXPECT_EQ(matcher.MatchesPath(c.path), c.matches) << "pattern '" << c.pattern << "' path '" << c.path << "'";
    }
}

TEST(PathMatcher, FilterDecidesOnlyWhenAMessageIsGiven)
{
    Ref<Int32QueryFilter> wantsSeven(new Int32QueryFilter());
    wantsSeven->fieldName = "n";
    wantsSeven->value = 7;

    PathMatcher matcher;
    ASSERT_OK(matcher.AddPathPattern("db/*", ConstQueryFilterRef(wantsSeven)));
    Message seven;
    ASSERT_OK(seven.AddInt32("n", 7));
    Message eight;
    ASSERT_OK(eight.AddInt32("n", 8));

    EXPECT_TRUE(matcher.MatchesPath("db/x", nullptr)) << "no message: the path alone decides";
    EXPECT_TRUE(matcher.MatchesPath("db/x", &seven));
    EXPECT_FALSE(matcher.MatchesPath("db/x", &eight));

    ASSERT_OK(matcher.AddPathPattern("db/x"));
    EXPECT_TRUE(matcher.MatchesPath("db/x", &eight)) << "a later pattern without a filter still matches";
    EXPECT_FALSE(matcher.MatchesPath("db/y", &eight));
}

TEST(PathMatcher, AddingAgainReplacesInPlaceAndFailuresChangeNothing)
{
    PathMatcher matcher;
    ASSERT_OK(matcher.AddPathPattern("a/*"));
    ASSERT_OK(matcher.AddPathPattern("b/*"));
    ASSERT_OK(matcher.AddPathPattern("a/*", ConstQueryFilterRef(new Int8QueryFilter())));
    EXPECT_EQ(StoredPatterns(matcher), (std::vector<std::string>{"a/*", "b/*"}));
    EXPECT_EQ(matcher.GetPatterns().GetValue("a/*")->filter->TypeCode(), kInt8FilterTypeCode);

    EXPECT_EQ(matcher.AddPathPattern("a/`("), kBadArgument);
    // The bad clause comes after two good ones, so this also covers dropping clauses that were
    // already parsed.
    EXPECT_EQ(matcher.AddPathPattern("a/*/`("), kBadArgument);
    EXPECT_EQ(StoredPatterns(matcher), (std::vector<std::string>{"a/*", "b/*"}));

    // The empty pattern is accepted but stores nothing, which is why the count stays 2 and
    // removing it finds no entry.
    EXPECT_OK(matcher.AddPathPattern(""));
    EXPECT_EQ(matcher.GetPatterns().GetCount(), 2u);
    EXPECT_EQ(matcher.RemovePathPattern(""), kDataNotFound);
    EXPECT_OK(matcher.RemovePathPattern("a/*"));
    EXPECT_EQ(matcher.RemovePathPattern("a/*"), kDataNotFound);
    EXPECT_FALSE(matcher.MatchesPath("a/1"));
    EXPECT_TRUE(matcher.MatchesPath("b/1"));
}

TEST(PathMatcher, PatternsGiveTheirObjectsBackToThePools)
{
    // The pools are shared by the whole process, so only differences from these starting counts
    // mean anything.
    const uint32_t matchersBefore = GetStringMatcherObjectPool().GetNumObjectsInUse();
    const uint32_t listsBefore = GetStringMatcherQueueObjectPool().GetNumObjectsInUse();
    {
        PathMatcher matcher;
        ASSERT_OK(matcher.AddPathPattern("a/*/c"));
        // Replacing has to give back the first entry's objects: "a" and "c" need one matcher each,
        // so the count rises by 2 and not by 4. The closing brace then destroys the matcher and
        // returns the rest.
        ASSERT_OK(matcher.AddPathPattern("a/*/c"));
        EXPECT_EQ(GetStringMatcherObjectPool().GetNumObjectsInUse(), matchersBefore + 2) << "'*' holds no matcher";
        EXPECT_EQ(GetStringMatcherQueueObjectPool().GetNumObjectsInUse(), listsBefore + 1);
    }
    EXPECT_EQ(GetStringMatcherObjectPool().GetNumObjectsInUse(), matchersBefore);
    EXPECT_EQ(GetStringMatcherQueueObjectPool().GetNumObjectsInUse(), listsBefore);
}

TEST(PathSegments, CountAndFind)
{
    // One leading slash is dropped and one trailing slash adds nothing, but an empty part between
    // slashes counts: "//a" has 2 segments and "a//b" has 3.
    const struct
    {
        const char* path;
        uint32_t count;
    } counts[] = {{"", 0}, {"/", 0}, {"a", 1}, {"/a", 1}, {"a/b/", 2}, {"a//b", 3}, {"//a", 2}, {"a/b/c", 3}};
    for (const auto& c : counts)
        EXPECT_EQ(CountPathSegments(c.path), c.count) << c.path;

    // depth counts slashes passed from the left, including a leading one, so depth 1 of "/a/b" is
    // "a/b". Zero or less returns the whole path. "a/b/c" has two slashes, so depth 3 gives null,
    // whereas "a/" at depth 1 gives an empty string, not null.
    const struct
    {
        int32_t depth;
        const char* path;
        const char* segment;
    } segments[] = {{0, "a/b/c", "a/b/c"}, {-1, "a/b", "a/b"},    {1, "a/b/c", "b/c"}, {1, "/a/b", "a/b"},
                    {2, "a/b/c", "c"},     {3, "a/b/c", nullptr}, {1, "a/", ""}};
    for (const auto& c : segments)
    {
        const char* found = GetPathSegment(c.depth, c.path);
        if (c.segment)
            EXPECT_STREQ(found, c.segment) << c.depth << " " << c.path;
        else
            EXPECT_EQ(found, nullptr) << c.depth << " " << c.path;
    }
}

} // namespace
} // namespace ostrum
