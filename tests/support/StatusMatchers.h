/*
 * Compares status results with kSuccess, and makes GoogleTest print a failing status_t as its
 * description in brackets.
 */
#pragma once

#include "ostrum/base/Status.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ostrum
{

inline void PrintTo(status_t status, std::ostream* out)
{
    *out << '[' << status.Describe() << ']';
}

} // namespace ostrum

#define EXPECT_OK(...) EXPECT_EQ((__VA_ARGS__), ::ostrum::kSuccess)
#define ASSERT_OK(...) ASSERT_EQ((__VA_ARGS__), ::ostrum::kSuccess)
