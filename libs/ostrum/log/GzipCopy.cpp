/*
 * Pumps a stdio stream through zlib in pieces of 128 KiB, with one flag that a missing buffer, a
 * short write, a read error or a failed close clears. The input stream stays open for the caller.
 */
#include "ostrum/log/GzipCopy.h"

#include "ostrum/base/Assert.h"

#include <memory>
#include <new>

#include <zlib.h>

namespace ostrum
{

GzipCopyResult CopyToGzipFile(std::FILE* in, const char* gzName)
{
    constexpr size_t kCopyBufferSize = 128 * 1024;
    const gzFile out = gzopen(gzName, "wb9");
    if (!out)
        return GzipCopyResult::kCouldNotOpen;
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
    if (!buffer)
        OSTRUM_WARN_OUT_OF_MEMORY();
    bool copied = buffer != nullptr;
    while (copied)
    {
        const size_t numRead = std::fread(buffer.get(), 1, kCopyBufferSize, in);
        if (numRead == 0)
            break;
        copied = gzwrite(out, buffer.get(), static_cast<unsigned>(numRead)) == static_cast<int>(numRead);
    }
    // A read error is no end of the file, and gzclose writes what zlib still holds.
    copied = copied && !std::ferror(in);
    // gzclose stands left of the && so that it runs, and releases the stream, after a failure too.
    copied = gzclose(out) == Z_OK && copied;
    return copied ? GzipCopyResult::kDone : GzipCopyResult::kFailed;
}

} // namespace ostrum
