#pragma once

/// Has the compiler check a function's printf format against its arguments. Positions count from 1, `this` included.
#if defined(__clang__)
#define OSTRUM_PRINTF_FORMAT(formatAt, argumentsAt) __attribute__((format(printf, formatAt, argumentsAt)))
#elif defined(__GNUC__)
#define OSTRUM_PRINTF_FORMAT(formatAt, argumentsAt) __attribute__((format(gnu_printf, formatAt, argumentsAt)))
#else
#define OSTRUM_PRINTF_FORMAT(formatAt, argumentsAt)
#endif
