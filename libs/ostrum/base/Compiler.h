#pragma once

/// Has the compiler check a function's printf format against its arguments. Positions count from 1, `this` included.
#if defined(__clang__)
#define OSTRUM_PRINTF_FORMAT(formatAt, argumentsAt) __attribute__((format(printf, formatAt, argumentsAt)))
#elif defined(__GNUC__)
#define OSTRUM_PRINTF_FORMAT(formatAt, argumentsAt) __attribute__((format(gnu_printf, formatAt, argumentsAt)))
#else
#define OSTRUM_PRINTF_FORMAT(formatAt, argumentsAt)
#endif

/// Asks for a small function on a hot path to be inlined where the compiler's own measure would keep it apart.
#if defined(__GNUC__) || defined(__clang__)
#define OSTRUM_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define OSTRUM_ALWAYS_INLINE __forceinline
#else
#define OSTRUM_ALWAYS_INLINE inline
#endif

/// Asks for the cache line at an address to be fetched ahead of its use; only a hint, never a read.
#if defined(__GNUC__) || defined(__clang__)
#define OSTRUM_PREFETCH(address) __builtin_prefetch(address)
#elif defined(_MSC_VER)
#include <intrin.h>
#define OSTRUM_PREFETCH(address) _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0)
#else
#define OSTRUM_PREFETCH(address) static_cast<void>(address)
#endif
