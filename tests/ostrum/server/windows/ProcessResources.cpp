#include "../ProcessResources.h"

#include <windows.h>

namespace ostrum::testing_support
{

// Socket handles are not bounded by a per-process descriptor table here.
bool AllowOpenDescriptors(uint32_t /*count*/)
{
    return true;
}

uint64_t GetProcessCPUMicros()
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto micros = [](const FILETIME& time)
    { return ((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 10; };
    return micros(kernel) + micros(user);
}

} // namespace ostrum::testing_support
