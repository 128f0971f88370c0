/*
 * Implements the filters that test a message's what code or one of its fields, together with their
 * archive form. Each SaveToArchive and SetFromArchive runs the base class first or early and then
 * handles its own fields, leaving out values that reading restores from absence. MatchesMessage
 * fetches the item, or a default where the filter has one, and leaves the decision to the byte
 * comparisons above, to a pooled StringMatcher or to a child filter. Operators are kept as plain
 * bytes, so an archived number beyond the known ones loads without error and then matches nothing.
 */
#include "ostrum/matching/ValueQueryFilters.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/base/FindBytes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ostrum
{

namespace
{

// These names are the archive format: SaveToArchive and SetFromArchive must use the same ones, and
// a changed name makes existing archives read as if the field were absent.
constexpr const char* kMinimumField = "min";
constexpr const char* kMaximumField = "max";
constexpr const char* kTypeField = "type";
constexpr const char* kValueField = "val";
constexpr const char* kOperatorField = "op";
constexpr const char* kChildField = "kid";
constexpr const char* kDefaultField = "def";

// Counterpart of AddTypeCode: an absent field stands for kAnyTypeCode. The casts between signed
// and unsigned keep all 32 bits, so a code with the top bit set survives the trip.
uint32_t FindTypeCode(const Message& archive)
{
    int32_t typeCode = 0;
    return archive.FindInt32(kTypeField, 0, typeCode).IsSuccess() ? static_cast<uint32_t>(typeCode) : kAnyTypeCode;
}

status_t AddTypeCode(Message& archive, uint32_t typeCode)
{
    return typeCode != kAnyTypeCode ? archive.AddInt32(kTypeField, static_cast<int32_t>(typeCode)) : kSuccess;
}

// -1, 0 or 1 as `a` sorts before, with or after `b`, byte by byte as unsigned values, a prefix first.
int CompareBytes(std::string_view a, std::string_view b, bool ignoreCase)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
    {
        // Without the cast to unsigned, bytes from 0x80 up would sort before ASCII wherever char
        // is signed. Folding changes the order too: "B" (0x42) sorts before "a" (0x61), but after
        // it once case is ignored.
        const auto x = static_cast<uint8_t>(ignoreCase ? ToAsciiLower(a[i]) : a[i]);
        const auto y = static_cast<uint8_t>(ignoreCase ? ToAsciiLower(b[i]) : b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // All common bytes are equal, so the length decides: "ab" against "abc" gives -1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool EqualBytes(std::string_view a, std::string_view b, bool ignoreCase)
{
    // Unequal lengths settle the answer before any byte is read.
    return a.size() == b.size() && CompareBytes(a, b, ignoreCase) == 0;
}

bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase)
{
    return prefix.size() <= text.size() && EqualBytes(text.substr(0, prefix.size()), prefix, ignoreCase);
}

bool EndsWith(std::string_view text, std::string_view suffix, bool ignoreCase)
{
    // The length test comes first because the subtraction would wrap around for a suffix longer
    // than the text.
    return suffix.size() <= text.size() && EqualBytes(text.substr(text.size() - suffix.size()), suffix, ignoreCase);
}

// Tries each start position in turn, at a cost that can grow with the product of both lengths. An
// empty part is found at position 0, even in an empty text; callers that want another answer for
// empty strings test for that themselves.
bool Contains(std::string_view text, std::string_view part, bool ignoreCase)
{
    if (part.size() > text.size())
        return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
    {
        if (EqualBytes(text.substr(i, part.size()), part, ignoreCase))
            return true;
    }
    return false;
}

bool CompareStrings(StringOperator op, std::string_view s, std::string_view v)
{
    using enum StringOperator;
    switch (op)
    {
        case kEqual: return EqualBytes(s, v, false);
        case kLess: return CompareBytes(s, v, false) < 0;
        case kGreater: return CompareBytes(s, v, false) > 0;
        case kLessOrEqual: return CompareBytes(s, v, false) <= 0;
        case kGreaterOrEqual: return CompareBytes(s, v, false) >= 0;
        case kNotEqual: return !EqualBytes(s, v, false);
        case kStartsWith: return StartsWith(s, v, false);
        case kEndsWith: return EndsWith(s, v, false);
        // The empty string holds nothing here, not even another empty string, although kStartsWith
        // and kEndsWith accept two empty strings.
        case kContains: return !s.empty() && Contains(s, v, false);
        // From here to kIsContainedInCaseCounts the arguments trade places: the value is searched
        // for the item.
        case kIsStartOf:
        case kIsStartOfCaseCounts: return StartsWith(v, s, false);
        case kIsEndOf:
        case kIsEndOfCaseCounts: return EndsWith(v, s, false);
        case kIsContainedIn:
        case kIsContainedInCaseCounts: return !v.empty() && Contains(v, s, false);
        case kEqualIgnoreCase: return EqualBytes(s, v, true);
        case kLessIgnoreCase: return CompareBytes(s, v, true) < 0;
        case kGreaterIgnoreCase: return CompareBytes(s, v, true) > 0;
        case kLessOrEqualIgnoreCase: return CompareBytes(s, v, true) <= 0;
        case kGreaterOrEqualIgnoreCase: return CompareBytes(s, v, true) >= 0;
        case kNotEqualIgnoreCase: return !EqualBytes(s, v, true);
        case kStartsWithIgnoreCase: return StartsWith(s, v, true);
        case kEndsWithIgnoreCase: return EndsWith(s, v, true);
        case kContainsIgnoreCase: return !s.empty() && Contains(s, v, true);
        // Reached by operator bytes outside the enumeration, and by the two pattern operators,
        // which StringQueryFilter::MatchesMessage handles before calling.
        default: return false;
    }
}

// Memory comparison that accepts the null address of an empty buffer.
int CompareMemory(const uint8_t* a, const uint8_t* b, uint32_t numBytes)
{
    // memcmp requires valid addresses even for a length of 0, so the empty case must not reach it.
    return numBytes == 0 ? 0 : std::memcmp(a, b, numBytes);
}

bool Occurs(const uint8_t* haystack, uint32_t haystackLength, const uint8_t* needle, uint32_t needleLength)
{
    // An empty needle occurs in everything, an empty haystack included, unlike the string
    // operators, which refuse an empty haystack.
    return needleLength == 0 || FindBytes(haystack, haystackLength, needle, needleLength) != nullptr;
}

bool CompareRawData(RawDataOperator op, const uint8_t* d, uint32_t n, const uint8_t* v, uint32_t vn)
{
    using enum RawDataOperator;
    // Only the common prefix is compared here; the ordering operators let the length break a tie.
    // For D = {1, 2} and V = {1, 2, 3} the order is 0 and 2 < 3, so kLess holds and kEqual does
    // not.
    const int order = CompareMemory(d, v, std::min(n, vn));
    switch (op)
    {
        case kEqual: return n == vn && order == 0;
        case kLess: return order < 0 || (order == 0 && n < vn);
        case kGreater: return order > 0 || (order == 0 && n > vn);
        case kLessOrEqual: return order < 0 || (order == 0 && n <= vn);
        case kGreaterOrEqual: return order > 0 || (order == 0 && n >= vn);
        case kNotEqual: return n != vn || order != 0;
        case kStartsWith: return vn <= n && CompareMemory(d, v, vn) == 0;
        // The length test guards n - vn against wrapping: with n = 5 and vn = 2 the comparison
        // starts at offset 3.
        case kEndsWith: return vn <= n && CompareMemory(d + (n - vn), v, vn) == 0;
        case kContains: return Occurs(d, n, v, vn);
        case kIsStartOf: return n <= vn && CompareMemory(v, d, n) == 0;
        case kIsEndOf: return n <= vn && CompareMemory(v + (vn - n), d, n) == 0;
        case kIsContainedIn: return Occurs(v, vn, d, n);
        default: return false;
    }
}

status_t AddRawBytes(Message& archive, const char* name, const ByteBuffer& bytes)
{
    if (bytes.GetNumBytes() > 0)
        return archive.AddData(name, kRawDataTypeCode, bytes.GetBuffer(), bytes.GetNumBytes());
    // An empty item cannot be added as data; it goes in as an empty buffer of its own.
    ByteBufferRef empty = ObtainByteBuffer(0);
    if (!empty)
        return kOutOfMemory;
    return archive.AddFlattenableAux(name, empty, kRawDataTypeCode, false);
}

// An item without storage, as every empty item read off the wire is, counts as no item.
status_t FindRawBytes(const Message& archive, const char* name, ConstByteBufferRef& copy)
{
    // Cleared first, so a filter that is loaded again does not keep bytes from its previous
    // archive when the field is absent.
    copy.Reset();
    const void* bytes = nullptr;
    uint32_t numBytes = 0;
    // An absent item is a valid archive and leaves `copy` empty; only a failed allocation is
    // reported as an error.
    if (archive.FindFieldData(name, kRawDataTypeCode, 0, bytes, numBytes).IsError())
        return kSuccess;
    ByteBufferRef buffer = ObtainByteBuffer(numBytes, static_cast<const uint8_t*>(bytes));
    if (!buffer)
        return kOutOfMemory;
    copy = ConstByteBufferRef(std::move(buffer));
    return kSuccess;
}

} // namespace

// --- WhatCodeQueryFilter ---------------------------------------------------------------------------------------------

status_t WhatCodeQueryFilter::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(QueryFilter::SaveToArchive(archive));
    // Leaves out what SetFromArchive can restore: [7, 7] writes only "min" = 7, [0, 5] only "max"
    // = 5, and [0, 0] neither. The maximum is added first, but its status is returned only after
    // the minimum has been handled.
    const status_t maximumStatus = maximumWhatCode != minimumWhatCode
                                       ? archive.AddInt32(kMaximumField, static_cast<int32_t>(maximumWhatCode))
                                       : kSuccess;
    OSTRUM_RETURN_ON_ERROR(minimumWhatCode != 0 ? archive.AddInt32(kMinimumField, static_cast<int32_t>(minimumWhatCode))
                                                : kSuccess);
    return maximumStatus;
}

status_t WhatCodeQueryFilter::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(QueryFilter::SetFromArchive(archive));
    int32_t code = 0;
    minimumWhatCode = archive.FindInt32(kMinimumField, 0, code).IsSuccess() ? static_cast<uint32_t>(code) : 0;
    // Falls back on the minimum, which must therefore have been read already.
    maximumWhatCode =
        archive.FindInt32(kMaximumField, 0, code).IsSuccess() ? static_cast<uint32_t>(code) : minimumWhatCode;
    return kSuccess;
}

bool WhatCodeQueryFilter::MatchesMessage(const ConstRef<Message>& message, const DataNode*) const
{
    // Both ends are included; a minimum above the maximum accepts no message.
    return minimumWhatCode <= message->what && message->what <= maximumWhatCode;
}

// --- ValueExistsQueryFilter ------------------------------------------------------------------------------------------

status_t ValueExistsQueryFilter::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SaveToArchive(archive));
    return AddTypeCode(archive, valueTypeCode);
}

status_t ValueExistsQueryFilter::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SetFromArchive(archive));
    // An archive without a type resets this to kAnyTypeCode, whatever the filter held before.
    valueTypeCode = FindTypeCode(archive);
    return kSuccess;
}

bool ValueExistsQueryFilter::MatchesMessage(const ConstRef<Message>& message, const DataNode*) const
{
    uint32_t typeCode = 0;
    // The lookup has to succeed before typeCode means anything, so it stands first in the
    // condition.
    return message->GetMessageFieldAndTypeCode(fieldName, 0, typeCode) &&
           (valueTypeCode == kAnyTypeCode || typeCode == valueTypeCode);
}

// --- StringQueryFilter -----------------------------------------------------------------------------------------------

status_t StringQueryFilter::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SaveToArchive(archive));
    // Both strings share one field name and are told apart by position, the value at 0 and the
    // default at 1, so the value must be added first.
    OSTRUM_RETURN_ON_ERROR(archive.AddString(kValueField, value));
    if (assumeDefault)
        OSTRUM_RETURN_ON_ERROR(archive.AddString(kValueField, defaultValue));
    return archive.AddInt8(kOperatorField, static_cast<int8_t>(op));
}

status_t StringQueryFilter::SetFromArchive(const Message& archive)
{
    // The matcher was built from the old value; dropping it makes the next pattern match build one
    // from the new value.
    mMatcher.Reset();
    defaultValue.Clear();
    const String* archivedDefault = nullptr;
    // The presence of a second string is itself the flag, so an empty default still counts as
    // assumed.
    assumeDefault = archive.FindString(kValueField, 1, archivedDefault).IsSuccess();
    if (assumeDefault)
    {
        defaultValue = *archivedDefault;
        if (CopyFailed(defaultValue, *archivedDefault))
            return kOutOfMemory;
    }
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SetFromArchive(archive));
    // The value and the operator are required, unlike the default. An error return leaves the
    // filter partly updated, since the default has been replaced by then.
    OSTRUM_RETURN_ON_ERROR(archive.FindString(kValueField, 0, value));
    int8_t archivedOperator = 0;
    OSTRUM_RETURN_ON_ERROR(archive.FindInt8(kOperatorField, 0, archivedOperator));
    // Undoes the cast made when saving: an operator byte of 200 is archived as -56 and becomes 200
    // again.
    op = static_cast<uint8_t>(archivedOperator);
    return kSuccess;
}

bool StringQueryFilter::MatchesMessage(const ConstRef<Message>& message, const DataNode*) const
{
    // Points at the message's own string or at defaultValue, so no text is copied for a match.
    const String* item = nullptr;
    if (message->FindString(fieldName, index, item).IsError())
    {
        if (!assumeDefault)
            return false;
        item = &defaultValue;
    }
    // The pattern operators need the cached matcher and are taken out here; the others compare the
    // two strings directly. The views are made from character pointers and so end at the first
    // NUL.
    const auto stringOperator = static_cast<StringOperator>(op);
    if (stringOperator == StringOperator::kMatchesSimplePattern)
        return MatchesPattern(item->GetCharacters(), true);
    if (stringOperator == StringOperator::kMatchesRegularExpression)
        return MatchesPattern(item->GetCharacters(), false);
    return CompareStrings(stringOperator, item->GetCharacters(), value.GetCharacters());
}

bool StringQueryFilter::MatchesPattern(const char* text, bool isSimple) const
{
    // Built once, on the first call, and reused afterwards. `isSimple` therefore counts only on
    // the call that builds the matcher.
    if (!mMatcher)
    {
        StringMatcherRef matcher = GetStringMatcherObjectPool().ObtainRef();
        // Nothing is cached when the pool has no matcher to give, so the next match tries again.
        if (!matcher)
            return false;
        // A pattern that does not compile is kept in its failed form, which answers as it was negated.
        (void)matcher->SetPattern(value, isSimple);
        mMatcher = std::move(matcher);
    }
    return mMatcher->Match(text);
}

// --- MessageQueryFilter ----------------------------------------------------------------------------------------------

status_t MessageQueryFilter::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SaveToArchive(archive));
    // A missing child is expressed by writing no field, which SetFromArchive reads back as no
    // child.
    if (!childFilter)
        return kSuccess;
    MessageRef childArchive = ObtainMessage(0);
    if (childArchive && childFilter->SaveToArchive(*childArchive).IsError())
        childArchive.Reset();
    return archive.AddMessage(kChildField, childArchive);
}

status_t MessageQueryFilter::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SetFromArchive(archive));
    // Dropped before the field is looked for, so an archive without a child does not leave the
    // previous one in place.
    childFilter.Reset();
    // Tells an absent child, which is allowed, from one that is present but cannot be read or
    // rebuilt, which is an error.
    if (!archive.HasName(kChildField, kMessageTypeCode))
        return kSuccess;
    MessageRef childArchive;
    // Both failures are reported as the same status; the child's own error code is not passed on.
    if (archive.FindMessage(kChildField, 0, childArchive).IsError() ||
        RebuildQueryFilter(*childArchive, childFilter).IsError())
        return kCreateQueryFilterFailed;
    return kSuccess;
}

bool MessageQueryFilter::MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const
{
    MessageRef nested;
    if (message->FindMessage(fieldName, index, nested).IsError())
        return false;
    // The nested message becomes the subject of the child filter, while the node is handed on
    // unchanged. Children can nest in this way to follow messages within messages.
    return !childFilter || childFilter->Matches(nested, node);
}

// --- RawDataQueryFilter ----------------------------------------------------------------------------------------------

status_t RawDataQueryFilter::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SaveToArchive(archive));
    OSTRUM_RETURN_ON_ERROR(archive.AddInt8(kOperatorField, static_cast<int8_t>(op)));
    OSTRUM_RETURN_ON_ERROR(AddTypeCode(archive, valueTypeCode));
    if (value && value->GetBuffer() && value->GetNumBytes() > 0)
        OSTRUM_RETURN_ON_ERROR(AddRawBytes(archive, kValueField, *value));
    // A default without storage would be read back as no default, here and by the processor, so it is not written.
    if (defaultValue && defaultValue->GetBuffer())
        OSTRUM_RETURN_ON_ERROR(AddRawBytes(archive, kDefaultField, *defaultValue));
    return kSuccess;
}

status_t RawDataQueryFilter::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SetFromArchive(archive));
    int8_t archivedOperator = 0;
    // The operator is the one field of its own that this filter insists on; type, value and
    // default may each be absent.
    OSTRUM_RETURN_ON_ERROR(archive.FindInt8(kOperatorField, 0, archivedOperator));
    op = static_cast<uint8_t>(archivedOperator);
    valueTypeCode = FindTypeCode(archive);
    OSTRUM_RETURN_ON_ERROR(FindRawBytes(archive, kValueField, value));
    return FindRawBytes(archive, kDefaultField, defaultValue);
}

bool RawDataQueryFilter::MatchesMessage(const ConstRef<Message>& message, const DataNode*) const
{
    // Checked before the item is looked up, so even an operator such as kNotEqual is false without
    // a value to compare with.
    if (!value || !value->GetBuffer())
        return false;
    const void* item = nullptr;
    uint32_t numBytes = 0;
    // The default steps in whenever this lookup fails. The lookup names the type as well as the
    // field, and takes item 0 whatever the filter's index is.
    if (message->FindFieldData(fieldName, valueTypeCode, 0, item, numBytes).IsError())
    {
        if (!defaultValue)
            return false;
        // The default may have no storage; CompareMemory lets a null address through as long as
        // the length is 0.
        item = defaultValue->GetBuffer();
        numBytes = defaultValue->GetNumBytes();
    }
    return CompareRawData(static_cast<RawDataOperator>(op), static_cast<const uint8_t*>(item), numBytes,
                          value->GetBuffer(), value->GetNumBytes());
}

} // namespace ostrum
