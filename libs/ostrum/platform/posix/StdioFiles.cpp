/*
 * Gives stdio streams 64-bit positions and opens a path for reading only if it is a regular file.
 * The check is made on the opened descriptor, so the file that was checked is the one that is
 * read.
 */
#include "ostrum/platform/StdioFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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

std::FILE* OpenRegularFileForReading(const char* path, const char* mode)
{
    // Without O_NONBLOCK, opening a pipe would wait for a writer before it could be told from a file.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat info
    {
    };
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        // Saved before close, which may overwrite errno.
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(descriptor);
        errno = reason;
        return nullptr;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    std::FILE* file = nullptr;
    // The flag was wanted only for the opening, so it is taken off before the stream is made. On
    // success the stream owns the descriptor, and fclose closes both.
    if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = fdopen(descriptor, mode);
    if (!file)
    {
        const int reason = errno;
        close(descriptor);
        errno = reason;
    }
    return file;
}

} // namespace ostrum::platform
