/*
 * Matches slash-separated paths against stored patterns that are split into clauses once, when
 * they are added. AddPathPattern has BuildClauses do the splitting; MatchesPath then compares
 * segment counts, walks the clauses and finally asks the pattern's filter. Clause lists are
 * reached through counted references and are not changed after they are stored.
 */
#include "ostrum/matching/PathMatcher.h"

#include "ostrum/base/Assert.h"
#include "ostrum/text/StringTokenizer.h"

#include <cstring>

namespace ostrum
{

ObjectPool<StringMatcherQueue>& GetStringMatcherQueueObjectPool()
{
    return GetGlobalObjectPool<StringMatcherQueue>();
}

status_t PathMatcher::BuildClauses(const String& pattern, Ref<StringMatcherQueue>& clauses)
{
    clauses = GetStringMatcherQueueObjectPool().ObtainRef();
    if (!clauses)
        return kOutOfMemory;
    const char* const text = pattern.GetCharacters();
    const uint32_t length = pattern.Length();
    uint32_t start = 0;
    while (start <= length)
    {
        const char* slash = static_cast<const char*>(std::memchr(text + start, '/', length - start));
        const uint32_t end = slash ? static_cast<uint32_t>(slash - text) : length;
        StringMatcherRef clauseMatcher;
        if (end - start != 1 || text[start] != '*')
        {
            clauseMatcher = GetStringMatcherObjectPool().ObtainRef();
            String clause;
            if (!clauseMatcher || clause.SetFromString(pattern, start, end).IsError())
                return kOutOfMemory;
            OSTRUM_RETURN_ON_ERROR(clauseMatcher->SetPattern(clause, true));
        }
        if (!clauses->matchers.Append(std::move(clauseMatcher)))
            return kOutOfMemory;
        start = end + 1;
    }
    return kSuccess;
}

status_t PathMatcher::AddPathPattern(const String& pattern, const ConstQueryFilterRef& filter)
{
    if (pattern.IsEmpty())
        return kSuccess;
    // Built completely in a local entry, so a clause that fails to compile leaves the table as it
    // was.
    PathPatternEntry entry;
    OSTRUM_RETURN_ON_ERROR(BuildClauses(pattern, entry.clauses));
    entry.filter = filter;
    return mPatterns.Put(pattern, std::move(entry)) ? kSuccess : kOutOfMemory;
}

status_t PathMatcher::RemovePathPattern(const String& pattern)
{
    return mPatterns.Remove(pattern).IsSuccess() ? kSuccess : kDataNotFound;
}

// The caller has already dropped the leading slash and compared the counts. A null clause still
// consumes its segment, which keeps later clauses aligned.
bool PathMatcher::ClausesMatch(const StringMatcherQueue& clauses, const char* path)
{
    StringTokenizer segments(path, "/");
    for (const StringMatcherRef& clause : clauses.matchers)
    {
        const char* segment = segments.GetNextToken();
        if (!segment || (clause && !clause->Match(segment)))
            return false;
    }
    return true;
}

bool PathMatcher::MatchesPath(const char* path, const Message* message, const DataNode* node) const
{
    if (!path)
        return false;
    // Counted before the slash is skipped, because CountPathSegments drops one itself: "//a" has 2
    // segments, but counting from "/a" would give 1.
    const uint32_t numSegments = CountPathSegments(path);
    if (*path == '/')
        ++path;
    for (const auto* entry = mPatterns.GetFirstEntry(); entry; entry = mPatterns.GetNextEntry(entry))
    {
        const PathPatternEntry& pattern = entry->GetValue();
        if (pattern.clauses->matchers.GetNumItems() != numSegments || !ClausesMatch(*pattern.clauses, path))
            continue;
        // A filter that rejects the message only rules out this pattern; later ones may still
        // match. The reference is uncounted, so the caller must keep the message alive during the
        // call.
        if (!pattern.filter || !message || pattern.filter->Matches(ConstRef<Message>(message, false), node))
            return true;
    }
    return false;
}

// The result points into `path` and lives no longer than it does. For "/a/b" and depth 2 the steps
// are "a/b", then "b".
const char* GetPathSegment(int32_t depth, const char* path)
{
    for (int32_t i = 0; i < depth && path; ++i)
    {
        path = std::strchr(path, '/');
        if (path)
            ++path;
    }
    return path;
}

uint32_t CountPathSegments(const char* path)
{
    if (!path)
        return 0;
    if (*path == '/')
        ++path;
    uint32_t count = 0;
    while (true)
    {
        // Only a position at the terminator is left out; an empty segment starts at the next slash
        // and therefore counts.
        if (*path != '\0')
            ++count;
        path = std::strchr(path, '/');
        if (!path)
            return count;
        ++path;
    }
}

} // namespace ostrum
