#include "zentcommon/connection/DiscoveryAnswers.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Log.h"

namespace zentcommon
{
namespace
{

constexpr uint32_t kAnswerWhat = FourCC("!Pr5");

/// Answers live this many periods after their last renewal.
constexpr uint64_t kExpiryPeriods = 3;

const String& SourceField()
{
    static const String name("source");
    return name;
}

const String& SystemNameField()
{
    static const String name("systemname");
    return name;
}

const String& SerialNumberField()
{
    static const String name("sernum");
    return name;
}

bool DifferentAnswers(const MessageRef& a, const MessageRef& b)
{
    return a != b && (!a || !b || !(*a == *b));
}

} // namespace

uint64_t DiscoveryAnswers::ExpiryFrom(uint64_t now) const
{
    return now == kTimeNever ? kTimeNever : now + kExpiryPeriods * mPeriod;
}

bool DiscoveryAnswers::TakeDatagram(std::span<const uint8_t> datagram, const IPAddressAndPort& group,
                                    const IPAddressAndPort& sender, uint64_t now)
{
    if (datagram.size() > kMaxAnswerBytes)
        return false;
    const MessageRef answer = ObtainMessage(datagram.data(), static_cast<uint32_t>(datagram.size()));
    if (!answer || answer->what != kAnswerWhat)
        return false;
    int32_t serialNumber = 0;
    if (answer->FindInt32(SerialNumberField(), 0, serialNumber).IsError())
        return false;
    if (answer->AddString(SourceField(), sender.ToString(true, true)).IsError())
        return false;

    Answer* result = mResults.FindOrInsert(DiscoveryReplyKey{group, sender, serialNumber});
    if (result == nullptr)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return false;
    }
    result->expiry = ExpiryFrom(now);
    if (!DifferentAnswers(result->message, answer))
        return false;
    result->message = answer;
    return true;
}

void DiscoveryAnswers::RenewAll(uint64_t now)
{
    for (auto* entry = mResults.GetFirstEntry(); entry != nullptr; entry = mResults.GetNextEntry(entry))
        entry->GetValue().expiry = ExpiryFrom(now);
}

bool DiscoveryAnswers::ForgetExpired(uint64_t now)
{
    bool forgot = false;
    for (auto* entry = mResults.GetFirstEntry(); entry != nullptr;)
    {
        auto* next = mResults.GetNextEntry(entry);
        if (entry->GetValue().expiry <= now && !AnsweredAgainInSameRound(*entry, now))
        {
            mResults.RemoveEntry(entry);
            forgot = true;
        }
        entry = next;
    }
    return forgot;
}

bool DiscoveryAnswers::AnsweredAgainInSameRound(const Entry& expired, uint64_t now) const
{
    // A module that falls silent on every path leaves all its answers of its last round to expire a few
    // milliseconds apart; taking them away one sweep at a time would report the system once more under another
    // "source" before it vanishes. An answer that the same module gave on another path less than half a period
    // later is of the same round, so the expired one waits for it. A path that is still heard renews its answer
    // a whole period later and does not hold the expired one back.
    const String* name = nullptr;
    const MessageRef& answer = expired.GetValue().message;
    if (!answer || answer->FindString(SystemNameField(), 0, name).IsError())
        return false;
    const uint64_t sameRoundUntil = SaturatingAdd(expired.GetValue().expiry, mPeriod / 2);
    for (const auto* entry = mResults.GetFirstEntry(); entry != nullptr; entry = mResults.GetNextEntry(entry))
    {
        const Answer& other = entry->GetValue();
        const String* otherName = nullptr;
        if (entry == &expired || entry->GetKey().serialNumber != expired.GetKey().serialNumber || other.expiry <= now ||
            other.expiry > sameRoundUntil || !other.message ||
            other.message->FindString(SystemNameField(), 0, otherName).IsError() || *otherName != *name)
            continue;
        return true;
    }
    return false;
}

bool DiscoveryAnswers::DescribedLastTime(const String& system, int32_t serialNumber,
                                         const DiscoveryReplyKey& path) const
{
    const auto* modules = mLastDescribing.GetValue(system);
    const DiscoveryReplyKey* last = modules != nullptr ? modules->GetValue(serialNumber) : nullptr;
    return last != nullptr && *last == path;
}

void DiscoveryAnswers::BuildSystems(Hashtable<String, MessageRef>& systems, DescribingPaths& describing) const
{
    struct ModuleAnswer
    {
        DiscoveryReplyKey from;
        MessageRef answer;
    };
    Hashtable<String, Hashtable<int32_t, ModuleAnswer>> modules;
    for (const auto* entry = mResults.GetFirstEntry(); entry != nullptr; entry = mResults.GetNextEntry(entry))
    {
        const MessageRef& answer = entry->GetValue().message;
        int32_t serialNumber = 0;
        const String* name = nullptr;
        if (!answer || answer->FindInt32(SerialNumberField(), 0, serialNumber).IsError() ||
            answer->FindString(SystemNameField(), 0, name).IsError())
            continue;
        Hashtable<int32_t, ModuleAnswer>* system = modules.FindOrInsert(*name);
        if (system == nullptr)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            continue;
        }
        // A module heard on several paths (groups, or senders within one) is described by the answer that came in
        // last, except that the answer it was last published with keeps describing it while it stays: a further
        // path then adds nothing that callers see, and a system whose answers straddle a publication is not
        // reported a second time for it.
        ModuleAnswer* module = system->GetValue(serialNumber);
        if (module == nullptr)
        {
            if (system->Put(serialNumber, ModuleAnswer{entry->GetKey(), answer}) == nullptr)
                OSTRUM_WARN_OUT_OF_MEMORY();
        }
        else if (!DescribedLastTime(*name, serialNumber, module->from))
            *module = ModuleAnswer{entry->GetKey(), answer};
    }
    const String modinfoField("modinfo");
    for (const auto* entry = modules.GetFirstEntry(); entry != nullptr; entry = modules.GetNextEntry(entry))
    {
        const MessageRef system = ObtainMessage(0);
        Hashtable<int32_t, DiscoveryReplyKey>* sources = system ? describing.FindOrInsert(entry->GetKey()) : nullptr;
        if (sources == nullptr)
            continue;
        const auto& answers = entry->GetValue();
        for (const auto* module = answers.GetFirstEntry(); module != nullptr; module = answers.GetNextEntry(module))
            if (system->AddMessage(modinfoField, module->GetValue().answer).IsError() ||
                sources->Put(module->GetKey(), module->GetValue().from) == nullptr)
                OSTRUM_WARN_OUT_OF_MEMORY();
        if (systems.Put(entry->GetKey(), system) == nullptr)
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
}

void DiscoveryAnswers::Publish(Hashtable<String, MessageRef>& changes)
{
    Hashtable<String, MessageRef> systems;
    DescribingPaths describing;
    BuildSystems(systems, describing);
    for (const auto* entry = mLastPublished.GetFirstEntry(); entry != nullptr;
         entry = mLastPublished.GetNextEntry(entry))
        if (!systems.ContainsKey(entry->GetKey()) && changes.Put(entry->GetKey(), MessageRef()) == nullptr)
            OSTRUM_WARN_OUT_OF_MEMORY();
    for (const auto* entry = systems.GetFirstEntry(); entry != nullptr; entry = systems.GetNextEntry(entry))
    {
        const MessageRef* last = mLastPublished.GetValue(entry->GetKey());
        if ((last == nullptr || DifferentAnswers(*last, entry->GetValue())) &&
            changes.Put(entry->GetKey(), entry->GetValue()) == nullptr)
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    mLastPublished.SwapContents(systems);
    mLastDescribing.SwapContents(describing);
}

} // namespace zentcommon
