#pragma once

#include <string_view>
#include <system_error>

namespace ostrum
{

/// The result of an operation: success, or a text that names the failure.
/// One pointer wide, immutable, and safe to hand to another thread.
class [[nodiscard]] status_t
{
public:
    constexpr status_t() = default;

    /// `description` must stay valid for as long as the library is loaded.
    constexpr explicit status_t(const char* description) : mDescription(description) {}

    constexpr bool IsSuccess() const { return mDescription == nullptr; }
    constexpr bool IsError() const { return mDescription != nullptr; }

    /// The failure's text, or "OK".
    constexpr const char* Describe() const { return mDescription ? mDescription : "OK"; }

    friend constexpr bool operator==(status_t a, status_t b)
    {
        if (a.IsSuccess() || b.IsSuccess())
            return a.IsSuccess() == b.IsSuccess();
        return std::string_view(a.mDescription) == b.mDescription;
    }

private:
    const char* mDescription = nullptr;
};

inline constexpr status_t kSuccess;
inline constexpr status_t kError{"Error"};
inline constexpr status_t kOutOfMemory{"Out of Memory"};
inline constexpr status_t kUnimplemented{"Unimplemented"};
inline constexpr status_t kAccessDenied{"Access Denied"};
inline constexpr status_t kDataNotFound{"Data not Found"};
inline constexpr status_t kFileNotFound{"File not Found"};
inline constexpr status_t kBadArgument{"Bad Argument"};
inline constexpr status_t kBadData{"Bad Data"};
inline constexpr status_t kBadObject{"Bad Object"};
inline constexpr status_t kTimedOut{"Timed Out"};
inline constexpr status_t kIOError{"I/O Error"};
inline constexpr status_t kLockFailed{"Lock Failed"};
inline constexpr status_t kTypeMismatch{"Type Mismatch"};
inline constexpr status_t kZLibError{"ZLib Error"};
inline constexpr status_t kSSLError{"SSL Error"};
inline constexpr status_t kLogicError{"Logic Error"};

/// The failure that the operating system or the C library reported, in its own words. Windows and Winsock codes belong
/// to `std::system_category()`, values of `errno` to `std::generic_category()`. The text lives as long as the library,
/// whatever the C library does with its own buffers; after 96 different codes, further ones read "Error". Never
/// success: a code of 0 gives "Error". Any thread.
///
/// Each failure is described by the facility that reported it: a C library call by StatusFromErrno, a call of the
/// OS's own interface by StatusFromLastSystemError, a socket call by the socket layer's own error.
status_t StatusFromErrorCode(std::error_code code);

/// The failure that `errno` holds now.
status_t StatusFromErrno();

/// The calling thread's last error of the OS's own calls (`GetLastError` on Windows, `errno` elsewhere).
status_t StatusFromLastSystemError();

} // namespace ostrum

/// Leaves the calling function with the expression's status if that is a failure.
#define OSTRUM_RETURN_ON_ERROR(...)                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const ::ostrum::status_t ostrumFailure = (__VA_ARGS__); ostrumFailure.IsError())                           \
            return ostrumFailure;                                                                                      \
    } while (false)
