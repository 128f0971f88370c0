/*
 * Handles the -write_seeds= option before libFuzzer begins its run. The start-up hook scans the
 * arguments, and the first match makes the target's seeds in memory, writes them as numbered files
 * and ends the process with the outcome as exit code. Without the option, control goes back to
 * libFuzzer with the arguments unchanged.
 */
#include "FuzzSeeds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace
{

constexpr const char* kWriteSeedsFlag = "-write_seeds=";

int WriteSeedsTo(const std::filesystem::path& folder)
{
    std::vector<fuzz::Seed> seeds;
    fuzz::WriteFuzzSeeds(seeds);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
    {
        std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        // An empty seed is how the seed builders report failure. It ends the run with 1, though
        // seeds of lower index are already on disk.
        if (seeds[i].empty())
        {
            std::fprintf(stderr, "seed %zu could not be written\n", i);
            return 1;
        }
        const std::filesystem::path file = folder / ("seed-" + std::to_string(i));
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        if (!out)
        {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), folder.c_str());
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
    {
        const char* argument = (*argv)[i];
        if (std::strncmp(argument, kWriteSeedsFlag, std::strlen(kWriteSeedsFlag)) == 0)
            std::exit(WriteSeedsTo(argument + std::strlen(kWriteSeedsFlag)));
    }
    return 0;
}
