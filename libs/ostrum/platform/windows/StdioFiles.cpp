#include "ostrum/platform/StdioFiles.h"

#include <stdio.h>

namespace ostrum::platform
{

bool SeekFile(std::FILE* file, int64_t offset, int whence)
{
    return _fseeki64(file, offset, whence) == 0;
}

int64_t TellFile(std::FILE* file)
{
    return _ftelli64(file);
}

} // namespace ostrum::platform
