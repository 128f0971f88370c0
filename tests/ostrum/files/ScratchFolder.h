#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace ostrum::testing
{

/// A fresh, empty folder under the temporary folder, removed with everything in it at the end of the test.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && mPath.empty(); ++attempt)
        {
            std::filesystem::path candidate = base / ("ostrum-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                mPath = candidate;
        }
        EXPECT_FALSE(mPath.empty()) << "no scratch folder under " << base;
    }

    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }

    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

    /// The path of `name` inside the folder, in the OS's own form.
    std::string operator/(const std::string& name) const { return (mPath / name).string(); }

    std::string String() const { return mPath.string(); }

    void WriteFile(const std::string& name, const std::string& content) const
    {
        std::ofstream(mPath / name, std::ios::binary) << content;
    }

private:
    std::filesystem::path mPath;
};

/// Sets or clears an environment variable of this process for a scope, and restores it afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : mName(name)
    {
        if (const char* old = std::getenv(name))
            mOld = old;
        Set(value);
    }

    ~ScopedEnvironment() { Set(mOld ? mOld->c_str() : nullptr); }

    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const char* value)
    {
#if defined(_WIN32)
        _putenv_s(mName.c_str(), value ? value : ""); // an empty value removes the variable
#else
        if (value)
            setenv(mName.c_str(), value, 1);
        else
            unsetenv(mName.c_str());
#endif
    }

    std::string mName;
    std::optional<std::string> mOld;
};

} // namespace ostrum::testing
