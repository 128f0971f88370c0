#include "zentcommon/normalizers/FloatNormalizers.h"
#include "zentcommon/normalizers/NormalizerLookup.h"

#include "ostrum/files/ScratchFolder.h"
#include "zentcommon/settings/CoreSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zentcommon
{
namespace
{

using ostrum::testing::ScratchFolder;

void SetHome(const char* value)
{
#if defined(_WIN32)
    SetEnvironmentVariableA("HOME", value);
#else
    setenv("HOME", value, 1);
#endif
}

float CoarseStep(const NormalizerRef& ref)
{
    return dynamic_cast<const FloatControlPointValueNormalizer&>(*ref).GetIncrement().GetFloat();
}

/// 0 when, in a process whose settings folder holds the value-normalisation marker or not, the coarse level steps
/// are as expected; else 1, with the reason on stderr. The toggle is read once, when the levels are first made.
int CheckLevelStepsInFreshProcess(bool withMarker)
{
    const ScratchFolder home;
    SetHome(home.String().c_str());
    if (withMarker)
        std::filesystem::create_directories(std::string(GetCoreSettingsFolderPath().GetCharacters()) +
                                            "enable_fogbugz_10961");
    const float expected = withMarker ? 0.1f : 1.0f;
    const float level = CoarseStep(GetNormalizerForDataType(12));
    const float extended = CoarseStep(GetExtendedLevelNormalizer(false));
    const float makeup = CoarseStep(GetMakeupGainNormalizer(false));
    const float fine = CoarseStep(GetLevelNormalizer(true));
    if (level != expected || extended != expected || makeup != 1.0f || fine != 0.1f)
    {
        std::fprintf(stderr, "steps %g %g %g %g\n", level, extended, makeup, fine);
        return 1;
    }
    return 0;
}

TEST(LevelNormalizers, CoarseStepsFollowTheValueNormalizationMarker)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckLevelStepsInFreshProcess(true)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(CheckLevelStepsInFreshProcess(false)), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zentcommon
