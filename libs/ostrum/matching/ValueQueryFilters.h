#pragma once

#include "ostrum/matching/QueryFilter.h"
#include "ostrum/matching/StringMatcher.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/TypeCodes.h"

#include <cstdint>

/// The filters of one field or of the what code. Numeric items are compared by NumericQueryFilter.h.
namespace ostrum
{

/// Accepts a message whose what code lies in [minimum, maximum]. Archive "qfl0": "max" when it differs from the
/// minimum, "min" when not 0.
class WhatCodeQueryFilter : public QueryFilter
{
public:
    WhatCodeQueryFilter() = default;
    WhatCodeQueryFilter(uint32_t minimum, uint32_t maximum) : minimumWhatCode(minimum), maximumWhatCode(maximum) {}

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kWhatCodeFilterTypeCode; }

    uint32_t minimumWhatCode = 0;
    uint32_t maximumWhatCode = 0;

private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
};

/// Accepts a message with a field of that name holding a first item of the type ("ANYT": any type). The index is kept
/// and archived, but the test is on the first item. Archive "qfl1": the value part, "type" unless "ANYT".
class ValueExistsQueryFilter : public ValueQueryFilter
{
public:
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kValueExistsFilterTypeCode; }

    uint32_t valueTypeCode = kAnyTypeCode;

private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
};

/// Compares a string item S with the value V. Comparisons are of unsigned bytes; "ignoring case" folds A to Z only.
enum class StringOperator : uint8_t
{
    kEqual,             ///< same length and bytes
    kLess,              ///< S sorts before V
    kGreater,           ///< S sorts after V
    kLessOrEqual,       ///<
    kGreaterOrEqual,    ///<
    kNotEqual,          ///<
    kStartsWith,        ///< S begins with V
    kEndsWith,          ///< S ends with V
    kContains,          ///< S is not empty and holds V
    kIsStartOf,         ///< V begins with S
    kIsEndOf,           ///< V ends with S
    kIsContainedIn,     ///< V is not empty and holds S
    kEqualIgnoreCase,   ///<
    kLessIgnoreCase,    ///<
    kGreaterIgnoreCase, ///<
    kLessOrEqualIgnoreCase,
    kGreaterOrEqualIgnoreCase,
    kNotEqualIgnoreCase,
    kStartsWithIgnoreCase,
    kEndsWithIgnoreCase,
    kContainsIgnoreCase,  ///< S is not empty and holds V, ignoring case
    kIsStartOfCaseCounts, ///< as kIsStartOf: the peer compares these three with case counting
    kIsEndOfCaseCounts,
    kIsContainedInCaseCounts,
    kMatchesSimplePattern,     ///< S matches V as a simple pattern (StringMatcher.h)
    kMatchesRegularExpression, ///< S matches V as a regular expression
    kNumOperators,             ///< this and above never match
};

/// Accepts a message whose string item, or the default when the item is absent and assumeDefault is set, stands in
/// the operator's relation to the value. Archive "qfl;": the value part, "val" (the value, then the default when
/// assumed), "op".
///
/// The pattern operators build their matcher on first use and keep it until the next SetFromArchive, so the first
/// matches of such a filter must not run concurrently.
class StringQueryFilter : public ValueQueryFilter
{
public:
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kStringFilterTypeCode; }

    String value;
    uint8_t op = 0;
    bool assumeDefault = false;
    String defaultValue;

private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
    bool MatchesPattern(const char* text, bool isSimple) const;

    mutable StringMatcherRef mMatcher;
};

/// Accepts a message whose nested Message item passes the child filter; without a child, any message that has the
/// item. Archive "qfl<": the value part, "kid" when there is a child.
class MessageQueryFilter : public ValueQueryFilter
{
public:
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kMessageFilterTypeCode; }

    ConstQueryFilterRef childFilter;

private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
};

/// Compares the bytes D of a field's first item (raw bytes, a string with its NUL, a value's own bytes) with the
/// value's bytes V. Like the value-exists filter it ignores the index.
enum class RawDataOperator : uint8_t
{
    kEqual,
    kLess,           ///< D sorts before V, a prefix first
    kGreater,        ///<
    kLessOrEqual,    ///<
    kGreaterOrEqual, ///<
    kNotEqual,       ///<
    kStartsWith,     ///< D begins with V
    kEndsWith,       ///< D ends with V
    kContains,       ///< V occurs in D
    kIsStartOf,      ///< V begins with D
    kIsEndOf,        ///< V ends with D
    kIsContainedIn,  ///< D occurs in V
    kNumOperators,   ///< this and above never match
};

/// Archive "qfl=": the value part, "op", "type" unless "ANYT", "val" when the value has bytes, "def" when the default
/// has storage. An item without storage reads as no item, so an empty default does not cross the wire.
class RawDataQueryFilter : public ValueQueryFilter
{
public:
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return kRawDataFilterTypeCode; }

    /// Without a value, or with one that has no storage, nothing matches.
    ConstByteBufferRef value;
    uint8_t op = 0;
    uint32_t valueTypeCode = kAnyTypeCode;

    /// Stands in for an absent item when set.
    ConstByteBufferRef defaultValue;

private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
};

} // namespace ostrum
