#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/BitChord.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/catalogue/DefaultValueData.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/ControlPointValue.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

/// The static description of one kind of control point: which group of points it belongs to, how a set request is
/// treated, which locally computed record serves it, its flags, the object it belongs to for isolation, how many
/// address components it uses, its value category and its default value. The catalogue answers one constant record
/// for every address; a default-constructed record is the one for addresses it does not know (NumTokens 0).
/// A plain value without synchronisation: records that the catalogue answers never change and any thread may read
/// them. A record restored from an archive owns a default value of its own, which its copies copy and which goes with
/// it; it belongs to one user at a time.
namespace zentcommon
{

inline constexpr unsigned NUM_CP_FLAGS = 19;

/// Flag bits. Only these three act in this system; the others are carried in the archive and the text form.
enum : unsigned
{
    /// Values arrive through the multicast meter stream, so subscriptions go to the meter gateway.
    CP_FLAG_METERED = 1,
    /// The point has a Master variant: an address of Master followed by this point's address is known.
    CP_FLAG_MASTERABLE = 6,
    /// The Master variant of this point counts one component more than its leading keywords.
    CP_FLAG_MASTER_FULL_COUNT = 12,
};

/// The flag bits of a control point; bit n of the first word is flag n. A bit number above 18 is a programming error.
using CPFlags = BitChord<NUM_CP_FLAGS>;

/// The flags of a received word; bits above 18 are dropped.
constexpr CPFlags CPFlagsFromWord(uint32_t word)
{
    CPFlags flags;
    for (unsigned bit = 0; bit < NUM_CP_FLAGS; ++bit)
        if (word & (uint32_t{1} << bit))
            flags.SetBit(bit);
    return flags;
}

/// A copy with one more bit.
constexpr CPFlags WithFlag(CPFlags flags, unsigned bit)
{
    flags.SetBit(bit);
    return flags;
}

struct ControlPointAddressInfo
{
    /// The four-character code "qnw0" increased by a small number that groups points by the kind of their object.
    uint32_t WinType = 0;
    /// The set-handling class, carried for clients; 3 for an unknown address.
    int32_t setP = 3;
    /// The kind of locally computed record that serves the point; 0, 7, 11, 19, 31 and values outside 1 to 37 mean
    /// a plainly stored point; 38 for an unknown address.
    int32_t synP = 38;
    CPFlags Flags;
    /// The kinds of object the point belongs to, as keyword tokens; Unknown in a slot means none.
    std::array<int16_t, 2> IsolateCat{KeywordToken("Unknown"), KeywordToken("Unknown")};
    /// Which address component holds the number of that object.
    uint8_t IsolateIdx = 0;
    /// How many address components, keywords and numbers, the point uses; 0 only for an unknown address.
    uint8_t NumTokens = 0;
    /// The data type by which the default value and the value normaliser are chosen.
    int32_t ValueCat = 0;
    /// The point's default value. The catalogue's records point at shared values that live as long as the process;
    /// null only after SetFromArchive found no value.
    const ControlPointValue* DefaultVal = &GetUnsetControlPointValue();
    /// Whether DefaultVal belongs to this record, which then frees it.
    bool ownsDefaultVal = false;

    /// The record of an unknown address.
    ControlPointAddressInfo() = default;

    /// Note the order: isolation index, value category, then token count. `defaultVal` is not owned: the caller keeps
    /// it alive as long as the record.
    ControlPointAddressInfo(uint32_t winType, int32_t setClass, int32_t syntheticKind, const CPFlags& flags,
                            int16_t isolateCat0, int16_t isolateCat1, uint8_t isolateIdx, int32_t valueCat,
                            uint8_t numTokens, const ControlPointValue* defaultVal)
        : WinType(winType),
          setP(setClass),
          synP(syntheticKind),
          Flags(flags),
          IsolateCat{isolateCat0, isolateCat1},
          IsolateIdx(isolateIdx),
          NumTokens(numTokens),
          ValueCat(valueCat),
          DefaultVal(defaultVal)
    {
    }

    /// As above with the shared default value that `defaultData` describes for `valueCat` (GetSharedDefaultValue).
    ControlPointAddressInfo(uint32_t winType, int32_t setClass, int32_t syntheticKind, const CPFlags& flags,
                            int16_t isolateCat0, int16_t isolateCat1, uint8_t isolateIdx, int32_t valueCat,
                            uint8_t numTokens, const DefaultValueData& defaultData);

    /// A copy owns a copy of an owned default value (none when it cannot be allocated).
    ControlPointAddressInfo(const ControlPointAddressInfo& other) { CopyFields(other); }

    ControlPointAddressInfo& operator=(const ControlPointAddressInfo& other)
    {
        if (&other != this)
        {
            FreeOwnedDefaultValue();
            CopyFields(other);
        }
        return *this;
    }

    ~ControlPointAddressInfo() { FreeOwnedDefaultValue(); }

    constexpr bool IsFlagSet(unsigned bit) const { return Flags.IsBitSet(bit); }

    /// Every field; default values compare by content (same extras and equal).
    friend bool operator==(const ControlPointAddressInfo& a, const ControlPointAddressInfo& b)
    {
        return a.WinType == b.WinType && a.setP == b.setP && a.synP == b.synP && a.Flags == b.Flags &&
               a.IsolateCat == b.IsolateCat && a.IsolateIdx == b.IsolateIdx && a.NumTokens == b.NumTokens &&
               a.ValueCat == b.ValueCat && (a.DefaultVal == b.DefaultVal || AreIdentical(a.DefaultVal, b.DefaultVal));
    }

    /// Frees an owned previous value, then holds `value`, owning it when `owned` (it must then come from `new`).
    void SetDefaultValue(const ControlPointValue* value, bool owned);

    /// The smallest and largest value of the point, from the value normaliser of its category; false when the
    /// category has none. Computed anew on each call.
    bool GetRange(ControlPointValue& minimum, ControlPointValue& maximum) const;

    /// Adds "i_win", "i_setp", "i_synp", "i_vc", "i_flag", "i_icat" (two items), "i_iidx", "i_nt" and "i_vals" (a
    /// value list of the default value, then the minimum and maximum when the category has them); the what code stays.
    /// The first failing add ends it, leaving the fields before it.
    [[nodiscard]] status_t SaveToArchive(Message& archive) const;

    /// Replaces every field with what the archive holds: a missing or mistyped field reads as 0, and the default value
    /// becomes an owned copy of the first value of "i_vals", or none. Always succeeds.
    [[nodiscard]] status_t SetFromArchive(const Message& archive);

    /// Records are not read from text: logs a warning and answers "Unimplemented", leaving the record unchanged.
    [[nodiscard]] status_t SetFromString(std::string_view text);

    /// One line for logs and displays: the fields, the flags as three bytes in hexadecimal, the isolation category as
    /// a keyword, the default value and the range.
    String ToString() const;

private:
    void CopyFields(const ControlPointAddressInfo& other)
    {
        WinType = other.WinType;
        setP = other.setP;
        synP = other.synP;
        Flags = other.Flags;
        IsolateCat = other.IsolateCat;
        IsolateIdx = other.IsolateIdx;
        NumTokens = other.NumTokens;
        ValueCat = other.ValueCat;
        ownsDefaultVal = other.ownsDefaultVal;
        DefaultVal = other.ownsDefaultVal && other.DefaultVal ? CopyOf(*other.DefaultVal) : other.DefaultVal;
    }

    void FreeOwnedDefaultValue()
    {
        if (ownsDefaultVal && DefaultVal)
            Free(DefaultVal);
        DefaultVal = nullptr;
        ownsDefaultVal = false;
    }

    static bool AreIdentical(const ControlPointValue* a, const ControlPointValue* b);
    /// Null after the out-of-memory warning.
    static const ControlPointValue* CopyOf(const ControlPointValue& value);
    static void Free(const ControlPointValue* value);
};

} // namespace zentcommon
