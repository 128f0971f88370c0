/*
 * Stops a debugger through SIGTRAP, and aborts if execution goes on.
 */
#include "ostrum/base/Assert.h"

#include <csignal>
#include <cstdlib>

namespace ostrum
{

void Crash()
{
    std::raise(SIGTRAP);
    std::abort();
}

} // namespace ostrum
