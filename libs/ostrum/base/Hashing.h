#pragma once

#include <cstddef>
#include <cstdint>

/// Both hashes end up in checksums and multicast addresses that peers compute too, so they are the same on every
/// platform and at every alignment, and must stay bit-exact.
namespace ostrum
{

/// MurmurHash2.
uint32_t HashBytes(const void* bytes, size_t count, uint32_t seed = 0);

/// MurmurHash64A.
uint64_t HashBytes64(const void* bytes, size_t count, uint32_t seed = 0);

} // namespace ostrum
