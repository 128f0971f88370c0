#pragma once

#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace support
{

/// Switches the whole process to a locale whose decimal separator is a comma, as a host may, and back again.
/// Machines without such a locale installed get one built with the C library's own tool into the test's scratch
/// folder, where the C library is told to look for it.
class CommaLocale
{
public:
    CommaLocale() : mPrevious(std::setlocale(LC_ALL, nullptr))
    {
        for (const char* name : kNames)
            if (std::setlocale(LC_ALL, name))
                return;
#ifndef _WIN32
        const std::string folder = ::testing::TempDir() + "comma-locale";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const ProgramResult built = RunProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"},
                                               {.output = "/dev/null", .errors = "/dev/null"});
        if (built.exitCode == 0 && setenv("LOCPATH", folder.c_str(), 1) == 0)
        {
            mSetLocalePath = true;
            std::setlocale(LC_ALL, "de_DE.UTF-8");
        }
#endif
    }

    ~CommaLocale()
    {
        std::setlocale(LC_ALL, mPrevious.c_str());
#ifndef _WIN32
        if (mSetLocalePath)
            unsetenv("LOCPATH");
#endif
    }

    /// Whether the C library itself now prints a comma.
    bool IsActive() const
    {
        char text[8];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return std::string(text) == "1,5";
    }

private:
    static constexpr const char* kNames[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8",
                                             "German_Germany.1252"};
    std::string mPrevious;
    bool mSetLocalePath = false;
};

} // namespace support
