/*
 * Copies one flattenable object into another of any class by writing the source's byte form into a
 * scratch buffer and letting the target read it back.
 */
#include "ostrum/message/Flattenable.h"

#include "ostrum/base/Assert.h"

#include <array>
#include <memory>
#include <new>

namespace ostrum
{

status_t Flattenable::CopyFromImplementation(const Flattenable& source)
{
    constexpr uint32_t kStackBytes = 256;
    const uint32_t numBytes = source.FlattenedSize();

    std::array<uint8_t, kStackBytes> stackBytes;
    std::unique_ptr<uint8_t[]> heapBytes;
    uint8_t* bytes = stackBytes.data();
    // A form of exactly 256 bytes still fits the stack array; one of 257 takes the heap block.
    if (numBytes > kStackBytes)
    {
        heapBytes.reset(new (std::nothrow) uint8_t[numBytes]);
        if (!heapBytes)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
        bytes = heapBytes.get();
    }

    ByteWriter out(bytes, numBytes);
    source.Flatten(out);
    OSTRUM_RETURN_ON_ERROR(out.GetStatus());
    if (out.GetPosition() != numBytes)
        return kLogicError; // a source that writes less than it announced would leave bytes unset
    // The scratch bytes end with this call, so an Unflatten override must copy whatever it keeps.
    return Unflatten(bytes, numBytes);
}

} // namespace ostrum
