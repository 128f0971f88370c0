/*
 * Passes reads, writes and seeks to one owned stdio stream; with no stream held, transfers and the
 * position give -1 and Seek gives kBadObject.
 */
#include "ostrum/io/FileDataIO.h"

#include "ostrum/platform/StdioFiles.h"

#include <algorithm>
#include <cstdint>

namespace ostrum
{

void FileDataIO::SetFile(std::FILE* file)
{
    // Closes the old stream before the assignment; afterwards Shutdown would close the new one.
    Shutdown();
    mFile = file;
}

int32_t FileDataIO::Read(void* buffer, uint32_t size)
{
    if (!mFile)
        return -1;
    // The cap keeps the count within int32_t. A count of 0, which a size of 0 also gives, becomes
    // -1.
    const size_t result = std::fread(buffer, 1, std::min<uint32_t>(size, INT32_MAX), mFile);
    return result > 0 ? static_cast<int32_t>(result) : -1;
}

int32_t FileDataIO::Write(const void* bytes, uint32_t size)
{
    if (!mFile)
        return -1;
    const size_t result = std::fwrite(bytes, 1, std::min<uint32_t>(size, INT32_MAX), mFile);
    return result > 0 ? static_cast<int32_t>(result) : -1;
}

void FileDataIO::FlushOutput()
{
    if (mFile)
        (void)std::fflush(mFile);
}

void FileDataIO::Shutdown()
{
    if (!mFile)
        return;
    (void)std::fclose(mFile);
    // Cleared so that a second Shutdown, such as the destructor's, does not close the stream
    // twice.
    mFile = nullptr;
    mSelectSocket.Reset();
}

status_t FileDataIO::Seek(int64_t offset, int32_t whence)
{
    if (!mFile)
        return kBadObject;
    if (whence < 0 || whence > 2)
        return kBadArgument;
    constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return platform::SeekFile(mFile, offset, kWhence[whence]) ? kSuccess : StatusFromErrno();
}

int64_t FileDataIO::GetPosition() const
{
    return mFile ? platform::TellFile(mFile) : -1;
}

} // namespace ostrum
