#include "ostrum/platform/StdioFiles.h"

#include <sys/types.h>

#include <stdio.h>

namespace ostrum::platform
{

static_assert(sizeof(off_t) == 8, "stdio positions must be 64 bits wide");

bool SeekFile(std::FILE* file, int64_t offset, int whence)
{
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

int64_t TellFile(std::FILE* file)
{
    return static_cast<int64_t>(ftello(file));
}

} // namespace ostrum::platform
