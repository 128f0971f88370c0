#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/net/Socket.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/// A stand-in for the processor modules on the sandbox's network: plain UDP sockets on the discovery port that
/// join the discovery group on the named interfaces and answer as modules do. A discovery ping ("dtype") gets one
/// '!Pr5' per module; a query by name ("tag") gets, when it names the system that `nameAnswer` is set for, the tag
/// echoed with the configured "portkey". Everything may be changed while it runs.
namespace zentcommon::testing_support
{

struct FakeModule
{
    std::string system;
    int32_t serialNumber = 0;
};

struct NameAnswer
{
    std::string system;
    std::optional<int32_t> portKey; ///< left out of the answer when empty
};

class DiscoveryResponder
{
public:
    /// Opens the socket and joins the group on each interface; false when that fails.
    bool Start(const std::vector<std::string>& interfaces);
    void Stop();
    ~DiscoveryResponder() { Stop(); }

    void SetModules(std::vector<FakeModule> modules);
    void SetNameAnswer(std::optional<NameAnswer> answer);

    /// Before each discovery answer, also sends random bytes, a cut answer and an answer padded past 4096 bytes
    /// that names the systems "Cut" and "Oversized".
    void SetNoisy(bool noisy) { mNoisy = noisy; }

    /// Answers the pings that reach it through `interface` only after `delayMicros`, as a slower path to the same
    /// modules would; never with `kTimeNever`. Pings by any other way are answered at once.
    void SetSlowPath(const std::string& interface, uint64_t delayMicros);

    /// When a module of `system` last answered; 0 when none has.
    uint64_t GetLastAnswerTime(const std::string& system) const;
    uint32_t GetQueriesByName() const { return mQueriesByName; }

private:
    void Run();
    void Answer(const ostrum::Message& request, const ostrum::IPAddress& from, uint16_t port);
    void Send(const ostrum::Message& message, const ostrum::IPAddress& to, uint16_t port);
    void SendNoise(const ostrum::IPAddress& to, uint16_t port);

    ostrum::ConstSocketRef mSocket;
    std::thread mThread;
    std::atomic<bool> mKeepGoing = false;
    std::atomic<bool> mNoisy = false;
    std::atomic<uint32_t> mSlowInterface = 0;
    std::atomic<uint64_t> mSlowDelayMicros = 0;
    std::atomic<uint32_t> mQueriesByName = 0;
    mutable std::mutex mLock;
    std::vector<FakeModule> mModules;
    std::optional<NameAnswer> mNameAnswer;
    std::map<std::string, uint64_t> mLastAnswers;
    uint32_t mNoiseSeed = 12345;
};

} // namespace zentcommon::testing_support
