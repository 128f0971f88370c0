#pragma once

#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/Status.h"

#include <span>
#include <string_view>

namespace ostrum
{

/// Reads little-endian values from bytes that nobody vouches for. A read that does not fit answers "Bad Data" and
/// changes neither the position nor its result. The bytes must outlive the reader and every view taken from it.
class ByteReader
{
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : mBytes(bytes) {}
    ByteReader(const uint8_t* bytes, size_t size) : mBytes(bytes, size) {}

    size_t GetPosition() const { return mPosition; }
    size_t GetNumRemaining() const { return mBytes.size() - mPosition; }
    bool IsAtEnd() const { return mPosition == mBytes.size(); }

    /// The unread bytes, which stay unread.
    std::span<const uint8_t> PeekRemaining() const { return mBytes.subspan(mPosition); }

    /// Reads all of the values in turn, or none.
    template <WireScalar... Ts>
    status_t Read(Ts&... values)
    {
        if ((sizeof(Ts) + ...) > GetNumRemaining())
            return kBadData;
        ((values = LoadLittleEndian<Ts>(Take(sizeof(Ts)).data())), ...);
        return kSuccess;
    }

    /// Reads a uint32 item count, refusing more items than could follow.
    status_t ReadCount(uint32_t& count, size_t minBytesPerItem)
    {
        ByteReader ahead = *this;
        uint32_t claimed = 0;
        OSTRUM_RETURN_ON_ERROR(ahead.Read(claimed));
        if (minBytesPerItem > 0 && claimed > ahead.GetNumRemaining() / minBytesPerItem)
            return kBadData;
        *this = ahead;
        count = claimed;
        return kSuccess;
    }

    /// Hands out the next `size` bytes without copying them.
    status_t ReadView(size_t size, std::span<const uint8_t>& view)
    {
        if (size > GetNumRemaining())
            return kBadData;
        view = Take(size);
        return kSuccess;
    }

    /// Hands out the next `size` bytes, or as many as remain.
    std::span<const uint8_t> ReadAtMost(size_t size) { return Take(std::min(size, GetNumRemaining())); }

    /// Fills `out` with the next bytes.
    status_t ReadBytes(std::span<uint8_t> out)
    {
        std::span<const uint8_t> view;
        OSTRUM_RETURN_ON_ERROR(ReadView(out.size(), view));
        std::copy(view.begin(), view.end(), out.begin());
        return kSuccess;
    }

    /// Reads a text and its zero byte. Where that is missing, the text ends with the bytes.
    std::string_view ReadText()
    {
        const std::span<const uint8_t> rest = PeekRemaining();
        const auto length = static_cast<size_t>(std::find(rest.begin(), rest.end(), 0) - rest.begin());
        return {reinterpret_cast<const char*>(ReadAtMost(length + 1).data()), length};
    }

    status_t Skip(size_t size)
    {
        std::span<const uint8_t> skipped;
        return ReadView(size, skipped);
    }

private:
    std::span<const uint8_t> Take(size_t size)
    {
        const std::span<const uint8_t> taken = mBytes.subspan(mPosition, size);
        mPosition += size;
        return taken;
    }

    std::span<const uint8_t> mBytes;
    size_t mPosition = 0;
};

} // namespace ostrum
