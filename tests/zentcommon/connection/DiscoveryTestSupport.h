/*
 * Lets a test play the dispatch thread and check what discovery told its targets. A test hands a
 * PumpedMechanism to the code under test and then calls PumpUntil or PumpFor, which run the queued
 * callbacks on the calling thread. Updates that arrive in those callbacks are flattened by
 * RecordingTarget into HeardUpdate values. The target has no lock, so its fields should be read on
 * the thread that pumps.
 */
#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/message/Message.h"
#include "ostrum/threads/CallbackMechanism.h"
#include "zentcommon/connection/CoreDiscoveryModule.h"

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

/// The dispatch side of the discovery tests: the test's own thread is the dispatch thread and pumps the mechanism.
namespace zentcommon::testing_support
{

class PumpedMechanism : public ostrum::ICallbackMechanism
{
protected:
    // There is no sleeping thread to wake: PumpUntil dispatches again about every 5 ms. A callback
    // queued while the test is not pumping waits for the next pump.
    void WakeDispatchThread() override {}
};

/// One DiscoveryUpdate as a target heard it.
struct HeardUpdate
{
    std::string system;
    bool vanished = false;
    std::vector<int32_t> serialNumbers; ///< of "modinfo", in order
    uint64_t time = 0;
    std::vector<std::string> sources; ///< the last "source" of each module
};

inline void PrintTo(const HeardUpdate& update, std::ostream* out)
{
    *out << update.system << (update.vanished ? " vanished" : " modules");
    for (int32_t serial : update.serialNumbers)
        *out << ' ' << serial;
    for (const std::string& source : update.sources)
        *out << " from " << source;
    *out << " at " << update.time;
}

class RecordingTarget : public IDiscoveryNotificationTarget
{
public:
    std::vector<HeardUpdate> updates;
    int sleeps = 0;
    int wakes = 0;

    void DiscoveryUpdate(const ostrum::String& systemName, const ostrum::MessageRef& system) override
    {
        // A null `system` is how a target learns that the system is gone, so it sets `vanished`
        // and leaves both lists empty.
        HeardUpdate update{systemName.GetCharacters(), !system, {}, ostrum::GetRunTimeMicros()};
        ostrum::MessageRef module;
        for (uint32_t i = 0; system && system->FindMessage(ostrum::String("modinfo"), i, module).IsSuccess(); ++i)
        {
            int32_t serial = -1;
            (void)module->FindInt32(ostrum::String("sernum"), 0, serial);
            update.serialNumbers.push_back(serial);
            const ostrum::String* source = nullptr;
            // The last value has index count - 1. With no values that would wrap to 4294967295, so
            // index 0 is asked for instead.
            const uint32_t count = module->GetNumValuesInName(ostrum::String("source"));
            (void)module->FindString(ostrum::String("source"), count == 0 ? 0 : count - 1, source);
            // Adds an entry even when the module names no source, so sources[i] and
            // serialNumbers[i] describe the same module.
            update.sources.push_back(source ? source->GetCharacters() : "");
        }
        updates.push_back(update);
    }
    void ComputerIsAboutToSleep() override { ++sleeps; }
    void ComputerJustWokeUp() override { ++wakes; }

    size_t CountFor(const std::string& system) const
    {
        size_t count = 0;
        for (const HeardUpdate& update : updates)
            count += update.system == system ? 1 : 0;
        return count;
    }
};

/// Dispatches until `condition` holds or the time runs out; whether it held.
template <typename Condition>
bool PumpUntil(PumpedMechanism& mechanism, Condition condition, uint64_t timeoutMicros)
{
    const uint64_t giveUp = ostrum::GetRunTimeMicros() + timeoutMicros;
    while (true)
    {
        mechanism.DispatchCallbacks();
        if (condition())
            return true;
        // The deadline is checked after the dispatch and the condition, so even a timeout of 0
        // gives one dispatch and one check.
        if (ostrum::GetRunTimeMicros() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/// Dispatches for the whole span.
inline void PumpFor(PumpedMechanism& mechanism, uint64_t micros)
{
    (void)PumpUntil(
        mechanism, [] { return false; }, micros);
}

} // namespace zentcommon::testing_support
