#include "DiscoveryResponder.h"

#include "ostrum/base/FourCC.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/net/SocketTransfer.h"
#include "support/Isolation.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"

#include <chrono>
#include <random>

namespace zentcommon::testing_support
{

using namespace ostrum;

bool DiscoveryResponder::Start(const std::vector<std::string>& interfaces)
{
    mSocket = CreateUDPSocket();
    if (!mSocket || BindUDPSocket(mSocket, kDiscoveryPort, nullptr, InvalidIPAddress, true).IsError() ||
        SetSocketBlockingEnabled(mSocket, false).IsError())
        return false;
    const std::map<std::string, unsigned> indexes = support::InterfaceIndexes();
    for (const std::string& name : interfaces)
    {
        const auto found = indexes.find(name);
        if (found == indexes.end())
            return false;
        const IPAddress group = MakeScopedGroup(kDiscoveryGroupSuffix, kLinkLocalScopePrefix, found->second);
        if (AddSocketToMulticastGroup(mSocket, group).IsError())
            return false;
    }
    mKeepGoing = true;
    mThread = std::thread([this] { Run(); });
    return true;
}

void DiscoveryResponder::Stop()
{
    mKeepGoing = false;
    if (mThread.joinable())
        mThread.join();
    mSocket.Reset();
}

void DiscoveryResponder::SetModules(std::vector<FakeModule> modules)
{
    const std::lock_guard<std::mutex> guard(mLock);
    mModules = std::move(modules);
}

void DiscoveryResponder::SetNameAnswer(std::optional<NameAnswer> answer)
{
    const std::lock_guard<std::mutex> guard(mLock);
    mNameAnswer = std::move(answer);
}

void DiscoveryResponder::SetSlowPath(const std::string& interface, uint64_t delayMicros)
{
    const std::map<std::string, unsigned> indexes = support::InterfaceIndexes();
    const auto found = indexes.find(interface);
    mSlowInterface = found == indexes.end() ? 0 : found->second;
    mSlowDelayMicros = delayMicros;
}

uint64_t DiscoveryResponder::GetLastAnswerTime(const std::string& system) const
{
    const std::lock_guard<std::mutex> guard(mLock);
    const auto found = mLastAnswers.find(system);
    return found == mLastAnswers.end() ? 0 : found->second;
}

void DiscoveryResponder::Run()
{
    struct Delayed
    {
        uint64_t due;
        MessageRef request;
        IPAddress from;
        uint16_t port;
    };
    std::vector<Delayed> delayed;
    uint8_t buffer[8192];
    while (mKeepGoing)
    {
        const uint64_t now = GetRunTimeMicros();
        for (auto it = delayed.begin(); it != delayed.end();)
        {
            if (it->due > now)
            {
                ++it;
                continue;
            }
            Answer(*it->request, it->from, it->port);
            it = delayed.erase(it);
        }

        IPAddress from;
        uint16_t port = 0;
        const int32_t bytes = ReceiveDataUDP(mSocket, buffer, sizeof buffer, false, &from, &port);
        if (bytes <= 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const MessageRef request = ObtainMessage(buffer, uint32_t(bytes));
        if (!request || request->what != FourCC("!Pc9"))
            continue;
        if (mSlowInterface != 0 && from.GetInterfaceIndex() == mSlowInterface)
        {
            if (mSlowDelayMicros != kTimeNever)
                delayed.push_back(Delayed{now + mSlowDelayMicros, request, from, port});
        }
        else
            Answer(*request, from, port);
    }
}

void DiscoveryResponder::Answer(const Message& request, const IPAddress& from, uint16_t port)
{
    const std::lock_guard<std::mutex> guard(mLock);
    int64_t tag = 0;
    if (request.FindInt64(String("tag"), 0, tag).IsSuccess())
    {
        ++mQueriesByName;
        const char* name = nullptr;
        if (!mNameAnswer || request.FindString(String("systemname"), 0, name).IsError() || mNameAnswer->system != name)
            return;
        Message answer(FourCC("!Pr5"));
        (void)answer.AddInt64(String("tag"), tag);
        if (mNameAnswer->portKey)
            (void)answer.AddInt32(String("portkey"), *mNameAnswer->portKey);
        Send(answer, from, port);
        return;
    }
    int32_t dtype = 0;
    if (request.FindInt32(String("dtype"), 0, dtype).IsError())
        return;
    if (mNoisy)
        SendNoise(from, port);
    for (const FakeModule& module : mModules)
    {
        Message answer(FourCC("!Pr5"));
        (void)answer.AddInt32(String("sernum"), module.serialNumber);
        (void)answer.AddString(String("systemname"), String(module.system.c_str()));
        (void)answer.AddString(String("mlname"), String(("module " + std::to_string(module.serialNumber)).c_str()));
        Send(answer, from, port);
        mLastAnswers[module.system] = GetRunTimeMicros();
    }
}

void DiscoveryResponder::Send(const Message& message, const IPAddress& to, uint16_t port)
{
    const ByteBufferRef flat = FlattenToByteBuffer(message);
    if (flat)
        (void)SendDataUDP(mSocket, flat->GetBuffer(), flat->GetNumBytes(), false, to, port);
}

void DiscoveryResponder::SendNoise(const IPAddress& to, uint16_t port)
{
    std::minstd_rand random(mNoiseSeed++);
    std::vector<uint8_t> noise(1 + random() % 1500);
    for (uint8_t& byte : noise)
        byte = uint8_t(random());
    (void)SendDataUDP(mSocket, noise.data(), uint32_t(noise.size()), false, to, port);

    for (const char* system : {"Cut", "Oversized"})
    {
        Message answer(FourCC("!Pr5"));
        (void)answer.AddInt32(String("sernum"), 99);
        (void)answer.AddString(String("systemname"), String(system));
        const ByteBufferRef flat = FlattenToByteBuffer(answer);
        if (!flat)
            continue;
        std::vector<uint8_t> bytes(flat->GetBuffer(), flat->GetBuffer() + flat->GetNumBytes());
        if (std::string(system) == "Cut")
            bytes.resize(bytes.size() - 3);
        else
            bytes.resize(5000, 0); // an answer at its head, and more than a receiver takes
        (void)SendDataUDP(mSocket, bytes.data(), uint32_t(bytes.size()), false, to, port);
    }
}

} // namespace zentcommon::testing_support
