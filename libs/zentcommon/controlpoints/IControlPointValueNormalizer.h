#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Flattenable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointValue.h"

#include <cstdint>

/// The converter between a control point's native value (bool, float, integer, text...) and a normalised form of it:
/// a fader position, a label or a text. Normalisers are configured when they are made (constructor, the lookups,
/// SetFromArchive) and never change afterwards, so a configured instance may be used by any number of threads at
/// once; SetFromArchive itself is not synchronised. They are reference-counted, cloneable and archivable.
///
/// Handing out: the lookups give shared instances that live until the module unloads as uncounted references, cached
/// instances as counted ones; Clone makes a new heap object with a count of 0 for the caller to wrap in a counted
/// reference. An empty reference means that a data type has no normaliser.
///
/// Archive: what code = TypeCode(), then the int32 "_dtk" (the data-type key) when it is 0 or more, then the fields of
/// each class. A reader of another class answers "Type Mismatch" and changes nothing.
namespace zentcommon
{

/// The bits of the flags word that NormalizeValue and DenormalizeValue take; callers with nothing to say pass 0.
inline constexpr uint32_t kNormalizerFlagRelative = 1u << 0; ///< a difference or offset, not an absolute value
inline constexpr uint32_t kNormalizerFlagPrefix = 1u << 1;   ///< the text carries its prefix

/// The type code of normaliser class number n: 'norm' + n. A value normaliser and the display normaliser of the same
/// name share a number, and the numbers have gaps.
constexpr uint32_t NormalizerTypeCode(uint32_t n)
{
    return 0x6E6F726Du + n;
}

/// The data-type key of an instance configured for no data type.
inline constexpr int32_t kNoDataTypeKey = -1;

class IControlPointValueNormalizer : public RefCountable, public Cloneable
{
public:
    ~IControlPointValueNormalizer() override = default;

    /// Writes the what code and "_dtk"; subclasses write theirs after it.
    [[nodiscard]] virtual status_t SaveToArchive(Message& archive) const;

    /// "Type Mismatch", changing nothing, when the what code is not TypeCode(); otherwise reads "_dtk" (-1 when
    /// missing or of another type) and succeeds.
    [[nodiscard]] virtual status_t SetFromArchive(const Message& archive);

    virtual uint32_t TypeCode() const = 0;

    /// The normalised form of `value`; a value type the class does not handle gives an unset value.
    virtual ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const = 0;

    /// The native value that `normalized` stands for; a value type the class does not handle gives an unset value.
    virtual ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const = 0;

    /// True exactly when `key` is this instance's data-type key (-1 matches an instance without key).
    bool MatchesDataTypeKey(int32_t key) const { return key == mDataTypeKey; }

    /// Lets a text field complete what the user typed; `text` changes only on success. "Unimplemented" here.
    [[nodiscard]] virtual status_t CompleteTextEntry(String& text, const String& typed) const;

    /// A wrapping sum of the type code, the data-type key and each class's configuration; equal configurations of
    /// one class give equal sums.
    virtual uint32_t CalculateChecksum() const;

    /// Appends the native values that an enumerated normaliser offers. "Unimplemented" here.
    [[nodiscard]] virtual status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const;

    IControlPointValueNormalizer* Clone() const override = 0;

    int32_t GetDataTypeKey() const { return mDataTypeKey; }

    /// Part of configuring an instance, before it is shared.
    void SetDataTypeKey(int32_t key) { mDataTypeKey = key; }

protected:
    IControlPointValueNormalizer() = default;
    IControlPointValueNormalizer(const IControlPointValueNormalizer&) = default;
    IControlPointValueNormalizer& operator=(const IControlPointValueNormalizer&) = default;

private:
    int32_t mDataTypeKey = kNoDataTypeKey;
};

using NormalizerRef = ConstRef<IControlPointValueNormalizer>;

} // namespace zentcommon
