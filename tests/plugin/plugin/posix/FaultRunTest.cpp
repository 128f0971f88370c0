// The built bundle, loaded in this process as a host loads it, keeps following a simulated system by name while
// automation plays and the system fails under it, round after round: the system is killed and started afresh (or
// killed again while the plug-in reconnects), goes mute and speaks again (or only its links do), or its network link
// goes down and up (at its end, or at the plug-in's). After each round the system holds the host's automation again,
// every change gesture that the host saw begin has ended, and the process has as many threads and descriptors as
// before; its heap, once settled, grows by no more than a quarter KiB a round and a little slack, and its resident
// memory by no more than the allocator's slack.
//
// AMBIT_FAULT_ROUNDS sets the number of rounds (default 9: each fault once plainly, once in its variant, and once
// plainly again after the baseline) and AMBIT_FAULT_SEED the seed of the faults' durations (default 1). Each
// round prints one line; the last two sum the run up. The system lives in a network namespace of its own behind a
// veth pair that the program makes with `ip link`, so the program must run as root of its sandbox
// (tests/support/run-isolated).
//
// The plug-in's window is open throughout, on a display of the test's own, as a sound designer's would be while a
// pass is recorded: JUCE then runs the plug-in's messages on the host's run loop, the one thread from which the
// system's touches may become host gestures.

#include "host/HostedPlugin.h"
#include "host/PluginWindow.h"
#include "simulator/Simulator.h"
#include "zentcommon/connection/ProcessCounts.h"

#include <gmock/gmock.h>

#include <malloc.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

using zentcommon::testing_support::CountOpenDescriptors;
using zentcommon::testing_support::CountThreads;
using Clock = std::chrono::steady_clock;

constexpr const char* kSystemName = "Hall";
/// The channel that the restored state selects, and its index on the wire.
constexpr int kSelectedChannel = 3;
/// How long the plug-in may take to come back once the fault is over: finding the system again by discovery after
/// a change of interfaces waits for the change to settle (five seconds) and for the next search.
constexpr auto kRecovery = std::chrono::seconds(30);
/// How long the plug-in may take to notice that its system is gone and end the gestures it holds open.
constexpr auto kLossNoticed = std::chrono::seconds(10);
/// A link found by name that hears nothing is given up within this: a keep-alive after a quiet second, pings after
/// two, and ten pings 100 ms apart, with room to spare.
constexpr auto kSilenceNoticed = std::chrono::seconds(6);
/// The automation moves X, Y and the crossfade this often, so that something is sent whenever the link comes up.
constexpr double kAutomationStepSeconds = 0.25;
/// A run of this many rounds plays automation this long at most; a round that needed longer has failed anyway.
constexpr double kAutomationSecondsPerRound = 60.0;
/// Rounds before the baseline of threads, descriptors and resident memory is taken: the first of each fault and of
/// each variant fills pools and caches, the window's among them (the pages and texts that each fault makes it draw).
constexpr int kWarmUpRounds = 6;
/// What resident memory may grow by over the checked rounds, for the allocator's own slack.
constexpr long kResidentSlackKiB = 4096;
/// The heap is read as the median figure of this many rounds running, two of each fault and variant: a single round
/// may end with 50 to 130 KiB more or less held than the rounds around it, which the next rounds give back or take
/// again.
constexpr int kHeapWindowRounds = 12;
/// The round by which the heap has settled: until about the twentieth it climbs, by some 200 KiB after the warm-up,
/// mostly as JUCE's cache of the texts that the window lays out to draw (drawFittedText's, at most 128 of some 6.4 KiB
/// each) takes in each text the window draws for the first time.
constexpr int kHeapSettledRounds = 24;
/// What the heap may grow by per round after it has settled, and once over the whole run. Settled, it stays level for
/// tens of rounds at a time and now and then steps up by some KiB, as when the cache of laid-out texts takes in a text
/// (it cannot pass its bound); so the bar holds however many rounds run, while a leak of 1 KiB a round fails any run of
/// 120 rounds or more.
constexpr double kHeapGrowthPerRoundKiB = 0.25;
constexpr long kHeapSlackKiB = 64;
/// A run too short to settle (ctest's) compares the median of its checked rounds with the heap after the warm-up,
/// with room for the cache that is still filling: it catches what a lost connection leaves behind each round.
constexpr long kShortRunHeapSlackKiB = 256;

int environmentNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
} // namespace

// The sanitizers' runtimes answer this; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();

namespace
{

/// A sanitizer's allocator holds freed blocks back for a while, so resident memory tells nothing there.
constexpr bool kResidentMemoryTells = false;

/// The heap that the program holds now.
size_t heapInUseBytes()
{
    return __sanitizer_get_current_allocated_bytes();
}
#else
constexpr bool kResidentMemoryTells = true;

/// The heap that the program holds now. The blocks that glibc keeps in its per-thread caches for reuse count as held
/// here, and those caches fill slowly, up to seven blocks of each small size per thread, which over a few hundred
/// rounds makes some 0.3 KiB a round that is no one's; so the run wants the caches off
/// (GLIBC_TUNABLES=glibc.malloc.tcache_count=0), as scripts/faults and ctest run it.
size_t heapInUseBytes()
{
    return mallinfo2().uordblks;
}
#endif

/// Whether the heap's figure includes what the allocator's per-thread caches hold.
bool threadCachesCounted()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables == nullptr || std::strstr(tunables, "glibc.malloc.tcache_count=0") == nullptr;
#endif
}

/// The heap over the rounds: the median figure of the rounds of the baseline against the median of the rounds of the
/// end, and what the growth between them may be.
struct HeapGrowth
{
    std::array<int, 2> baselineRounds{}; ///< first and last
    std::array<int, 2> endRounds{};
    long baselineKiB = 0;
    long endKiB = 0;
    long barKiB = 0;

    long grownKiB() const { return endKiB - baselineKiB; }
    int roundsBetween() const { return std::max(1, endRounds[1] - baselineRounds[1]); }
};

/// The heap's growth from the figure of each round (heapKiB[0] is round 1's).
HeapGrowth heapGrowth(const std::vector<long>& heapKiB)
{
    const int rounds = static_cast<int>(heapKiB.size());
    const auto median = [&](int first, int last)
    {
        std::vector<long> figures(heapKiB.begin() + (first - 1), heapKiB.begin() + last);
        const auto middle = figures.begin() + static_cast<std::ptrdiff_t>(figures.size() / 2);
        std::nth_element(figures.begin(), middle, figures.end());
        return *middle;
    };
    HeapGrowth growth;
    if (rounds >= kHeapSettledRounds + 2 * kHeapWindowRounds)
    {
        growth.baselineRounds = {kHeapSettledRounds - kHeapWindowRounds + 1, kHeapSettledRounds};
        growth.endRounds = {rounds - kHeapWindowRounds + 1, rounds};
        growth.barKiB =
            kHeapSlackKiB + std::lround(kHeapGrowthPerRoundKiB * static_cast<double>(rounds - kHeapSettledRounds));
    }
    else
    {
        const int warmedUp = std::min(kWarmUpRounds, rounds);
        growth.baselineRounds = {warmedUp, warmedUp};
        growth.endRounds = {std::min(warmedUp + 1, rounds), rounds};
        growth.barKiB = kShortRunHeapSlackKiB;
    }
    growth.baselineKiB = median(growth.baselineRounds[0], growth.baselineRounds[1]);
    growth.endKiB = median(growth.endRounds[0], growth.endRounds[1]);
    return growth;
}

/// The plug-in's saved form, byte by byte: a tree of two children, the parameters' (the selected channel, an int of
/// 5 bytes) and the client's (the system's name, a text with its type and its zero).
juce::MemoryBlock stateFollowingTheSystemByName()
{
    std::vector<uint8_t> bytes;
    auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + std::strlen(t) + 1); };
    auto raw = [&](std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); };
    text("TessaronControllerState");
    raw({0x00, 0x01, 0x02});
    text("TGO_PluginParameters");
    raw({0x01, 0x01});
    text("TGO_SelectedChannelIndex");
    raw({0x01, 0x05, 0x01, static_cast<uint8_t>(kSelectedChannel), 0x00, 0x00, 0x00});
    raw({0x00});
    text("TessaronClient_TessaronClient");
    raw({0x01, 0x01});
    text("TessaronClient_ConnectedSystemName");
    raw({0x01, static_cast<uint8_t>(std::strlen(kSystemName) + 2), 0x05});
    text(kSystemName);
    raw({0x00});
    return {bytes.data(), bytes.size()};
}

/// JUCE for the whole program, on the thread that runs the tests, which is then the host's message thread.
class JuceEnvironment : public testing::Environment
{
public:
    void SetUp() override { mJuce.emplace(); }
    void TearDown() override { mJuce.reset(); }

private:
    std::optional<juce::ScopedJuceInitialiser_GUI> mJuce;
};

testing::Environment* const kJuce = testing::AddGlobalTestEnvironment(new JuceEnvironment);

/// The change gestures that the host sees on every parameter of an instance, from whichever thread reports them; one
/// from another thread than the host's message thread is a fault.
class GestureLedger : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLedger(juce::AudioPluginInstance& instance) : mParameters(instance.getParameters())
    {
        mOpen.assign(static_cast<size_t>(mParameters.size()), 0);
        for (auto* parameter : mParameters)
            parameter->addListener(this);
    }

    ~GestureLedger() override
    {
        for (auto* parameter : mParameters)
            parameter->removeListener(this);
    }

    /// The names of the parameters with a gesture open now.
    std::vector<std::string> open() const
    {
        const std::lock_guard lock(mLock);
        std::vector<std::string> names;
        for (size_t i = 0; i < mOpen.size(); ++i)
            if (mOpen[i] != 0)
                names.push_back(mParameters[static_cast<int>(i)]->getName(100).toStdString());
        return names;
    }

    int numBegun() const
    {
        const std::lock_guard lock(mLock);
        return mNumBegun;
    }

    /// Begins while one was open, ends with none open, and gestures from another thread than the host's.
    std::vector<std::string> faults() const
    {
        const std::lock_guard lock(mLock);
        return mFaults;
    }

private:
    void parameterValueChanged(int, float) override {}

    void parameterGestureChanged(int index, bool starting) override
    {
        const std::lock_guard lock(mLock);
        if (index < 0 || static_cast<size_t>(index) >= mOpen.size())
            return;
        int& open = mOpen[static_cast<size_t>(index)];
        const std::string name = mParameters[index]->getName(100).toStdString();
        if (!juce::MessageManager::existsAndIsCurrentThread())
            mFaults.push_back("a gesture on " + name + " came from another thread than the host's");
        if (starting)
        {
            ++mNumBegun;
            if (open != 0)
                mFaults.push_back("a second gesture began on " + name);
            open = 1;
        }
        else
        {
            if (open == 0)
                mFaults.push_back("a gesture ended on " + name + " without one open");
            open = 0;
        }
    }

    const juce::Array<juce::AudioProcessorParameter*> mParameters;
    mutable std::mutex mLock;
    std::vector<int> mOpen;
    int mNumBegun = 0;
    std::vector<std::string> mFaults;
};

/// Handles the host's messages until `done` holds or the time is up; false when it is up.
bool dispatchUntil(const std::function<bool()>& done, Clock::duration patience)
{
    const auto deadline = Clock::now() + patience;
    while (!done())
    {
        if (Clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

void dispatchFor(Clock::duration time)
{
    (void)dispatchUntil([] { return false; }, time);
}

/// Where the simulated system runs: a thread in a network namespace of its own, joined to the program's by a veth
/// pair (fault0 on this side, fault1 on the system's), so that the plug-in reaches the system across a link that
/// can go down, as a system on another machine, and not through loopback. The system's own thread, and every socket
/// that it opens, is in that namespace because it is started from this thread. Needs root of the sandbox.
class SystemHost
{
public:
    SystemHost() : mThread([this] { serve(); })
    {
        std::unique_lock lock(mLock);
        mChanged.wait(lock, [&] { return mTid != 0 || mFailed; });
        if (mFailed)
            return;
        const std::string tid = std::to_string(mTid);
        mReady = std::system("ip link add fault0 type veth peer name fault1") == 0 &&
                 std::system(("ip link set fault1 netns " + tid).c_str()) == 0 &&
                 std::system("ip link set fault0 up") == 0;
        mSetUp = true;
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return mInsideReady || mFailed; });
        mReady = mReady && !mFailed;
    }

    ~SystemHost()
    {
        {
            const std::lock_guard lock(mLock);
            mStopping = true;
            mSetUp = true;
        }
        mChanged.notify_all();
        mThread.join();
        (void)std::system("ip link del fault0 2>/dev/null");
    }

    SystemHost(const SystemHost&) = delete;
    SystemHost& operator=(const SystemHost&) = delete;

    bool ready() const { return mReady; }

    /// Runs the job on the host's thread and waits for it.
    void run(std::function<void()> job)
    {
        std::unique_lock lock(mLock);
        mJobs.push_back(std::move(job));
        const size_t ticket = mNumPosted += 1;
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return mNumDone >= ticket; });
    }

    /// Takes the system's end of the pair down, and so the link of both ends, or brings it up again; or the
    /// program's own end, which the plug-in's process sees go.
    bool setLink(bool up, bool ours = false)
    {
        const std::string command = std::string("ip link set ") + (ours ? "fault0" : "fault1") + (up ? " up" : " down");
        if (ours)
            return std::system(command.c_str()) == 0;
        bool done = false;
        run([&] { done = std::system(command.c_str()) == 0; });
        return done;
    }

private:
    void serve()
    {
        std::unique_lock lock(mLock);
        if (unshare(CLONE_NEWNET) != 0)
        {
            mFailed = true;
            mChanged.notify_all();
            return;
        }
        mTid = static_cast<pid_t>(syscall(SYS_gettid));
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return mSetUp; });
        // Addresses usable at once, as in the program's own namespace.
        mInsideReady = !mStopping && std::system("ip link set lo up") == 0 &&
                       std::system("echo 0 >/proc/sys/net/ipv6/conf/all/accept_dad") == 0 &&
                       std::system("echo 0 >/proc/sys/net/ipv6/conf/fault1/accept_dad") == 0 &&
                       std::system("ip link set fault1 up") == 0;
        mFailed = !mInsideReady;
        mChanged.notify_all();
        while (true)
        {
            mChanged.wait(lock, [&] { return mStopping || !mJobs.empty(); });
            if (mJobs.empty())
                return;
            std::function<void()> job = std::move(mJobs.front());
            mJobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
            ++mNumDone;
            mChanged.notify_all();
        }
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<std::function<void()>> mJobs;
    size_t mNumPosted = 0;
    size_t mNumDone = 0;
    pid_t mTid = 0;
    bool mSetUp = false;
    bool mInsideReady = false;
    bool mFailed = false;
    bool mStopping = false;
    bool mReady = false;
    std::thread mThread;
};

enum class Fault
{
    kill,
    mute,
    linkDown,
};

/// A fault, and how it goes.
struct FaultPlan
{
    Fault fault = Fault::kill;
    /// Killed again while the plug-in connects anew; only the links mute, so pings are still answered; the link
    /// taken down at the program's end.
    bool variant = false;
    double seconds = 0.0;
    /// How long after the first start the second kill comes.
    double gapSeconds = 0.0;
};

const char* describe(const FaultPlan& plan)
{
    switch (plan.fault)
    {
        case Fault::kill: return plan.variant ? "killed twice" : "killed";
        case Fault::mute: return plan.variant ? "links mute" : "mute";
        case Fault::linkDown: return plan.variant ? "our link down" : "link down";
    }
    return "?";
}

/// A point of the host's automation and the value that the system must then hold.
struct Step
{
    double seconds;
    float x;         ///< normalised
    float crossfade; ///< normalised
};

/// X walks through 181 values from -900 to 900 while Y stays at 0 (one time base on the wire), and the crossfade
/// through 41 values from -50 to 50, so that a value left over from before a fault is never the one now playing.
std::vector<Step> automationSteps(double seconds)
{
    std::vector<Step> steps;
    for (int i = 0; i * kAutomationStepSeconds < seconds; ++i)
    {
        const float x = -900.0f + 10.0f * static_cast<float>(i * 7 % 181);
        const float crossfade = -50.0f + 2.5f * static_cast<float>(i * 3 % 41);
        steps.push_back({i * kAutomationStepSeconds, (x / 1000.0f + 1.0f) / 2.0f, (crossfade / 100.0f + 1.0f) / 2.0f});
    }
    return steps;
}

zentcommon::ControlPointAddress address(const std::string& text)
{
    zentcommon::ControlPointAddress parsed;
    EXPECT_TRUE(simulator::ParseAddress(text, parsed).IsSuccess()) << text;
    return parsed;
}

struct Counts
{
    int threads = -1;
    int descriptors = -1;

    friend bool operator==(const Counts&, const Counts&) = default;
};

Counts countsNow()
{
    return {CountThreads().value_or(-1), CountOpenDescriptors().value_or(-1)};
}

/// The host with the bundle playing automation into it, and the simulated system it follows.
class FaultRig
{
public:
    FaultRig()
    {
        if (!mHost.ready())
        {
            ADD_FAILURE() << "cannot give the system a namespace and a link of its own (not root of the sandbox?)";
            return;
        }
        mSettings.systemName = kSystemName;
        startSystem();

        juce::String error;
        mPlugin = host::HostedPlugin::load(juce::File(AMBIT_VST3_BUNDLE), error);
        if (mPlugin == nullptr)
        {
            ADD_FAILURE() << error;
            return;
        }
        mGestures.emplace(mPlugin->instance());
        mWindow = host::PluginWindow::show(*mPlugin);
        if (mWindow == nullptr)
        {
            ADD_FAILURE() << "the plug-in shows no window";
            return;
        }
        mX = mPlugin->findParameter("X");
        mY = mPlugin->findParameter("Y");
        mCrossfade = mPlugin->findParameter("Crossfade");
        mPlugin->restorePluginState(stateFollowingTheSystemByName());
        mPlugin->prepare();
    }

    ~FaultRig()
    {
        mPlayer.reset();
        mWindow.reset();
        mGestures.reset();
        mPlugin.reset();
        stopSystem();
    }

    bool loaded() const
    {
        return mSystem != nullptr && mPlugin != nullptr && mWindow != nullptr && mX >= 0 && mY >= 0 && mCrossfade >= 0;
    }

    void play(double seconds)
    {
        mSteps = automationSteps(seconds);
        std::vector<host::AutomationPoint> points;
        for (const Step& step : mSteps)
        {
            points.push_back({step.seconds, mX, step.x});
            points.push_back({step.seconds, mY, 0.5f});
            points.push_back({step.seconds, mCrossfade, step.crossfade});
        }
        mPlayer = std::make_unique<host::AudioPlayer>(*mPlugin, std::move(points));
        mPlayer->start();
    }

    /// Whether the system holds the step of the automation that is playing now.
    bool agrees() const
    {
        if (mSystem == nullptr)
            return false;
        const double now = mPlayer->getSecondsPlayed();
        const auto next = std::upper_bound(mSteps.begin(), mSteps.end(), now,
                                           [](double seconds, const Step& step) { return seconds < step.seconds; });
        if (next == mSteps.begin())
            return false;
        const Step& step = *std::prev(next);
        const std::string channel = std::to_string(kSelectedChannel);
        const zentcommon::ControlPointValue position =
            mSystem->GetValue(address("MatrixRow Trajectory TimeBase " + channel));
        const zentcommon::ControlPointValue crossfade =
            mSystem->GetValue(address("TimeBase MatrixRow Trajectory Crossfade " + channel));
        const auto& timeBase = position.GetTimeBase();
        if (timeBase == nullptr || !timeBase->HasPoint() || crossfade.GetType() != zentcommon::CPV_TYPE_FLOAT)
            return false;
        return std::abs(timeBase->pt.x - (step.x * 2.0f - 1.0f) * 1000.0f) < 0.01f &&
               std::abs(timeBase->pt.y) < 0.01f &&
               std::abs(crossfade.GetFloat() - (step.crossfade * 2.0f - 1.0f)) < 1e-4f;
    }

    /// Touches the position of the channel at the system and waits until the host sees the gesture begin.
    ::testing::AssertionResult touchPosition()
    {
        const int before = mGestures->numBegun();
        mSystem->Touch(simulator::TouchSubject::kPosition, kSelectedChannel, true);
        if (!dispatchUntil([&] { return mGestures->numBegun() > before; }, kRecovery))
            return ::testing::AssertionFailure() << "the host saw no gesture begin for the system's touch";
        return ::testing::AssertionSuccess();
    }

    /// Drops what the system has heard, which it keeps for tests that ask and this one never does, so that the heap
    /// after a round holds none of it.
    void forgetWhatTheSystemHeard()
    {
        if (mSystem != nullptr)
            (void)mSystem->TakeHeard();
    }

    void releasePosition() { mSystem->Touch(simulator::TouchSubject::kPosition, kSelectedChannel, false); }

    void startSystem()
    {
        std::string error;
        mHost.run(
            [&]
            {
                auto system = std::make_unique<simulator::Simulator>(mSettings);
                if (system->Start().IsSuccess())
                    mSystem = std::move(system);
                else
                    error = system->GetStartError();
            });
        ASSERT_NE(mSystem, nullptr) << error;
    }

    /// As a process that is killed: its sockets close at once, and what it held is gone.
    void stopSystem()
    {
        mHost.run([&] { mSystem.reset(); });
    }

    /// The fault, and the system back as it was.
    ::testing::AssertionResult inflict(const FaultPlan& plan)
    {
        const auto duration = seconds(plan.seconds);
        switch (plan.fault)
        {
            case Fault::kill:
            {
                stopSystem();
                // Gone is gone: whatever the system held touched has been let go.
                const bool released = dispatchUntil([&] { return mGestures->open().empty(); }, kLossNoticed);
                dispatchFor(duration);
                startSystem();
                if (plan.variant && mSystem != nullptr)
                {
                    dispatchFor(seconds(plan.gapSeconds));
                    stopSystem();
                    dispatchFor(seconds(0.5));
                    startSystem();
                }
                if (mSystem == nullptr)
                    return ::testing::AssertionFailure() << "the system did not start again";
                if (!released)
                    return ::testing::AssertionFailure() << "the gestures stayed open while the system was gone: "
                                                         << ::testing::PrintToString(mGestures->open());
                break;
            }
            case Fault::mute:
            {
                // With only the links mute the pings are still answered, so the link may well be kept.
                if (plan.variant)
                    mSystem->SetLinksMuted(true);
                else
                    mSystem->SetMuted(true);
                const bool released = outlast(duration) || plan.variant;
                if (plan.variant)
                    mSystem->SetLinksMuted(false);
                else
                    mSystem->SetMuted(false);
                if (!released)
                    return ::testing::AssertionFailure() << "the gestures stayed open while the system was mute: "
                                                         << ::testing::PrintToString(mGestures->open());
                break;
            }
            case Fault::linkDown:
            {
                if (!mHost.setLink(false, plan.variant))
                    return ::testing::AssertionFailure() << "cannot take the link down";
                const bool released = outlast(duration);
                if (!mHost.setLink(true, plan.variant))
                    return ::testing::AssertionFailure() << "cannot bring the link up again";
                if (!released)
                    return ::testing::AssertionFailure() << "the gestures stayed open while the link was down: "
                                                         << ::testing::PrintToString(mGestures->open());
                break;
            }
        }
        return ::testing::AssertionSuccess();
    }

    static Clock::duration seconds(double value)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
    }

    /// Waits out a fault that leaves the link open; false when it lasted long enough for the plug-in to find the
    /// system silent and end its gestures, and they stayed open.
    bool outlast(Clock::duration duration)
    {
        const auto start = Clock::now();
        bool released = false;
        (void)dispatchUntil(
            [&]
            {
                released = released || mGestures->open().empty();
                return false;
            },
            duration);
        return released || Clock::now() - start < kSilenceNoticed;
    }

    const GestureLedger& gestures() const { return *mGestures; }

private:
    SystemHost mHost;
    simulator::SimulatorSettings mSettings;
    std::unique_ptr<simulator::Simulator> mSystem;
    std::unique_ptr<host::HostedPlugin> mPlugin;
    std::optional<GestureLedger> mGestures;
    std::unique_ptr<host::PluginWindow> mWindow;
    std::unique_ptr<host::AudioPlayer> mPlayer;
    std::vector<Step> mSteps;
    int mX = -1;
    int mY = -1;
    int mCrossfade = -1;
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(FaultRun, ThePluginFollowsItsSystemAgainAfterEveryFaultAndKeepsNothingOfIt)
{
    const int rounds = std::max(1, environmentNumber("AMBIT_FAULT_ROUNDS", 9));
    const int seed = environmentNumber("AMBIT_FAULT_SEED", 1);
    std::mt19937 random(static_cast<uint32_t>(seed));

    FaultRig rig;
    ASSERT_TRUE(rig.loaded());
    rig.play(kAutomationSecondsPerRound * (rounds + 1));
    ASSERT_TRUE(dispatchUntil([&] { return rig.agrees(); }, kRecovery)) << "the plug-in never reached its system";

    const Counts start = countsNow();
    std::optional<Counts> baseline;
    long baselineResident = 0;
    std::vector<long> heapKiB;
    std::vector<double> recoveries;
    const auto runStart = Clock::now();
    std::printf("fault run: %d rounds, seed %d; at the start %d threads, %d descriptors, %ld KiB resident\n", rounds,
                seed, start.threads, start.descriptors, residentKiB());
    if (threadCachesCounted())
        std::printf("fault run: the heap counts what glibc's thread caches hold, which grows for hundreds of rounds; "
                    "set GLIBC_TUNABLES=glibc.malloc.tcache_count=0 to leave it out\n");

    for (int round = 1; round <= rounds; ++round)
    {
        FaultPlan plan;
        plan.fault = static_cast<Fault>((round - 1) % 3);
        // Every other fault of a kind, the variant; the first of each is plain.
        plan.variant = (round - 1) / 3 % 2 == 1;
        // Short enough, at times, that the link outlives the fault, and long enough, at others, that it is lost.
        plan.seconds = std::uniform_real_distribution<double>(0.2, 8.0)(random);
        plan.gapSeconds = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << ": " << describe(plan) << " for " << plan.seconds << " s");

        ASSERT_TRUE(rig.touchPosition());
        ASSERT_TRUE(rig.inflict(plan));
        const auto healed = Clock::now();
        rig.releasePosition();

        ASSERT_TRUE(dispatchUntil([&] { return rig.agrees(); }, kRecovery))
            << "the system does not hold the host's automation again";
        ASSERT_TRUE(dispatchUntil([&] { return rig.gestures().open().empty(); }, kRecovery))
            << "gestures left open: " << ::testing::PrintToString(rig.gestures().open());
        const double recovery = secondsSince(healed);
        recoveries.push_back(recovery);
        ASSERT_THAT(rig.gestures().faults(), testing::IsEmpty());

        // Threads and sockets of a lost link are ended and closed on their own threads, soon after.
        const Counts expected = baseline.value_or(start);
        const bool settled = dispatchUntil([&] { return countsNow() == expected; }, std::chrono::seconds(10));
        const Counts counts = countsNow();
        EXPECT_TRUE(settled) << "threads " << counts.threads << " (were " << expected.threads << "), descriptors "
                             << counts.descriptors << " (were " << expected.descriptors << ")";
        rig.forgetWhatTheSystemHeard();
        heapKiB.push_back(static_cast<long>(heapInUseBytes() / 1024));
        if (round == std::min(kWarmUpRounds, rounds))
        {
            baseline = counts;
            baselineResident = residentKiB();
        }
        std::printf("round %3d: %-13s for %.2f s, back after %.2f s; %d threads, %d descriptors, %ld KiB resident, "
                    "%ld KiB heap\n",
                    round, describe(plan), plan.seconds, recovery, counts.threads, counts.descriptors, residentKiB(),
                    heapKiB.back());
        std::fflush(stdout);
        if (!settled)
            return;
    }

    const long residentGrowth = residentKiB() - baselineResident;
    const HeapGrowth heap = heapGrowth(heapKiB);
    std::sort(recoveries.begin(), recoveries.end());
    std::printf("fault run: %d rounds in %.0f s; back after %.2f s (median), %.2f s (longest); after round %d, "
                "resident memory grew by %ld KiB\n",
                rounds, secondsSince(runStart), recoveries[recoveries.size() / 2], recoveries.back(),
                std::min(kWarmUpRounds, rounds), residentGrowth);
    std::printf("fault run: the heap was %ld KiB (median) in rounds %d-%d and %ld KiB in rounds %d-%d, so it grew by "
                "%ld KiB, %.2f KiB per round; the bar is %ld KiB\n",
                heap.baselineKiB, heap.baselineRounds[0], heap.baselineRounds[1], heap.endKiB, heap.endRounds[0],
                heap.endRounds[1], heap.grownKiB(), static_cast<double>(heap.grownKiB()) / heap.roundsBetween(),
                heap.barKiB);
    if (kResidentMemoryTells)
    {
        EXPECT_LE(residentGrowth, kResidentSlackKiB) << "resident memory grew over the rounds";
    }
    EXPECT_LE(heap.grownKiB(), heap.barKiB) << "the heap grew over the rounds";
}

} // namespace
