#pragma once

#include "ostrum/base/FourCC.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/matching/DataNode.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"

#include <cstdint>

/// Query filters: counted predicates over a Message, combined into trees, that travel as archives (ordinary Messages
/// whose what code is the filter's type code). The processor evaluates the same archives, so their fields and the
/// meaning of every operator are part of the protocol.
///
/// A filter is configured (its fields set in code, or SetFromArchive) and then only matched; a configured filter may be
/// matched from several threads at once (the string filter's pattern operators aside, see ValueQueryFilters.h).
/// Configuration must not overlap any other use. Filters are held by ConstRef; a null reference means no filter.
///
/// Archives come from peers: rebuilding never trusts one. Every malformed archive gives a status, and trees nested
/// deeper than kMaxQueryFilterDepth levels are refused.
namespace ostrum
{

inline constexpr uint32_t kWhatCodeFilterTypeCode = FourCC("qfl0");
inline constexpr uint32_t kValueExistsFilterTypeCode = FourCC("qfl1");
inline constexpr uint32_t kBoolFilterTypeCode = FourCC("qfl2");
inline constexpr uint32_t kDoubleFilterTypeCode = FourCC("qfl3");
inline constexpr uint32_t kFloatFilterTypeCode = FourCC("qfl4");
inline constexpr uint32_t kInt64FilterTypeCode = FourCC("qfl5");
inline constexpr uint32_t kInt32FilterTypeCode = FourCC("qfl6");
inline constexpr uint32_t kInt16FilterTypeCode = FourCC("qfl7");
inline constexpr uint32_t kInt8FilterTypeCode = FourCC("qfl8");
inline constexpr uint32_t kPointFilterTypeCode = FourCC("qfl9");
inline constexpr uint32_t kRectFilterTypeCode = FourCC("qfl:");
inline constexpr uint32_t kStringFilterTypeCode = FourCC("qfl;");
inline constexpr uint32_t kMessageFilterTypeCode = FourCC("qfl<");
inline constexpr uint32_t kRawDataFilterTypeCode = FourCC("qfl=");
inline constexpr uint32_t kMaximumThresholdFilterTypeCode = FourCC("qfl>");
inline constexpr uint32_t kMinimumThresholdFilterTypeCode = FourCC("qfl?");
inline constexpr uint32_t kXorFilterTypeCode = FourCC("qfl@");
inline constexpr uint32_t kChildCountFilterTypeCode = FourCC("qflA");

/// Levels of a rebuilt tree, its root included.
inline constexpr uint32_t kMaxQueryFilterDepth = 64;

/// The status of a child archive that could not be rebuilt.
inline constexpr status_t kCreateQueryFilterFailed{"CreateQueryFilter() failed"};

class QueryFilter : public RefCountable
{
public:
    /// Sets the archive's what code to TypeCode and adds this filter's fields; the archive should be new.
    [[nodiscard]] virtual status_t SaveToArchive(Message& archive) const;

    /// Reads the fields that the archive holds. "Type Mismatch" for an archive of another class.
    [[nodiscard]] virtual status_t SetFromArchive(const Message& archive);

    virtual uint32_t TypeCode() const = 0;

    virtual bool AcceptsTypeCode(uint32_t typeCode) const { return typeCode == TypeCode(); }

    /// Whether the message passes. `message` must not be null. `node` is passed on to child filters; only the
    /// child-count filter reads it.
    bool Matches(const ConstRef<Message>& message, const DataNode* node = nullptr) const
    {
        return MatchesMessage(message, node);
    }

protected:
    QueryFilter() = default;
    QueryFilter(const QueryFilter&) = default;
    QueryFilter& operator=(const QueryFilter&) = default;

    virtual bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const = 0;
};

using QueryFilterRef = Ref<QueryFilter>;
using ConstQueryFilterRef = ConstRef<QueryFilter>;

/// The base of the filters that look at one item of a named field.
class ValueQueryFilter : public QueryFilter
{
public:
    /// "idx" when the index is not 0, then "fn".
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;

    /// Index from "idx" (0 when absent), field name from "fn" (required).
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;

    String fieldName;

    /// Which item of the field the filter looks at.
    uint32_t index = 0;

protected:
    ValueQueryFilter() = default;
};

/// Makes the filter of a type code.
class QueryFilterFactory : public RefCountable
{
public:
    /// A new filter with its default fields, under its only counted reference; null for a code that no filter has, or
    /// when memory runs out.
    virtual QueryFilterRef CreateQueryFilter(uint32_t typeCode) const = 0;

protected:
    QueryFilterFactory() = default;
};

/// The factory of the filters of this library: "qfl0" to "qflA".
class OstrumQueryFilterFactory final : public QueryFilterFactory
{
public:
    QueryFilterRef CreateQueryFilter(uint32_t typeCode) const override;
};

/// The process-wide factory, by an uncounted reference; it lives as long as the process.
const ConstRef<QueryFilterFactory>& GetQueryFilterFactory();

/// Rebuilds a filter tree from its archive with the process-wide factory; null when the archive's what code names no
/// filter, memory runs out, the tree is nested too deeply or the archive does not read.
ConstQueryFilterRef RebuildQueryFilter(const Message& archive);

/// As RebuildQueryFilter, with the status that made it fail.
[[nodiscard]] status_t RebuildQueryFilter(const Message& archive, ConstQueryFilterRef& filter);

} // namespace ostrum
