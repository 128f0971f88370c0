#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/matching/QueryFilter.h"
#include "ostrum/matching/StringMatcher.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"

#include <cstdint>

/// A set of slash-separated path patterns, each with an optional query filter, that says whether a database path (and
/// the message stored there) matches any of them. Each clause of a pattern is a simple-syntax StringMatcher; a clause
/// "*" matches any one segment. A path matches a pattern of as many clauses as it has segments, each segment matching
/// its clause, and then the pattern's filter, when it has one and a message is given, must accept the message.
///
/// A stored pattern is split as it stands, so a leading "/" gives an empty first clause; a path loses one leading
/// "/" before it is split. Callers that mean the same tree by both strip the pattern's slash themselves.
///
/// No lock, and MatchesPath walks the table without an iterator, so one thread uses a matcher at a time. Clause lists
/// and matchers come from process-wide pools and are shared, never copied.
namespace ostrum
{

/// The clause matchers of one pattern, in path order; a null entry stands for "*".
class StringMatcherQueue : public RefCountable
{
public:
    Queue<StringMatcherRef> matchers;
};

/// The process-wide pool of clause lists; never destroyed.
ObjectPool<StringMatcherQueue>& GetStringMatcherQueueObjectPool();

struct PathPatternEntry
{
    Ref<StringMatcherQueue> clauses;
    ConstQueryFilterRef filter;
};

class PathMatcher : public RefCountable
{
public:
    PathMatcher() = default;
    PathMatcher(const PathMatcher&) = delete;
    PathMatcher& operator=(const PathMatcher&) = delete;
    ~PathMatcher() override { mPatterns.Clear(); }

    /// Stores the pattern, replacing one of the same text in its place. The empty pattern stores nothing. "Bad
    /// Argument" for a clause that does not compile, "Out of Memory"; a failure changes nothing.
    [[nodiscard]] status_t AddPathPattern(const String& pattern, const ConstQueryFilterRef& filter = {});

    /// "Data not Found" when no pattern of exactly that text is stored.
    [[nodiscard]] status_t RemovePathPattern(const String& pattern);

    bool MatchesPath(const char* path, const Message* message = nullptr, const DataNode* node = nullptr) const;

    const Hashtable<String, PathPatternEntry>& GetPatterns() const { return mPatterns; }

private:
    [[nodiscard]] static status_t BuildClauses(const String& pattern, Ref<StringMatcherQueue>& clauses);
    static bool ClausesMatch(const StringMatcherQueue& clauses, const char* path);

    Hashtable<String, PathPatternEntry> mPatterns;
};

/// The rest of `path` after its `depth`-th "/" (a leading one counts), all later segments included; `path` itself for
/// a depth of 0 or less; null when there are fewer slashes.
const char* GetPathSegment(int32_t depth, const char* path);

/// The segments of `path` after one leading "/": an empty segment between two slashes counts, one at the end does
/// not. "" and "/" have 0, "a//b" has 3, "a/b/" has 2.
uint32_t CountPathSegments(const char* path);

} // namespace ostrum
