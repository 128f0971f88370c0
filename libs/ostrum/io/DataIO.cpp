/*
 * Builds full reads and length measurement on the subclass's Read, Seek and GetPosition.
 */
#include "ostrum/io/DataIO.h"

namespace ostrum
{

uint32_t DataIO::ReadFully(void* buffer, uint32_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t numRead = 0;
    while (numRead < count)
    {
        const int32_t result = Read(bytes + numRead, count - numRead);
        // An error after some bytes shows only as a count below the one asked for.
        if (result <= 0)
            break;
        numRead += static_cast<uint32_t>(result);
    }
    return numRead;
}

int64_t SeekableDataIO::GetLength()
{
    const int64_t position = GetPosition();
    if (position < 0 || Seek(0, SeekOrigin::kEnd).IsError())
        return -1;
    const int64_t length = GetPosition();
    // If the way back fails, the length is withheld too, since the position was not kept.
    return Seek(position, SeekOrigin::kStart).IsSuccess() ? length : -1;
}

} // namespace ostrum
