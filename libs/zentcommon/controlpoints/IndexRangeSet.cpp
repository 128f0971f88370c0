#include "zentcommon/controlpoints/IndexRangeSet.h"

#include "ostrum/message/TypeCodes.h"
#include "ostrum/text/FormatText.h"
#include "zentcommon/controlpoints/AddressProtocolTranslator.h"

#include <array>

namespace zentcommon
{

namespace
{

constexpr int16_t kUnknownToken = static_cast<int16_t>(0x8003);

} // namespace

String IndexRange::ToString(bool oneBased) const
{
    String text = IndexRangeSet::IndexToString(minimum, oneBased);
    if (maximum == minimum)
        return text;
    if (minimum >= 0 || maximum >= 0)
    {
        text += "-";
        text += IndexRangeSet::IndexToString(maximum, oneBased);
        return text;
    }
    for (int32_t token = minimum + 1; token <= maximum; ++token)
    {
        text += ",";
        text += IndexRangeSet::IndexToString(static_cast<int16_t>(token), oneBased);
    }
    return text;
}

uint32_t IndexRangeSet::HashCode() const
{
    uint32_t hash = 0;
    for (uint32_t i = 0; i < ranges.GetNumItems(); ++i)
        hash += (i + 1) * ranges[i].Packed();
    return hash == 0xFFFFFFFF ? 0 : hash;
}

uint32_t IndexRangeSet::SumOfPackedRanges() const
{
    uint32_t sum = 0;
    for (const IndexRange& range : ranges)
        sum += range.Packed();
    return sum;
}

status_t IndexRangeSet::SaveToArchive(Message& archive, const String& fieldName) const
{
    if (ranges.IsEmpty())
        return archive.AddBool(fieldName, true);
    for (const IndexRange& range : ranges)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt32(fieldName, static_cast<int32_t>(range.Packed())));
    return kSuccess;
}

status_t IndexRangeSet::SetFromArchive(const Message& archive, const String& fieldName)
{
    ranges.Clear();
    if (!archive.HasName(fieldName, kInt32TypeCode))
        return kSuccess;
    int32_t word = 0;
    for (uint32_t i = 0; archive.FindInt32(fieldName, i, word).IsSuccess(); ++i)
    {
        if (!ranges.Append(IndexRange::FromPacked(static_cast<uint32_t>(word))))
            return kOutOfMemory;
    }
    return kSuccess;
}

String IndexRangeSet::IndexToString(int16_t index, bool oneBased)
{
    const IAddressProtocolTranslator& translator = GetDefaultAddressProtocolTranslator();
    String keyword;
    if (translator.GetKeywordForToken(index, keyword).IsSuccess())
        return keyword;
    if (index < 0)
        return translator.GetKeywordForToken(kUnknownToken, keyword).IsSuccess() ? keyword : String("???");
    if (oneBased && index == kOneBasedZeroIndex)
        return String("0");
    std::array<char, 16> number{};
    FormatText(number, "%i", int32_t{index} + (oneBased ? 1 : 0));
    return String(number.data());
}

String IndexRangeSet::ToString(bool emptyAsStar, bool oneBased) const
{
    if (ranges.GetNumItems() == 1 && ranges[0] == IndexRange{kNoIndex, kNoIndex})
        return String("None");
    if (ranges.IsEmpty())
        return String(emptyAsStar ? "*" : "");

    String text;
    for (uint32_t i = 0; i < ranges.GetNumItems(); ++i)
    {
        if (i > 0)
            text += ",";
        const IndexRange& range = ranges[i];
        const IndexRange* next = ranges.GetItemPointer(i + 1);
        const bool joinsNext = oneBased && range == IndexRange{kOneBasedZeroIndex, kOneBasedZeroIndex} && next &&
                               next->minimum == 0 && next->maximum != 0;
        if (!joinsNext)
        {
            text += range.ToString(oneBased);
            continue;
        }
        String joined = next->ToString(oneBased);
        text += "0";
        text += joined.View().substr(1).data();
        ++i;
    }
    return text;
}

} // namespace zentcommon
