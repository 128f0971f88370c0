#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz
{

/// Fails the input unless `condition` holds: prints `what` and aborts, so that libFuzzer keeps the input as a finding.
inline void Check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace fuzz
