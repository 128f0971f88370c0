/*
 * Rebuilds filters from archives and holds the archive steps that the filter classes share.
 * RebuildQueryFilter asks the factory for an object by the archive's what code, then lets that
 * object read its own fields. A filter with children can re-enter it from SetFromArchive, so a
 * per-thread counter bounds the nesting.
 */
#include "ostrum/matching/QueryFilter.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/matching/MultiQueryFilters.h"
#include "ostrum/matching/NumericQueryFilter.h"
#include "ostrum/matching/ValueQueryFilters.h"

#include <array>
#include <new>

namespace ostrum
{

namespace
{

constexpr const char* kIndexField = "idx";
constexpr const char* kFieldNameField = "fn";

// Gives every filter class the same function signature, so that the table can hold them. A failed
// allocation yields null instead of an exception.
template <typename Filter>
QueryFilter* NewFilter()
{
    return new (std::nothrow) Filter();
}

using FilterMaker = QueryFilter* (*)();

// By type code, from "qfl0" on.
constexpr std::array<FilterMaker, 18> kFilterMakers = {
    NewFilter<WhatCodeQueryFilter>,
    NewFilter<ValueExistsQueryFilter>,
    NewFilter<BoolQueryFilter>,
    NewFilter<DoubleQueryFilter>,
    NewFilter<FloatQueryFilter>,
    NewFilter<Int64QueryFilter>,
    NewFilter<Int32QueryFilter>,
    NewFilter<Int16QueryFilter>,
    NewFilter<Int8QueryFilter>,
    NewFilter<PointQueryFilter>,
    NewFilter<RectQueryFilter>,
    NewFilter<StringQueryFilter>,
    NewFilter<MessageQueryFilter>,
    NewFilter<RawDataQueryFilter>,
    NewFilter<MaximumThresholdQueryFilter>,
    NewFilter<MinimumThresholdQueryFilter>,
    NewFilter<XorQueryFilter>,
    NewFilter<ChildCountQueryFilter>,
};

// The rebuilds under way on this thread, each one a level of the tree being read.
thread_local uint32_t tRebuildDepth = 0;

// Ties the depth count to a scope, so that every return path gives its level back. A copy would
// subtract a level that was never added.
class RebuildLevel
{
public:
    RebuildLevel() { ++tRebuildDepth; }
    ~RebuildLevel() { --tRebuildDepth; }
    RebuildLevel(const RebuildLevel&) = delete;
    RebuildLevel& operator=(const RebuildLevel&) = delete;
};

} // namespace

status_t QueryFilter::SaveToArchive(Message& archive) const
{
    archive.what = TypeCode();
    return kSuccess;
}

status_t QueryFilter::SetFromArchive(const Message& archive)
{
    return AcceptsTypeCode(archive.what) ? kSuccess : kTypeMismatch;
}

status_t ValueQueryFilter::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(QueryFilter::SaveToArchive(archive));
    // The outcome is held back so that the field name is written even if the index could not be.
    // An index of 0 is omitted, and reading restores it.
    const status_t indexStatus = index != 0 ? archive.AddInt32(kIndexField, static_cast<int32_t>(index)) : kSuccess;
    OSTRUM_RETURN_ON_ERROR(archive.AddString(kFieldNameField, fieldName));
    return indexStatus;
}

status_t ValueQueryFilter::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(QueryFilter::SetFromArchive(archive));
    int32_t archivedIndex = 0;
    // The casts are inverse: index 4294967295 travels as -1 and comes back unchanged.
    index = archive.FindInt32(kIndexField, 0, archivedIndex).IsSuccess() ? static_cast<uint32_t>(archivedIndex) : 0;
    return archive.FindString(kFieldNameField, 0, fieldName);
}

QueryFilterRef OstrumQueryFilterFactory::CreateQueryFilter(uint32_t typeCode) const
{
    // Table order must follow the type codes. "qflA" lies 17 above "qfl0" and picks the last of 18
    // slots; a code below "qfl0" wraps to a huge number and fails the same bound check.
    const uint32_t slot = typeCode - kWhatCodeFilterTypeCode;
    if (slot >= kFilterMakers.size())
        return {};
    QueryFilter* filter = kFilterMakers[slot]();
    if (!filter)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return {};
    }
    return QueryFilterRef(filter);
}

const ConstRef<QueryFilterFactory>& GetQueryFilterFactory()
{
    static Immortal<OstrumQueryFilterFactory> factory;
    // The false argument makes the reference uncounted, which suits an object that is never
    // destroyed.
    static Immortal<ConstRef<QueryFilterFactory>> reference(&*factory, false);
    return *reference;
}

status_t RebuildQueryFilter(const Message& archive, ConstQueryFilterRef& filter)
{
    // Cleared first and set only after a complete read, so any failure leaves the caller with
    // null.
    filter.Reset();
    // Tested before this level is added: the root sees 0, the 64th level sees 63 and passes, and
    // the 65th is refused.
    if (tRebuildDepth >= kMaxQueryFilterDepth)
        return kCreateQueryFilterFailed;
    const RebuildLevel level;
    QueryFilterRef rebuilt = GetQueryFilterFactory()->CreateQueryFilter(archive.what);
    if (!rebuilt)
        return kCreateQueryFilterFailed;
    OSTRUM_RETURN_ON_ERROR(rebuilt->SetFromArchive(archive));
    filter = ConstQueryFilterRef(std::move(rebuilt));
    return kSuccess;
}

ConstQueryFilterRef RebuildQueryFilter(const Message& archive)
{
    ConstQueryFilterRef filter;
    (void)RebuildQueryFilter(archive, filter);
    return filter;
}

} // namespace ostrum
