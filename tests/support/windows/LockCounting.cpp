// Windows's locks cannot be counted from inside the program.

#include "support/LockCounter.h"

namespace support
{
std::optional<size_t> LockCounter::GetCount() const
{
    return std::nullopt;
}
} // namespace support
