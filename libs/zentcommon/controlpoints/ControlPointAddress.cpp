/*
 * Implements ordering, keyword inspection, shifting and editing of eight-component addresses, and
 * passes text conversion to a translator. The length of the leading keyword run steers the
 * comparisons: it decides which components count as prefix and which as indices. Shifts work in
 * place, while the insert and remove operations edit a copy and leave the original alone.
 */
#include "zentcommon/controlpoints/ControlPointAddress.h"

#include "zentcommon/controlpoints/AddressProtocolTranslator.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <algorithm>
#include <cstdio>

namespace zentcommon
{
namespace
{

constexpr int Sign(int difference)
{
    return (difference > 0) - (difference < 0);
}

/// The first difference of the components `order` names decides.
int CompareComponents(const ControlPointAddress& a, const ControlPointAddress& b, std::initializer_list<size_t> order)
{
    // The components are promoted to int before subtracting, so even 32767 minus -32768 gives
    // 65535 without overflow.
    for (const size_t i : order)
        if (a[i] != b[i])
            return Sign(a[i] - b[i]);
    return 0;
}

const IAddressProtocolTranslator& OrDefault(const IAddressProtocolTranslator* translator)
{
    return translator ? *translator : GetDefaultAddressProtocolTranslator();
}

} // namespace

uint32_t ControlPointAddress::HashCode() const
{
    uint32_t sum = 0;
    // Sign extension makes -1 add 0xFFFFFFFF, and the unsigned sum wraps harmlessly. Order does
    // not matter: 1, 2 and 2, 1 both hash to 3.
    for (const int16_t component : components)
        sum += static_cast<uint32_t>(static_cast<int32_t>(component));
    return sum;
}

int ControlPointAddress::Compare(const ControlPointAddress& other) const
{
    const int n = GetNumKeywords();
    // The limit of six keeps n + 1 within the eight components. Addresses without keywords share
    // the empty prefix and take this path too: 3, 1 sorts before 2, 5, because the second index is
    // compared first and 1 is less than 5.
    const bool samePrefix = n <= 6 && other.GetNumKeywords() == n &&
                            std::equal(components.begin(), components.begin() + n, other.components.begin());
    if (samePrefix)
        return CompareComponents(*this, other, {static_cast<size_t>(n + 1), static_cast<size_t>(n)});
    return CompareComponents(*this, other, {0, 1, 2, 3, 4, 5, 6, 7});
}

bool ControlPointAddress::KeywordsMatch(const ControlPointAddress& other) const
{
    const int n = GetNumKeywords();
    // Without the equal counts, a prefix of two keywords would match an address that continues
    // with a third.
    return other.GetNumKeywords() == n &&
           std::equal(components.begin(), components.begin() + n, other.components.begin());
}

int ControlPointAddress::GetNumKeywords() const
{
    const auto firstNumber = std::find_if_not(components.begin(), components.end(), IsKeywordToken);
    return static_cast<int>(firstNumber - components.begin());
}

int16_t ControlPointAddress::GetIndex(uint8_t n, int16_t defaultValue) const
{
    for (const int16_t component : components)
        if (!IsKeywordToken(component) && n-- == 0)
            return component;
    return defaultValue;
}

void ControlPointAddress::ShiftLeft(int n)
{
    // Clamped before negating, since the most negative int has no positive counterpart. The other
    // shift always receives a positive count, so the two cannot call each other endlessly.
    if (n < 0)
        return ShiftRight(n < -static_cast<int>(kNumComponents) ? static_cast<int>(kNumComponents) : -n);
    const auto count = std::min(static_cast<size_t>(n), kNumComponents);
    // Copying forward is right for this overlap, as each target lies before its source. Shifting 1
    // to 8 left by 2 gives 3, 4, 5, 6, 7, 8, 0, 0; a count of 8 or more clears everything.
    std::copy(components.begin() + count, components.end(), components.begin());
    std::fill(components.end() - count, components.end(), 0);
}

void ControlPointAddress::ShiftRight(int n)
{
    if (n < 0)
        return ShiftLeft(n < -static_cast<int>(kNumComponents) ? static_cast<int>(kNumComponents) : -n);
    const auto count = std::min(static_cast<size_t>(n), kNumComponents);
    // Runs from the back, because a forward copy would overwrite components before they had been
    // moved.
    std::copy_backward(components.begin(), components.end() - count, components.end());
    std::fill(components.begin(), components.begin() + count, 0);
}

ControlPointAddress ControlPointAddress::ShiftedCopy(const ControlPointAddress& address, int n)
{
    ControlPointAddress copy = address;
    copy.ShiftLeft(n);
    return copy;
}

ControlPointAddress ControlPointAddress::WithComponentInserted(unsigned index, int16_t value) const
{
    ControlPointAddress copy = *this;
    if (index < kNumComponents)
    {
        // Inserting 9 at index 2 of 1, 2, 3, 4 gives 1, 2, 9, 3, 4. At index 7 the range is empty
        // and the last component is simply replaced.
        std::copy_backward(components.begin() + index, components.end() - 1, copy.components.end());
        copy[index] = value;
    }
    return copy;
}

ControlPointAddress ControlPointAddress::WithComponentRemoved(int16_t token) const
{
    ControlPointAddress copy = *this;
    // Matches by value, numbers included: removing 0 from 5, 0, 7 closes the gap and gives 5, 7.
    const auto found = std::find(copy.components.begin(), copy.components.end(), token);
    if (found != copy.components.end())
    {
        std::copy(found + 1, copy.components.end(), found);
        copy.components.back() = 0;
    }
    return copy;
}

String ControlPointAddress::ToString(bool oneBased, const IAddressProtocolTranslator* translator) const
{
    return OrDefault(translator).AddressToString(oneBased, *this);
}

AddressText ControlPointAddress::ToText(bool oneBased, const IAddressProtocolTranslator* translator) const
{
    return OrDefault(translator).AddressToText(oneBased, *this);
}

status_t ControlPointAddress::SetFromString(const char* text, bool oneBased,
                                            const IAddressProtocolTranslator* translator)
{
    return OrDefault(translator).AddressFromString(oneBased, text, *this);
}

status_t ControlPointAddress::SetFromString(const String& text, bool oneBased,
                                            const IAddressProtocolTranslator* translator)
{
    return SetFromString(text.GetCharacters(), oneBased, translator);
}

void ControlPointAddress::PrintToStream(bool oneBased, const IAddressProtocolTranslator* translator) const
{
    // The temporary text lives until the end of the full expression, so its pointer stays valid
    // throughout the call.
    std::printf("CPA %p: %s\n", static_cast<const void*>(this), ToText(oneBased, translator).CStr());
}

} // namespace zentcommon
