/*
 * Carries the address information record between memory, Message archives and text, and manages
 * the default value it may own. Records built from shared default data only point at them, while
 * SetFromArchive gives the record a copy of its own, so freeing always depends on the ownership
 * flag. The range is not a field: GetRange derives it from the value category, and both
 * SaveToArchive and ToString ask for it afresh.
 */
#include "zentcommon/catalogue/ControlPointAddressInfo.h"

#include "ostrum/base/Log.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/text/FormatText.h"
#include "zentcommon/catalogue/DefaultValues.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/ValueList.h"
#include "zentcommon/normalizers/NormalizerLookup.h"

#include <array>
#include <new>

namespace zentcommon
{

namespace
{

// The buffer holds 256 characters, terminator included, so this serves short pieces of text.
// ToString appends the default value and the range outside it because their length has no bound
// here.
template <typename... Args>
String Formatted(const char* format, Args... args)
{
    std::array<char, 256> text{};
    FormatText(text, format, args...);
    return String(text.data());
}

// The three low bytes of the flag word, most significant first: "00 10 02".
String FlagText(const CPFlags& flags)
{
    const uint32_t word = flags.GetFirstWord();
    String text;
    // Three bytes are enough for 19 flags. With flags 1 and 12 set the word is 0x1002, which gives
    // 00, then 10, then 02; the blank is left out only before the first byte.
    for (int byte = 2; byte >= 0; --byte)
        text += Formatted("%s%02x", text.IsEmpty() ? "" : " ", unsigned{(word >> (8 * byte)) & 0xFF});
    return text;
}

// Failure becomes 0 instead of an error, so SetFromArchive can read every field without checking a
// status.
int32_t FindInt32Or0(const Message& archive, const char* name)
{
    int32_t value = 0;
    return archive.FindInt32(String(name), 0, value).IsSuccess() ? value : 0;
}

// The index selects one item among several stored under the same name, as the two isolation
// categories are.
int16_t FindInt16Or0(const Message& archive, const char* name, uint32_t index)
{
    int16_t value = 0;
    return archive.FindInt16(String(name), index, value).IsSuccess() ? value : int16_t{0};
}

// Archives hold this byte signed, and the cast restores the unsigned value: 200 is saved as -56
// and comes back as 200.
uint8_t FindInt8Or0(const Message& archive, const char* name)
{
    int8_t value = 0;
    return archive.FindInt8(String(name), 0, value).IsSuccess() ? static_cast<uint8_t>(value) : uint8_t{0};
}

} // namespace

// Equality compares the pointers before calling this, so a null here means that just one side
// lacks a value, and the records differ.
bool ControlPointAddressInfo::AreIdentical(const ControlPointValue* a, const ControlPointValue* b)
{
    return a && b && a->IsIdenticalTo(*b);
}

// The caller owns the result and must release it through Free, which matches this new.
const ControlPointValue* ControlPointAddressInfo::CopyOf(const ControlPointValue& value)
{
    auto* copy = new (std::nothrow) ControlPointValue(value);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

void ControlPointAddressInfo::Free(const ControlPointValue* value)
{
    delete value;
}

// Delegates to the pointer constructor, which leaves the ownership flag false, so the destructor
// never frees the shared value.
ControlPointAddressInfo::ControlPointAddressInfo(uint32_t winType, int32_t setClass, int32_t syntheticKind,
                                                 const CPFlags& flags, int16_t isolateCat0, int16_t isolateCat1,
                                                 uint8_t isolateIdx, int32_t valueCat, uint8_t numTokens,
                                                 const DefaultValueData& defaultData)
    : ControlPointAddressInfo(winType, setClass, syntheticKind, flags, isolateCat0, isolateCat1, isolateIdx, valueCat,
                              numTokens, &GetSharedDefaultValue(defaultData, valueCat))
{
}

// The old value goes first, so the argument must not be the value that this record already owns.
void ControlPointAddressInfo::SetDefaultValue(const ControlPointValue* value, bool owned)
{
    FreeOwnedDefaultValue();
    DefaultVal = value;
    ownsDefaultVal = owned;
}

bool ControlPointAddressInfo::GetRange(ControlPointValue& minimum, ControlPointValue& maximum) const
{
    const NormalizerRef normalizer = GetNormalizerForDataType(static_cast<uint32_t>(ValueCat));
    if (!normalizer)
        return false;
    const uint32_t noFlags = 0;
    // Normalised values run from 0 to 1, so turning the two ends back into plain values yields the
    // limits. Both outputs stay untouched when the category has no normaliser.
    minimum = normalizer->DenormalizeValue(ControlPointValue(0.0f), noFlags);
    maximum = normalizer->DenormalizeValue(ControlPointValue(1.0f), noFlags);
    return true;
}

status_t ControlPointAddressInfo::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(archive.AddInt32(String("i_win"), static_cast<int32_t>(WinType)));
    OSTRUM_RETURN_ON_ERROR(archive.AddInt32(String("i_setp"), setP));
    OSTRUM_RETURN_ON_ERROR(archive.AddInt32(String("i_synp"), synP));
    OSTRUM_RETURN_ON_ERROR(archive.AddInt32(String("i_vc"), ValueCat));
    OSTRUM_RETURN_ON_ERROR(archive.AddInt32(String("i_flag"), static_cast<int32_t>(Flags.GetFirstWord())));
    // Two adds under one name make items 0 and 1, and SetFromArchive reads them back by those
    // indices, so their order matters.
    OSTRUM_RETURN_ON_ERROR(archive.AddInt16(String("i_icat"), IsolateCat[0]));
    OSTRUM_RETURN_ON_ERROR(archive.AddInt16(String("i_icat"), IsolateCat[1]));
    OSTRUM_RETURN_ON_ERROR(archive.AddInt8(String("i_iidx"), static_cast<int8_t>(IsolateIdx)));
    OSTRUM_RETURN_ON_ERROR(archive.AddInt8(String("i_nt"), static_cast<int8_t>(NumTokens)));

    Queue<ControlPointValue> values;
    ControlPointValue minimum;
    ControlPointValue maximum;
    const bool hasRange = GetRange(minimum, maximum);
    // The default value must come first because SetFromArchive takes item 0. A missing one is
    // written as an unset value; otherwise the minimum would move into its place.
    if (!values.Append(DefaultVal ? *DefaultVal : GetUnsetControlPointValue()) ||
        (hasRange && (!values.Append(minimum) || !values.Append(maximum))))
        return kOutOfMemory;

    const uint32_t size = ValueListFlattenedSize(values);
    ByteBufferRef buffer = ObtainByteBuffer(size);
    if (!buffer)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    ByteWriter out(buffer->GetBytes());
    // The buffer was sized beforehand, so a different count or a writer error means that measuring
    // and writing disagree. The list is then not added, though the fields above are already in the
    // archive.
    if (FlattenValueList(values, out) != size || out.GetStatus().IsError())
        return kLogicError;
    return archive.AddFlattenable(String("i_vals"), buffer);
}

status_t ControlPointAddressInfo::SetFromArchive(const Message& archive)
{
    WinType = static_cast<uint32_t>(FindInt32Or0(archive, "i_win"));
    setP = FindInt32Or0(archive, "i_setp");
    synP = FindInt32Or0(archive, "i_synp");
    ValueCat = FindInt32Or0(archive, "i_vc");
    Flags = CPFlagsFromWord(static_cast<uint32_t>(FindInt32Or0(archive, "i_flag")));
    IsolateCat = {FindInt16Or0(archive, "i_icat", 0), FindInt16Or0(archive, "i_icat", 1)};
    IsolateIdx = FindInt8Or0(archive, "i_iidx");
    NumTokens = FindInt8Or0(archive, "i_nt");

    // A list that cannot be read keeps what was read before the fault.
    Queue<ControlPointValue> values;
    Ref<ByteBuffer> buffer;
    if (archive.FindFlattenable(String("i_vals"), 0, buffer).IsSuccess() && buffer)
        (void)UnflattenValueList(values, buffer->GetBuffer(), buffer->GetNumBytes());

    // Only the first value is used; a stored minimum and maximum are ignored, since GetRange
    // computes them from ValueCat. If the copy cannot be allocated, the record holds null marked
    // as owned, which FreeOwnedDefaultValue tolerates.
    if (values.IsEmpty())
        SetDefaultValue(nullptr, false);
    else
        SetDefaultValue(CopyOf(values[0]), true);
    return kSuccess;
}

status_t ControlPointAddressInfo::SetFromString(std::string_view text)
{
    // The precision argument bounds the output, because a string_view need not end in a null
    // character.
    WriteLogLine(__FILE__, "zentcommon::ControlPointAddressInfo::SetFromString", __LINE__, LogLevel::Warning,
                 "ControlPointAddressInfo::SetFromString not implemented!  Can not parse [%.*s]\n",
                 static_cast<int>(text.size()), text.data());
    return kUnimplemented;
}

String ControlPointAddressInfo::ToString() const
{
    // A keyword token is put into an otherwise fresh address so that the address's own text
    // conversion can name it. Only the first isolation slot is shown.
    ControlPointAddress isolation;
    isolation[0] = IsolateCat[0];
    // The temporary strings behind the GetCharacters pointers live until this whole statement
    // ends, so Formatted can still read them.
    String text = Formatted("(WinType=%u ValueCat=%i NumTokens=%u Flags=[%s] IsolateCat=%s IsolateIdx=%u DefaultVal=[",
                            unsigned{WinType}, int{ValueCat}, unsigned{NumTokens}, FlagText(Flags).GetCharacters(),
                            isolation.ToString(true).GetCharacters(), unsigned{IsolateIdx});
    text += DefaultVal ? DefaultVal->ToString() : String("None");
    text += "] ";
    ControlPointValue minimum;
    ControlPointValue maximum;
    // The range comes from a normaliser of numbers, whose texts hold no "%1" that the second fill could take.
    if (GetRange(minimum, maximum))
        text += String("MinVal=[%1] MaxVal=[%2] ").Arg(minimum.ToString()).Arg(maximum.ToString());
    text += Formatted("setP=%i synP=%i", int{setP}, int{synP});
    text += ")";
    return text;
}

} // namespace zentcommon
