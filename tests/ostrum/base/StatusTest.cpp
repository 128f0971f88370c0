/*
 * Checks that a status is known by its text and that statuses built from error codes carry the C
 * library's text for them. Failing calls and chosen codes are turned into statuses, whose
 * descriptions are compared with what strerror gives. The last part differs by platform, since
 * system codes include Winsock's on Windows and are errno values elsewhere.
 */
#include "ostrum/base/Status.h"

#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace ostrum
{
namespace
{

using ::testing::StrEq;

TEST(Status, SuccessReadsOkAndFailuresTheirOwnText)
{
    EXPECT_STREQ(kSuccess.Describe(), "OK");
    EXPECT_STREQ(kBadArgument.Describe(), "Bad Argument");
    EXPECT_TRUE(status_t().IsSuccess());
    EXPECT_EQ(status_t(std::string("Bad Data").c_str()), kBadData); // equal by text, not by address
}

TEST(OSErrorStatus, CarriesTheCLibrarysTextForErrno)
{
    EXPECT_EQ(std::fopen("/this/folder/is/not/there/file.txt", "rb"), nullptr);
    const int reported = errno;
    const std::string expected = std::strerror(reported);
    EXPECT_THAT(StatusFromErrno().Describe(), StrEq(expected));
    EXPECT_THAT(StatusFromErrorCode({ENOENT, std::generic_category()}).Describe(), StrEq(std::strerror(ENOENT)));
}

TEST(OSErrorStatus, TextOutlivesTheCLibrarysOwnBuffer)
{
    // Unknown codes are the ones that the C library prints into a buffer that its next call reuses.
    constexpr int kFirst = 12345;
    constexpr int kSecond = 12346;
    const std::string firstText = std::strerror(kFirst);
    // Both statuses are made before either is described, so a status that merely pointed into the
    // shared buffer would show the text of 12346 for 12345.
    const status_t first = StatusFromErrorCode({kFirst, std::generic_category()});
    const status_t second = StatusFromErrorCode({kSecond, std::generic_category()});
    (void)std::strerror(kSecond);

    EXPECT_THAT(first.Describe(), StrEq(firstText));
    EXPECT_THAT(second.Describe(), StrEq(std::strerror(kSecond)));
    // EXPECT_EQ on two char pointers compares addresses, so a second, equal copy of the text would
    // fail here.
    EXPECT_EQ(StatusFromErrorCode({kFirst, std::generic_category()}).Describe(), first.Describe()); // kept once
}

TEST(OSErrorStatus, ACodeOfZeroIsStillAFailure)
{
    // Zero usually means no error, yet a status built from a code must not read as success.
    EXPECT_EQ(StatusFromErrorCode({0, std::generic_category()}), kError);
}

#ifdef _WIN32
TEST(OSErrorStatus, WinsockCodesReadAsTheSystemDescribesThem)
{
    using ::testing::HasSubstr;
    using ::testing::Not;
    constexpr int kConnectionRefused = 10061; // WSAECONNREFUSED
    const status_t status = StatusFromErrorCode({kConnectionRefused, std::system_category()});
    EXPECT_TRUE(status.IsError());
    // The first letter is left out so that "Unknown" and "unknown" both match.
    EXPECT_THAT(status.Describe(), Not(HasSubstr("nknown")));
    EXPECT_THAT(status.Describe(), HasSubstr("refused"));
}
#else
TEST(OSErrorStatus, LastSystemErrorIsErrnoHere)
{
    errno = EACCES;
    EXPECT_THAT(StatusFromLastSystemError().Describe(), StrEq(std::strerror(EACCES)));
    EXPECT_THAT(StatusFromErrorCode({ENOENT, std::system_category()}).Describe(), StrEq(std::strerror(ENOENT)));
}
#endif

} // namespace
} // namespace ostrum
