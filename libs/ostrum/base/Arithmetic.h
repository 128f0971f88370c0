#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

/// Integer arithmetic that is defined for every operand, for numbers that come from a peer or a user. The first
/// operand decides the type.
namespace ostrum
{

template <std::integral T>
constexpr T WrappingAdd(T a, std::type_identity_t<T> b)
{
    return static_cast<T>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

template <std::integral T>
constexpr T WrappingSubtract(T a, std::type_identity_t<T> b)
{
    return static_cast<T>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

template <std::integral T>
constexpr T WrappingMultiply(T a, std::type_identity_t<T> b)
{
    return static_cast<T>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

template <std::integral T>
constexpr T WrappingNegate(T a)
{
    return WrappingSubtract(T{0}, a);
}

/// The absolute value, which for the smallest number fits only the unsigned type.
template <std::integral T>
constexpr std::make_unsigned_t<T> Magnitude(T a)
{
    return static_cast<std::make_unsigned_t<T>>(std::cmp_less(a, 0) ? WrappingNegate(a) : a);
}

template <std::integral T>
constexpr T SaturatingAdd(T a, std::type_identity_t<T> b)
{
    using Limits = std::numeric_limits<T>;
    if (std::cmp_less(b, 0))
        return a < Limits::min() - b ? Limits::min() : static_cast<T>(a + b);
    return a > Limits::max() - b ? Limits::max() : static_cast<T>(a + b);
}

template <std::integral T>
constexpr T SaturatingSubtract(T a, std::type_identity_t<T> b)
{
    using Limits = std::numeric_limits<T>;
    if (std::cmp_less(b, 0))
        return a > Limits::max() + b ? Limits::max() : static_cast<T>(a - b);
    return a < Limits::min() + b ? Limits::min() : static_cast<T>(a - b);
}

template <std::integral T>
constexpr T SaturatingMultiply(T a, std::type_identity_t<T> b)
{
    using Limits = std::numeric_limits<T>;
    const T limit = std::cmp_less(a, 0) != std::cmp_less(b, 0) ? Limits::min() : Limits::max();
    return a != 0 && Magnitude(b) > Magnitude(limit) / Magnitude(a) ? limit : WrappingMultiply(a, b);
}

/// The nearest number that `To` can hold.
template <std::integral To, std::integral From>
constexpr To SaturatingCast(From value)
{
    using Limits = std::numeric_limits<To>;
    if (std::cmp_less(value, Limits::min()))
        return Limits::min();
    return std::cmp_greater(value, Limits::max()) ? Limits::max() : static_cast<To>(value);
}

/// Truncates towards zero and stops at the limits of `To`. NaN gives 0.
template <std::integral To, std::floating_point From>
constexpr To SaturatingCast(From value)
{
    using Limits = std::numeric_limits<To>;
    if (value <= static_cast<From>(Limits::min()))
        return Limits::min();
    if (value >= static_cast<From>(Limits::max()))
        return Limits::max();
    return value == value ? static_cast<To>(value) : To{0};
}

} // namespace ostrum
