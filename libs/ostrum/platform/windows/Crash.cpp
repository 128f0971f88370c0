/*
 * Raises a breakpoint exception, then aborts if execution continues past it.
 */
#include "ostrum/base/Assert.h"

#include <cstdlib>

#include <windows.h>

namespace ostrum
{

void Crash()
{
    RaiseException(EXCEPTION_BREAKPOINT, 0, 0, nullptr);
    std::abort();
}

} // namespace ostrum
