#include "ostrum/base/Status.h"

#include "ostrum/base/Immortal.h"
#include "ostrum/platform/SystemError.h"

#include <array>
#include <cerrno>
#include <mutex>
#include <new>
#include <string>

namespace ostrum
{
namespace
{

/// Keeps the text of each error code met so far, since a status only points at its text: the C library's buffers are
/// overwritten by the next call.
class ErrorTexts
{
public:
    /// Null when there is no room left for another text.
    const char* Find(std::error_code code)
    {
        const std::lock_guard lock(mMutex);
        for (Entry& entry : mEntries)
        {
            if (!entry.code)
                return Fill(entry, code);
            if (entry.code == code)
                return entry.text.data();
        }
        return nullptr;
    }

private:
    struct Entry
    {
        std::error_code code;
        std::array<char, 160> text{};
    };

    static const char* Fill(Entry& entry, std::error_code code)
    {
        if (code.category() == std::system_category())
        {
            // The standard library's text for these is not the OS's on every platform (Winsock codes among them).
            if (!platform::DescribeSystemError(code.value(), entry.text))
                return nullptr;
        }
        else
        {
            try
            {
                code.message().copy(entry.text.data(), entry.text.size() - 1);
            }
            catch (const std::bad_alloc&)
            {
                return nullptr;
            }
        }
        entry.code = code;
        return entry.text.data();
    }

    std::mutex mMutex;
    std::array<Entry, 96> mEntries;
};

} // namespace

status_t StatusFromErrorCode(std::error_code code)
{
    static Immortal<ErrorTexts> texts;
    const char* text = code ? texts->Find(code) : nullptr;
    return text ? status_t(text) : kError;
}

status_t StatusFromErrno()
{
    return StatusFromErrorCode({errno, std::generic_category()});
}

status_t StatusFromLastSystemError()
{
    return StatusFromErrorCode({platform::GetLastSystemError(), std::system_category()});
}

} // namespace ostrum
