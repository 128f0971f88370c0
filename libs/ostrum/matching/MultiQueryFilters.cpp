/*
 * Decides whether a message matches by how many child filters accept it. The minimum and maximum
 * filters share one count, MoreThanThresholdMatch, the maximum one by negating its answer, while
 * the xor filter tracks only whether the count is odd. Saving and restoring handle the base class
 * part first, then the children, then the threshold, which is left out of the archive at one
 * agreed value per filter.
 */
#include "ostrum/matching/MultiQueryFilters.h"

#include <algorithm>

namespace ostrum
{

namespace
{

constexpr const char* kChildField = "kid";
constexpr const char* kMinimumField = "min";
constexpr const char* kMaximumField = "max";

} // namespace

status_t MultiQueryFilter::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(QueryFilter::SaveToArchive(archive));
    for (const ConstQueryFilterRef& child : children)
    {
        if (!child)
            continue;
        // A failed allocation and a failed child save both reach AddMessage as a null reference;
        // the child's own error is not passed on.
        MessageRef childArchive = ObtainMessage(0);
        if (childArchive && child->SaveToArchive(*childArchive).IsError())
            childArchive.Reset();
        OSTRUM_RETURN_ON_ERROR(archive.AddMessage(kChildField, childArchive));
    }
    return kSuccess;
}

status_t MultiQueryFilter::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(QueryFilter::SetFromArchive(archive));
    // Cleared only after the base part was read, so a failure there leaves the old children in
    // place.
    children.Clear();
    const uint32_t numChildren = archive.GetNumValuesInName(kChildField, kMessageTypeCode);
    for (uint32_t i = 0; i < numChildren; ++i)
    {
        MessageRef childArchive;
        ConstQueryFilterRef child;
        if (archive.FindMessage(kChildField, i, childArchive).IsError() ||
            RebuildQueryFilter(*childArchive, child).IsError())
            return kCreateQueryFilterFailed;
        if (!children.Append(std::move(child)))
            return kOutOfMemory;
    }
    return kSuccess;
}

bool MultiQueryFilter::MoreThanThresholdMatch(uint32_t threshold, const ConstRef<Message>& message,
                                              const DataNode* node) const
{
    const uint32_t numEntries = children.GetNumItems();
    if (numEntries == 0)
        return true;
    // The cap makes a large threshold mean every entry: with 3 entries and 0xFFFFFFFF, min gives
    // 2, so 3 matches are needed. Its subtraction relies on the empty case having returned above.
    const uint64_t needed = uint64_t(std::min(threshold, numEntries - 1)) + 1;
    uint64_t matched = 0;
    for (uint32_t i = 0; i < numEntries; ++i)
    {
        // Gives up once too few entries remain: with 4 entries and 2 needed, three misses leave
        // one entry, which is not asked.
        if (numEntries - i < needed - matched)
            return false;
        const ConstQueryFilterRef& child = children[i];
        if (child && child->Matches(message, node) && ++matched >= needed)
            return true;
    }
    return false;
}

status_t MinimumThresholdQueryFilter::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(MultiQueryFilter::SaveToArchive(archive));
    // Thresholds above 0x7FFFFFFF are stored as negative numbers; the cast back on reading
    // restores them.
    return threshold != kEveryChild ? archive.AddInt32(kMinimumField, static_cast<int32_t>(threshold)) : kSuccess;
}

status_t MinimumThresholdQueryFilter::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(MultiQueryFilter::SetFromArchive(archive));
    int32_t archived = 0;
    threshold =
        archive.FindInt32(kMinimumField, 0, archived).IsSuccess() ? static_cast<uint32_t>(archived) : kEveryChild;
    return kSuccess;
}

bool MinimumThresholdQueryFilter::MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const
{
    return MoreThanThresholdMatch(threshold, message, node);
}

status_t MaximumThresholdQueryFilter::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(MultiQueryFilter::SaveToArchive(archive));
    return threshold != 0 ? archive.AddInt32(kMaximumField, static_cast<int32_t>(threshold)) : kSuccess;
}

status_t MaximumThresholdQueryFilter::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(MultiQueryFilter::SetFromArchive(archive));
    int32_t archived = 0;
    threshold = archive.FindInt32(kMaximumField, 0, archived).IsSuccess() ? static_cast<uint32_t>(archived) : 0;
    return kSuccess;
}

bool MaximumThresholdQueryFilter::MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const
{
    // Without children the shared check answers true, so this filter rejects.
    return !MoreThanThresholdMatch(threshold, message, node);
}

bool XorQueryFilter::MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const
{
    // Each further match flips the result, so the loop cannot stop early.
    bool odd = false;
    for (const ConstQueryFilterRef& child : children)
    {
        if (child && child->Matches(message, node))
            odd = !odd;
    }
    return odd;
}

} // namespace ostrum
