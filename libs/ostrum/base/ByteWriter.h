#pragma once

#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/Status.h"

#include <span>
#include <string_view>

namespace ostrum
{

/// Writes little-endian values into a buffer that the caller has sized. A write that does not fit is dropped and
/// fails the writer for good, so an encoder writes everything and its caller asks GetStatus once.
class ByteWriter
{
public:
    explicit ByteWriter(std::span<uint8_t> buffer) : mBuffer(buffer) {}
    ByteWriter(uint8_t* buffer, size_t size) : mBuffer(buffer, size) {}

    size_t GetPosition() const { return mPosition; }
    size_t GetNumRemaining() const { return mBuffer.size() - mPosition; }

    /// The first failure: "Logic Error" for a write that did not fit, or what Fail was given.
    status_t GetStatus() const { return mStatus; }

    /// Lets an encoder report that it could not produce its bytes.
    void Fail(status_t reason)
    {
        if (mStatus.IsSuccess())
            mStatus = reason;
    }

    /// Writes each value in the width of its type.
    template <WireScalar... Ts>
    void Write(Ts... values)
    {
        if (HasRoomFor((sizeof(Ts) + ...)))
            ((StoreLittleEndian(mBuffer.data() + mPosition, values), mPosition += sizeof(Ts)), ...);
    }

    void WriteBytes(std::span<const uint8_t> bytes)
    {
        if (bytes.empty() || !HasRoomFor(bytes.size()))
            return;
        std::memcpy(mBuffer.data() + mPosition, bytes.data(), bytes.size());
        mPosition += bytes.size();
    }

    /// Writes a text and a zero byte.
    void WriteText(std::string_view text)
    {
        WriteBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        Write(uint8_t{0});
    }

    /// Replaces a value written earlier, such as a size that is known only afterwards.
    template <WireScalar T>
    void Overwrite(size_t position, T value)
    {
        if (position <= mPosition && sizeof value <= mPosition - position)
            StoreLittleEndian(mBuffer.data() + position, value);
        else
            Fail(kLogicError);
    }

private:
    bool HasRoomFor(size_t size)
    {
        if (size <= GetNumRemaining())
            return true;
        Fail(kLogicError);
        return false;
    }

    std::span<uint8_t> mBuffer;
    size_t mPosition = 0;
    status_t mStatus;
};

} // namespace ostrum
