// The Linux VST3 module loaded, used and unloaded again and again, as hosts do while they scan and load sessions:
// each round leaves no thread, no descriptor and, under valgrind's leak checker, no memory behind. Through the
// module's entry points and the VST3 interfaces alone, as a host that is not JUCE would do it.

#include "zentcommon/connection/ProcessCounts.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <gmock/gmock.h>

#include <dlfcn.h>
#include <valgrind/memcheck.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace
{

using zentcommon::testing_support::CountOpenDescriptors;
using zentcommon::testing_support::CountThreads;

const Steinberg::TUID kFUnknownIid = INLINE_UID(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
const Steinberg::TUID kPluginBaseIid = INLINE_UID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

/// One round: load the module, create the plug-in's audio component, initialise and terminate it, release
/// everything, unload. False with a note when a step fails.
::testing::AssertionResult loadUseAndUnload(const char* module)
{
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return ::testing::AssertionFailure() << "dlopen: " << dlerror();

    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto moduleEntry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<Exit>(dlsym(handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
    if (!moduleEntry || !moduleExit || !getFactory || !moduleEntry(handle))
    {
        dlclose(handle);
        return ::testing::AssertionFailure() << "the module's entry points are missing or refuse";
    }

    ::testing::AssertionResult result = ::testing::AssertionFailure() << "no audio effect class";
    if (Steinberg::IPluginFactory* factory = getFactory())
    {
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info{};
            if (factory->getClassInfo(i, &info) != Steinberg::kResultOk ||
                std::strcmp(info.category, kVstAudioEffectClass) != 0)
                continue;
            void* object = nullptr;
            if (factory->createInstance(info.cid, kFUnknownIid, &object) != Steinberg::kResultOk || !object)
            {
                result = ::testing::AssertionFailure() << "the audio component cannot be created";
                break;
            }
            auto* component = static_cast<Steinberg::FUnknown*>(object);
            void* base = nullptr;
            if (component->queryInterface(kPluginBaseIid, &base) == Steinberg::kResultOk && base)
            {
                auto* pluginBase = static_cast<Steinberg::IPluginBase*>(base);
                pluginBase->initialize(nullptr);
                pluginBase->terminate();
                pluginBase->release();
                result = ::testing::AssertionSuccess();
            }
            component->release();
            break;
        }
        factory->release();
    }
    moduleExit();
    if (dlclose(handle) != 0)
        return ::testing::AssertionFailure() << "dlclose: " << dlerror();
    if (void* stillThere = dlopen(module, RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose(stillThere);
        return ::testing::AssertionFailure() << "the module stays loaded after its last dlclose";
    }
    return result;
}

/// Waits for the counts to come back to at most the given ones: threads that have been told to end may take a
/// moment to be gone from the process's list.
bool countsReturnTo(int threads, int descriptors)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (CountThreads().value_or(0) <= threads && CountOpenDescriptors().value_or(0) <= descriptors)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/// What valgrind's leak checker finds lost now, in blocks and in bytes: the memory that nothing points to any more,
/// as what a module kept in its own data is once the module has gone. (The C library's bookkeeping of threads that
/// have ended is only possibly lost, and varies from one check to the next.)
struct LostMemory
{
    unsigned long blocks = 0;
    unsigned long bytes = 0;
};

/// Asks for a leak check; `onlyGrowth` reports only the losses that grew since the last one.
LostMemory checkForLeaks(bool onlyGrowth)
{
    if (onlyGrowth)
        VALGRIND_DO_ADDED_LEAK_CHECK;
    else
        VALGRIND_DO_LEAK_CHECK;
    LostMemory lost;
    [[maybe_unused]] unsigned long dubious = 0;
    [[maybe_unused]] unsigned long reachable = 0;
    [[maybe_unused]] unsigned long suppressed = 0;
    VALGRIND_COUNT_LEAK_BLOCKS(lost.blocks, dubious, reachable, suppressed);
    VALGRIND_COUNT_LEAKS(lost.bytes, dubious, reachable, suppressed);
    return lost;
}

TEST(PluginModule, LoadedAndUnloadedRepeatedlyLosesNoMemory)
{
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "needs valgrind's leak checker, as the test plugin_module_unload_leaks runs it";

    // The first round may leave for good what the process keeps of the libraries that the module needs.
    ASSERT_TRUE(loadUseAndUnload(AMBIT_VST3_MODULE));
    const LostMemory first = checkForLeaks(false);
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(loadUseAndUnload(AMBIT_VST3_MODULE)) << "round " << round;
    const LostMemory later = checkForLeaks(true);
    EXPECT_EQ(later.blocks, first.blocks) << "valgrind's report above names the losses of each round";
    EXPECT_EQ(later.bytes, first.bytes);
}

TEST(PluginModule, LoadedAndUnloadedRepeatedlyLeavesNoThreadOrDescriptor)
{
    // A sanitizer's runtime starts a helper thread of its own with the process's first thread; make it start now,
    // so that it counts as the process's and not as the module's.
    std::thread([] {}).join();
    const int processThreads = CountThreads().value();

    // The first round lets the process load what stays for good (the C++ and system libraries the module needs).
    ASSERT_TRUE(loadUseAndUnload(AMBIT_VST3_MODULE));
    ASSERT_TRUE(countsReturnTo(processThreads, std::numeric_limits<int>::max())) << "the first round's threads stay";
    const int threads = CountThreads().value();
    const int descriptors = CountOpenDescriptors().value();

    for (int round = 0; round < 5; ++round)
    {
        ASSERT_TRUE(loadUseAndUnload(AMBIT_VST3_MODULE)) << "round " << round;
        EXPECT_TRUE(countsReturnTo(threads, descriptors))
            << "round " << round << ": " << CountThreads().value() << " threads (before " << threads << "), "
            << CountOpenDescriptors().value() << " descriptors (before " << descriptors << ")";
    }
}

} // namespace
