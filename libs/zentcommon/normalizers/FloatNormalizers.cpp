/*
 * Converts values to normalised positions and back along linear, logarithmic, exponential and
 * two-step curves, and stores the settings in archives. The base class does the common work: it
 * snaps to the quantum, takes the fraction of the native range, applies the subclass curve and
 * spreads the result over the normalised bounds; the way back runs in reverse. Logarithmic and
 * exponential curves cache constants derived from the range, so these must be derived again after
 * the range or scale changes, as each SetFromArchive does. The exponential and analogue-scale
 * classes replace both conversions and do not pass through the curve functions.
 */
#include "zentcommon/normalizers/FloatNormalizers.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Hashing.h"
#include "ostrum/message/ByteBuffer.h"
#include "zentcommon/controlpoints/ValueList.h"

#include <bit>
#include <cmath>
#include <new>

namespace zentcommon
{

namespace
{

// These names and the type code below belong to the stored form. After renaming one, existing
// archives would still load, but with the default in place of that field.
const String kValuesField("fn_v");
const String kBoundsField("fn_f");
const String kDecimalPlacesField("fn_msd");
const String kLogScaleField("lf_ls");

constexpr uint32_t kValueListTypeCode = FourCC("cvi1");
constexpr uint32_t kNumRangeValues = 5; // minimum, maximum, increment, default, quantum

/// The five values of a range as a value set, so that they travel in the one value-list form.
class RangeValueSet final : public IControlPointValueSet
{
public:
    // Keeps a reference to the caller's array and copies nothing, so the array and the values it
    // points to must outlive the set and its iterators.
    explicit RangeValueSet(const ControlPointValue* const (&values)[kNumRangeValues]) : mValues(values) {}

    status_t GetSize(uint32_t& size) const override
    {
        size = kNumRangeValues;
        return kSuccess;
    }
    const char* GetClassName() const override { return "RangeValueSet"; }
    String ToString() const override { return String("range"); }
    ValueSetIterator CreateIteratorImplementation() const override
    {
        return ValueSetIterator(new (std::nothrow) Cursor(mValues));
    }
    uint32_t TypeCode() const override { return kValueListTypeCode; }
    uint32_t FlattenedSize() const override { return ValueListFlattenedSize(*this); }
    // The interface returns nothing here, so SaveToArchive asks the writer for its status
    // afterwards.
    void Flatten(ByteWriter& out) const override { (void)FlattenValueList(*this, out); }
    // Reading does not go through this class: SetFromArchive unflattens into a queue and copies
    // from there.
    status_t Unflatten(const uint8_t*, uint32_t) override { return kUnimplemented; }

private:
    class Cursor final : public IControlPointValueSetIteratorImplementation
    {
    public:
        explicit Cursor(const ControlPointValue* const (&values)[kNumRangeValues]) : mValues(values) {}
        // The copy keeps `mNext`, so it continues from the current position and not from the first
        // value.
        ValueSetIterator Clone() const override { return ValueSetIterator(new (std::nothrow) Cursor(*this)); }
        const ControlPointValue* GetNextValue() override
        {
            // An unset value still comes back as a valid pointer, so null marks the end alone and
            // the position of each value in the list is kept.
            return mNext < kNumRangeValues ? mValues[mNext++] : nullptr;
        }

    private:
        const ControlPointValue* const (&mValues)[kNumRangeValues];
        uint32_t mNext = 0;
    };

    const ControlPointValue* const (&mValues)[kNumRangeValues];
};

/// The hash of a float's four little-endian bytes, with -0.0 hashed as +0.0.
uint32_t HashFloat(float value)
{
    // A fixed byte order makes the checksum the same on little-endian and big-endian machines.
    // Both zeros compare equal, so they must also hash equal.
    uint8_t bytes[4];
    StoreLittleEndian(bytes, std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value));
    return HashBytes(bytes, sizeof bytes);
}

/// Half away from zero, with no limit but that of the float; a result of zero is +0.0.
float RoundToWhole(float value)
{
    // std::round turns -0.3 into -0.0; the comparison below replaces that with +0.0.
    const float rounded = std::round(value);
    return rounded == 0.0f ? 0.0f : rounded;
}

// The place of `value` between `low` and `high`, clamped to 0..1. It also works for a descending
// range: 2.5 between 10 and 0 gives (2.5 - 10) / (0 - 10) = 0.75.
float Fraction(float value, float low, float high)
{
    if (value != value)
        return 0.0f;
    // An empty range would divide by zero, so it acts as a step: below it is 0, at or above it is
    // 1.
    if (low == high)
        return value < low ? 0.0f : 1.0f;
    const float t = (value - low) / (high - low);
    // Written as a negated comparison so that a NaN quotient, such as infinity over infinity, also
    // ends up at 0.
    if (!(t > 0.0f))
        return 0.0f;
    return t < 1.0f ? t : 1.0f;
}

// Turns a range limit into a float. SetRange passes 0 for the minimum and 1 for the maximum as
// `whenUnknown`, so a range with unset limits behaves as 0..1.
float BoundaryValue(const ControlPointValue& value, float whenUnknown)
{
    switch (value.GetType())
    {
        case CPV_TYPE_BOOL: return value.GetBool() ? 1.0f : 0.0f;
        case CPV_TYPE_FLOAT: return value.GetFloat();
        case CPV_TYPE_INT32: return static_cast<float>(value.GetInt32());
        case CPV_TYPE_INT64: return static_cast<float>(value.GetInt64());
        default: return whenUnknown;
    }
}

ControlPointValue FloatValue(float value)
{
    ControlPointValue result;
    result.SetFloat(value);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// The float base

FloatControlPointValueNormalizer::FloatControlPointValueNormalizer(const ControlPointValue& minimum,
                                                                   const ControlPointValue& maximum,
                                                                   float normalizedLow, float normalizedHigh)
{
    SetRange(minimum, maximum, normalizedLow, normalizedHigh);
}

// The native bounds are cached here because each conversion needs them; changing a limit by
// another route would leave them out of step.
void FloatControlPointValueNormalizer::SetRange(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                                float normalizedLow, float normalizedHigh)
{
    mMinimum = minimum;
    mMaximum = maximum;
    mNormalizedLow = normalizedLow;
    mNormalizedHigh = normalizedHigh;
    mNativeMinimum = BoundaryValue(minimum, 0.0f);
    mNativeMaximum = BoundaryValue(maximum, 1.0f);
}

void FloatControlPointValueNormalizer::SetDecimalPlaces(uint32_t places)
{
    // The scale is the power of ten used by RoundToDecimalPlaces: 2 places give 100. At
    // kNoDecimalRounding the scale is not used, as DenormalizeValue skips the rounding.
    mDecimalPlaces = places < kNoDecimalRounding ? places : kNoDecimalRounding;
    mDecimalScale = static_cast<float>(std::pow(10.0, static_cast<double>(mDecimalPlaces)));
}

bool FloatControlPointValueNormalizer::ToNative(const ControlPointValue& value, float& native) const
{
    switch (value.GetType())
    {
        // A bool maps to the ends of the range and not to 0 and 1, so true in a range of -10 to 10
        // becomes 10.
        case CPV_TYPE_BOOL: native = value.GetBool() ? mNativeMaximum : mNativeMinimum; return true;
        case CPV_TYPE_FLOAT: native = value.GetFloat(); return true;
        case CPV_TYPE_INT32: native = static_cast<float>(value.GetInt32()); return true;
        case CPV_TYPE_INT64: native = static_cast<float>(value.GetInt64()); return true;
        default: return false;
    }
}

// The minimum decides the result type, whatever type the maximum has.
ControlPointValue FloatControlPointValueNormalizer::FromNative(float native) const
{
    ControlPointValue result;
    switch (mMinimum.GetType())
    {
        case CPV_TYPE_BOOL: result.SetBool(native > 0.5f); break;
        case CPV_TYPE_FLOAT: result.SetFloat(native); break;
        // Rounds before converting, so that 2.6 becomes 3; the saturating cast is there for
        // results that the integer type cannot hold, since a plain cast of those is undefined in
        // C++.
        case CPV_TYPE_INT32: result.SetInt32(SaturatingCast<int32_t>(std::round(native))); break;
        case CPV_TYPE_INT64: result.SetInt64(SaturatingCast<int64_t>(std::round(native))); break;
        default: break;
    }
    return result;
}

// With a float quantum of 0.5, 7.4 becomes 14.8, then 15, then 7.5. Only float quotients need the
// rounding step.
ControlPointValue FloatControlPointValueNormalizer::SnapToQuantum(const ControlPointValue& value) const
{
    // Division and multiplication work only between equal types; an integer quotient is already whole.
    ControlPointValue snapped = value;
    snapped /= mQuantum;
    if (snapped.GetType() == CPV_TYPE_FLOAT)
        snapped.SetFloat(RoundToWhole(snapped.GetFloat()));
    snapped *= mQuantum;
    return snapped;
}

// With 2 places, 3.14159 is scaled to 314.159, rounded to 314 and divided back to 3.14.
float FloatControlPointValueNormalizer::RoundToDecimalPlaces(float value) const
{
    const float scaled = value * mDecimalScale;
    // A finite value can overflow when multiplied by the scale; infinity divided back would lose
    // it, so the value is returned as it was.
    if (!std::isfinite(scaled))
        return value; // so large that it has no decimals to round
    const float rounded = RoundToWhole(scaled) / mDecimalScale;
    return rounded == 0.0f ? 0.0f : rounded;
}

// On a linear range of 0 to 200 with bounds 0 and 1, 50 gives 0.25. Snapping comes first, so that
// all values that share a quantum step share a position. A type that ToNative rejects gives an
// unset result.
ControlPointValue FloatControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                   const uint32_t&) const
{
    float native = 0.0f;
    if (!ToNative(mQuantum.GetType() == CPV_TYPE_UNSET ? value : SnapToQuantum(value), native))
        return ControlPointValue();
    const float t = Fraction(native, mNativeMinimum, mNativeMaximum);
    const float position = ApplyCurve(t) * (mNormalizedHigh - mNormalizedLow) + mNormalizedLow;
    // Only NaN differs from itself; a curve that yields NaN gives the low bound.
    return FloatValue(position == position ? position : mNormalizedLow);
}

// The cut-offs at 0 and 1 are fixed and apply before the normalised bounds. With bounds 0.2 and
// 0.8, position 0.5 lies halfway, while 0.9 is clamped by Fraction to the maximum. A NaN position
// fails both comparisons and keeps the native minimum.
ControlPointValue FloatControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                     const uint32_t&) const
{
    if (normalized.GetType() != CPV_TYPE_FLOAT)
        return ControlPointValue();
    const float position = normalized.GetFloat();
    float native = mNativeMinimum;
    if (position >= 1.0f)
        native = mNativeMaximum;
    else if (position > 0.0f)
    {
        const float t = Fraction(position, mNormalizedLow, mNormalizedHigh);
        native = InvertCurve(t) * (mNativeMaximum - mNativeMinimum) + mNativeMinimum;
        if (native != native)
            native = mNativeMinimum;
    }
    // Rounds in native units, before FromNative converts to the type of the minimum.
    if (mDecimalPlaces < kNoDecimalRounding)
        native = RoundToDecimalPlaces(native);
    return FromNative(native);
}

// For a float range of 0 to 200 without a stored increment the step is 2, so going up from 199
// reaches 201 and is cut to 200.
ControlPointValue FloatControlPointValueNormalizer::CombineValues(const ControlPointValue& value, bool up) const
{
    ControlPointValue increment = mIncrement;
    if (increment.GetType() == CPV_TYPE_UNSET)
    {
        switch (mMinimum.GetType())
        {
            case CPV_TYPE_FLOAT: increment.SetFloat((mMaximum.GetFloat() - mMinimum.GetFloat()) / 100.0f); break;
            // When both limits are equal the step is 0.
            case CPV_TYPE_INT32: increment.SetInt32(mMinimum < mMaximum ? 1 : (mMaximum < mMinimum ? -1 : 0)); break;
            case CPV_TYPE_INT64: increment.SetInt64(mMinimum < mMaximum ? 1 : (mMaximum < mMinimum ? -1 : 0)); break;
            default: break;
        }
    }
    ControlPointValue next = value;
    if (up)
        next += increment;
    else
        next -= increment;
    // Tested separately because float comparisons with NaN are false, so the limit checks below
    // could let it through.
    if (next.GetType() == CPV_TYPE_FLOAT && next.GetFloat() != next.GetFloat())
        return mMinimum;
    if (next < mMinimum)
        return mMinimum;
    if (next > mMaximum)
        return mMaximum;
    return next;
}

// The fallback goes through the virtual DenormalizeValue and so follows the curve: an exponential
// range of 20 to 20000 gives about 632 as its middle, not 10010.
ControlPointValue FloatControlPointValueNormalizer::LimitValue(int32_t which) const
{
    if (which == -1)
        return mMinimum;
    if (which == 1)
        return mMaximum;
    if (mDefault.GetType() != CPV_TYPE_UNSET)
        return mDefault;
    return DenormalizeValue(FloatValue((mNormalizedLow + mNormalizedHigh) / 2.0f), 0);
}

// The cached native bounds and the decimal scale are left out, since they follow from values
// already summed. A setting added to this class belongs here as well as in both archive methods.
uint32_t FloatControlPointValueNormalizer::CalculateChecksum() const
{
    return IControlPointValueNormalizer::CalculateChecksum() + HashFloat(mNormalizedLow) + HashFloat(mNormalizedHigh) +
           mQuantum.HashCode() + mDefault.HashCode() + mIncrement.HashCode() + mMaximum.HashCode() +
           mMinimum.HashCode() + mDecimalPlaces;
}

status_t FloatControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));

    // The list carries no names, so SetFromArchive must use this same order.
    const ControlPointValue* const values[kNumRangeValues] = {&mMinimum, &mMaximum, &mIncrement, &mDefault, &mQuantum};
    const RangeValueSet set(values);
    const uint32_t numBytes = set.FlattenedSize();
    ByteBuffer bytes;
    OSTRUM_RETURN_ON_ERROR(bytes.SetNumBytes(numBytes, false));
    ByteWriter out(bytes.GetBytes());
    set.Flatten(out);
    // The flattening itself reports nothing to this method; a failed write shows here, before the
    // bytes enter the archive.
    OSTRUM_RETURN_ON_ERROR(out.GetStatus());
    OSTRUM_RETURN_ON_ERROR(archive.AddData(kValuesField, kValueListTypeCode, bytes.GetBuffer(), numBytes));

    // Both bounds share one field name and are told apart by their index, low at 0 and high at 1,
    // so the order of these two calls matters.
    OSTRUM_RETURN_ON_ERROR(archive.AddFloat(kBoundsField, mNormalizedLow));
    OSTRUM_RETURN_ON_ERROR(archive.AddFloat(kBoundsField, mNormalizedHigh));
    if (mDecimalPlaces != kNoDecimalRounding)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt32(kDecimalPlacesField, static_cast<int32_t>(mDecimalPlaces)));
    return kSuccess;
}

status_t FloatControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));

    ControlPointValue* const targets[kNumRangeValues] = {&mMinimum, &mMaximum, &mIncrement, &mDefault, &mQuantum};
    // Clearing first means that a missing, damaged or short list leaves values unset instead of
    // keeping those from before the load.
    for (ControlPointValue* target : targets)
        target->Clear();
    const void* data = nullptr;
    uint32_t numBytes = 0;
    Queue<ControlPointValue> values;
    if (archive.FindFieldData(kValuesField, kValueListTypeCode, 0, data, numBytes).IsSuccess() &&
        UnflattenValueList(values, static_cast<const uint8_t*>(data), numBytes).IsSuccess())
    {
        // Takes at most five values; a shorter list fills the first ones, and further entries are
        // ignored.
        for (uint32_t i = 0; i < kNumRangeValues && i < values.GetNumItems(); ++i)
            *targets[i] = *values.GetItemPointer(i);
    }

    float low = 0.0f;
    float high = 1.0f;
    if (archive.FindFloat(kBoundsField, 0, low).IsError())
        low = 0.0f;
    if (archive.FindFloat(kBoundsField, 1, high).IsError())
        high = 1.0f;
    // SetRange takes references and assigns to these two members, so copies keep it from assigning
    // each member to itself.
    const ControlPointValue minimum = mMinimum;
    const ControlPointValue maximum = mMaximum;
    SetRange(minimum, maximum, low, high);

    int32_t places = static_cast<int32_t>(kNoDecimalRounding);
    // A missing field is the normal case for an instance without rounding, because SaveToArchive
    // leaves it out then.
    if (archive.FindInt32(kDecimalPlacesField, 0, places).IsError() || places < 0)
        places = static_cast<int32_t>(kNoDecimalRounding);
    SetDecimalPlaces(static_cast<uint32_t>(places));
    return kSuccess;
}

// ---------------------------------------------------------------------------------------------------------------------
// Curves

LinearFloatControlPointValueNormalizer* LinearFloatControlPointValueNormalizer::Clone() const
{
    // The copy constructor carries over the range, the optional values and the rounding. Without
    // memory the method warns and returns null, which the caller must expect.
    auto* copy = new (std::nothrow) LinearFloatControlPointValueNormalizer(*this);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

template <uint32_t TypeNumber>
CodedLinearNormalizer<TypeNumber>* CodedLinearNormalizer<TypeNumber>::Clone() const
{
    auto* copy = new (std::nothrow) CodedLinearNormalizer(*this);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

// The body of Clone is visible only in this source, and the header declares these instances as
// extern. A further type number needs a line in both places, or its users fail to link.
template class CodedLinearNormalizer<25>;
template class CodedLinearNormalizer<47>;
template class CodedLinearNormalizer<53>;

LogarithmicFloatControlPointValueNormalizer::LogarithmicFloatControlPointValueNormalizer(
    float scale, const ControlPointValue& minimum, const ControlPointValue& maximum, float normalizedLow,
    float normalizedHigh)
    : FloatControlPointValueNormalizer(minimum, maximum, normalizedLow, normalizedHigh), mScale(scale)
{
    // Needs `mScale` and the native bounds, which the initialiser list and the base constructor
    // have set by now.
    DeriveEnds();
}

void LogarithmicFloatControlPointValueNormalizer::DeriveEnds()
{
    mLowEnd = std::pow(10.0f, GetNativeMinimum() / mScale);
    mHighEnd = std::pow(10.0f, GetNativeMaximum() / mScale);
}

// Goes from the linear fraction back to a native value and places its power between the two ends.
// With scale 80 and a range of -80 to 0, fraction 0.5 is -40, its power about 0.316 and the result
// about 0.24.
float LogarithmicFloatControlPointValueNormalizer::ApplyCurve(float linear) const
{
    // Equal ends would make the division below zero by zero.
    if (mLowEnd == mHighEnd)
        return 0.0f;
    const float native = (GetNativeMaximum() - GetNativeMinimum()) * linear + GetNativeMinimum();
    return (std::pow(10.0f, native / mScale) - mLowEnd) / (mHighEnd - mLowEnd);
}

// Reverses ApplyCurve: with the same range, 0.24 gives a power of about 0.316, a native value of
// about -40 and the fraction 0.5.
float LogarithmicFloatControlPointValueNormalizer::InvertCurve(float curved) const
{
    static const float kLn10 = std::log(10.0f);
    const float w = (mHighEnd - mLowEnd) * curved + mLowEnd;
    // Dividing the natural logarithm by ln 10 gives the base-10 one. It is defined only above 0,
    // hence the test.
    const float d = w > 0.0f ? static_cast<float>(std::log(static_cast<double>(w)) * mScale / kLn10) : 0.0f;
    if (GetNativeMinimum() == GetNativeMaximum())
        return 0.0f;
    return (d - GetNativeMinimum()) / (GetNativeMaximum() - GetNativeMinimum());
}

uint32_t LogarithmicFloatControlPointValueNormalizer::CalculateChecksum() const
{
    return FloatControlPointValueNormalizer::CalculateChecksum() + HashFloat(mScale);
}

status_t LogarithmicFloatControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(FloatControlPointValueNormalizer::SaveToArchive(archive));
    // The default is omitted, which works because SetFromArchive restores it for a missing field;
    // changing kDefaultScale would change what such archives mean.
    if (mScale != kDefaultScale)
        OSTRUM_RETURN_ON_ERROR(archive.AddFloat(kLogScaleField, mScale));
    return kSuccess;
}

status_t LogarithmicFloatControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(FloatControlPointValueNormalizer::SetFromArchive(archive));
    float scale = kDefaultScale;
    if (archive.FindFloat(kLogScaleField, 0, scale).IsError())
        scale = kDefaultScale;
    mScale = scale;
    // Must come last: it uses the native bounds that the base has just loaded and the scale set
    // above.
    DeriveEnds();
    return kSuccess;
}

LogarithmicFloatControlPointValueNormalizer* LogarithmicFloatControlPointValueNormalizer::Clone() const
{
    auto* copy = new (std::nothrow) LogarithmicFloatControlPointValueNormalizer(*this);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

// ---------------------------------------------------------------------------------------------------------------------
// Exponential

ExponentialFloatControlPointValueNormalizer::ExponentialFloatControlPointValueNormalizer(
    const ControlPointValue& minimum, const ControlPointValue& maximum, float normalizedLow, float normalizedHigh)
    : FloatControlPointValueNormalizer(minimum, maximum, normalizedLow, normalizedHigh)
{
    DeriveCurve();
}

// Solves position = log(value) / mLogBase + mOffset so that the minimum falls on the low bound and
// the maximum on the high one. For 20 to 20000 on 0..1 the base is 1000 and the offset about
// -0.434, so 200 sits at about 0.333.
void ExponentialFloatControlPointValueNormalizer::DeriveCurve()
{
    const double low = GetNormalizedLow();
    const double high = GetNormalizedHigh();
    const double nativeMinimum = GetNativeMinimum();
    const double nativeMaximum = GetNativeMaximum();
    mBase = std::exp(std::log(nativeMaximum / nativeMinimum) / (high - low));
    mLogBase = std::log(mBase);
    mOffset = low - std::log(nativeMinimum) / mLogBase;
}

ControlPointValue ExponentialFloatControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                              const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_FLOAT)
        return ControlPointValue();
    // Zero, negative and NaN inputs have no usable logarithm and give position 0.
    const float x = value.GetFloat();
    const float position = x > 0.0f ? static_cast<float>(std::log(static_cast<double>(x)) / mLogBase + mOffset) : 0.0f;
    return FloatValue(position == position ? position : 0.0f);
}

ControlPointValue ExponentialFloatControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                                const uint32_t&) const
{
    if (normalized.GetType() != CPV_TYPE_FLOAT)
        return ControlPointValue();
    const float position = normalized.GetFloat();
    // The inverse of the formula in NormalizeValue: for 20 to 20000 on 0..1, position 0.5 gives
    // 1000 to the power 0.934, about 632.
    float native = static_cast<float>(std::pow(mBase, static_cast<double>(position) - mOffset));
    if (!(native >= GetNativeMinimum()))
        native = GetNativeMinimum(); // below the range, or NaN
    else if (native > GetNativeMaximum())
        native = GetNativeMaximum();
    return FloatValue(native);
}

status_t ExponentialFloatControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(FloatControlPointValueNormalizer::SetFromArchive(archive));
    // The base method replaces the range but knows nothing of these constants, which would
    // otherwise still describe the old range.
    DeriveCurve();
    return kSuccess;
}

ExponentialFloatControlPointValueNormalizer* ExponentialFloatControlPointValueNormalizer::Clone() const
{
    auto* copy = new (std::nothrow) ExponentialFloatControlPointValueNormalizer(*this);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

// ---------------------------------------------------------------------------------------------------------------------
// Analogue scale

ControlPointValue AnalogScaleNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    const float scale = value.GetType() == CPV_TYPE_FLOAT ? value.GetFloat() : -1.0f;
    return FloatValue(scale >= kSwitchValue ? 1.0f : 0.0f);
}

ControlPointValue AnalogScaleNormalizer::DenormalizeValue(const ControlPointValue& normalized, const uint32_t&) const
{
    const float position = normalized.GetType() == CPV_TYPE_FLOAT ? normalized.GetFloat() : -1.0f;
    // Only 16 or 26 can come out, so a round trip need not return its input: 22 goes to position 1
    // and comes back as 26. The stored range and normalised bounds play no part.
    return FloatValue(position >= 0.5f ? kHighScale : kLowScale);
}

ControlPointValue AnalogScaleNormalizer::CombineValues(const ControlPointValue&, bool up) const
{
    // With two settings there is no step to add, so the direction alone decides and the current
    // value is ignored.
    return FloatValue(up ? kHighScale : kLowScale);
}

AnalogScaleNormalizer* AnalogScaleNormalizer::Clone() const
{
    auto* copy = new (std::nothrow) AnalogScaleNormalizer(*this);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

} // namespace zentcommon
