#pragma once

#include "ostrum/containers/Queue.h"
#include "ostrum/matching/QueryFilter.h"

#include <cstdint>

/// Filters that combine child filters. Children are asked in queue order with the same message and node; a null
/// entry counts as an entry but never matches. Archives hold one "kid" Message per non-null child, in order.
namespace ostrum
{

class MultiQueryFilter : public QueryFilter
{
public:
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;

    /// Replaces the children by those of the archive. Children rebuilt before a failure stay.
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;

    Queue<ConstQueryFilterRef> children;

protected:
    MultiQueryFilter() = default;

    /// Whether more than min(threshold, entries - 1) children match; true without entries. Stops asking as soon as the
    /// answer is known.
    bool MoreThanThresholdMatch(uint32_t threshold, const ConstRef<Message>& message, const DataNode* node) const;
};

/// Accepts a message when more than `threshold` children accept it, or, from threshold = entries - 1 up, when every
/// entry does; accepts everything without children. Archive "qfl?": the children, "min" unless 0xFFFFFFFF.
class MinimumThresholdQueryFilter : public MultiQueryFilter
{
public:
    static constexpr uint32_t kEveryChild = UINT32_MAX;

    explicit MinimumThresholdQueryFilter(uint32_t minimum = 0) : threshold(minimum) {}

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;

    /// The threshold becomes "min", or kEveryChild when the archive has none.
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;

    uint32_t TypeCode() const override { return kMinimumThresholdFilterTypeCode; }

    uint32_t threshold;

private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
};

/// Accepts a message that any child accepts; everything without children. Its archive is a minimum-threshold archive
/// with "min" 0, and is rebuilt as one.
class OrQueryFilter : public MinimumThresholdQueryFilter
{
public:
    OrQueryFilter() : MinimumThresholdQueryFilter(0) {}
};

/// Accepts a message when at most `threshold` children accept it, or, from threshold = entries - 1 up, unless every
/// entry does; nothing without children. Archive "qfl>": the children, "max" unless 0.
class MaximumThresholdQueryFilter : public MultiQueryFilter
{
public:
    explicit MaximumThresholdQueryFilter(uint32_t maximum = 0) : threshold(maximum) {}

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kMaximumThresholdFilterTypeCode; }

    uint32_t threshold;

private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
};

/// Accepts a message that an odd number of children accept; nothing without children. Archive "qfl@": the children.
class XorQueryFilter : public MultiQueryFilter
{
public:
    uint32_t TypeCode() const override { return kXorFilterTypeCode; }

private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
};

} // namespace ostrum
