#pragma once

#include <cstdio>

/// Copies a file's bytes into a new gzip file, for log files that are compressed once closed. Any thread; nothing is
/// kept between calls.
namespace ostrum
{

enum class GzipCopyResult
{
    kDone,
    kCouldNotOpen, ///< nothing was created; errno tells why
    kFailed,       ///< the gzip file may exist, incomplete: the caller removes it
};

/// Writes everything that `in` holds from its position on into a new gzip file `gzName` at the best compression.
/// Only a copy that read to the end without a read error, wrote every byte and closed the gzip file cleanly is done.
GzipCopyResult CopyToGzipFile(std::FILE* in, const char* gzName);

} // namespace ostrum
