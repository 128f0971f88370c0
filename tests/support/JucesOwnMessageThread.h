#pragma once

/// A stand-in for the message thread that JUCE's VST3 wrapper on Linux runs on a thread of its own while no plug-in
/// window has attached the host's run loop, for tests of what the plug-in does when the host's thread is not known.
/// For tests that link JUCE; call from the message thread.

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

namespace support
{

/// Runs `job` on a thread that JUCE started, made the message thread for the while; the calling thread is the message
/// thread again afterwards. False when the thread could not run or did not end within ten seconds.
inline bool RunOnJucesOwnMessageThread(std::function<void()> job)
{
    class OwnThread : public juce::Thread
    {
    public:
        explicit OwnThread(std::function<void()> work)
            : juce::Thread("JUCE's own message thread"), mWork(std::move(work))
        {
        }

        void run() override
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            mWork();
        }

    private:
        std::function<void()> mWork;
    };

    OwnThread thread(std::move(job));
    const bool ran = thread.startThread() && thread.waitForThreadToExit(10000);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    return ran;
}

} // namespace support
