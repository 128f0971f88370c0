// Reads every input as a run of datagrams heard by discovery, each behind a control byte and a uint16 size: bits 0
// and 1 of the control byte pick one of four senders, bit 2 one of two groups, bits 3 to 5 how many quarter periods
// pass before it arrives, and bit 6 whether the systems are published after it, as the discovery thread does when
// what it knows has changed. Each datagram is also read as a name lookup's answer. Every published system must be
// well formed, and no answer may make discovery crash or grow without bound.

#include "FuzzCheck.h"
#include "FuzzSeeds.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/message/Message.h"
#include "zentcommon/connection/DiscoveryAnswers.h"
#include "zentcommon/connection/ServiceDiscoveryDataIO.h"

#include <cstdint>
#include <span>
#include <vector>

namespace
{

using namespace zentcommon;

constexpr uint64_t kPeriodMicros = 1000000;
constexpr uint8_t kPublishBit = 0x40;
constexpr int64_t kLookupTag = 0x1234567890;

const IPAddressAndPort kSenders[] = {
    IPAddressAndPort(IPAddress(0x0A000001, 0), 38100), IPAddressAndPort(IPAddress(0x0A000002, 0), 38100),
    IPAddressAndPort(IPAddress(0x0A000001, 0), 38200), IPAddressAndPort(IPAddress(1, 0xFE80000000000000ull, 2), 38100)};
const IPAddressAndPort kGroups[] = {IPAddressAndPort(IPAddress(0xEFFF0001, 0), 38000),
                                    IPAddressAndPort(IPAddress(0xEFFF0002, 0), 38000)};

void CheckPublished(const Hashtable<String, MessageRef>& changes)
{
    for (const auto* entry = changes.GetFirstEntry(); entry != nullptr; entry = changes.GetNextEntry(entry))
    {
        const MessageRef& system = entry->GetValue();
        if (!system)
            continue;
        MessageRef module;
        fuzz::Check(system->FindMessage(String("modinfo"), 0, module).IsSuccess() && static_cast<bool>(module),
                    "a published system describes no module");
        for (uint32_t i = 0; system->FindMessage(String("modinfo"), i, module).IsSuccess(); ++i)
        {
            const String* name = nullptr;
            fuzz::Check(module->FindString(String("systemname"), 0, name).IsSuccess() && *name == entry->GetKey(),
                        "a module is published under another system's name");
        }
        (void)system->CalculateChecksum();
    }
}

fuzz::Seed Record(uint8_t control, const ostrum::Message& answer)
{
    const fuzz::Seed body = fuzz::FlattenedForm(answer);
    fuzz::Seed record(3);
    ostrum::ByteWriter out(record.data(), record.size());
    out.Write(control, static_cast<uint16_t>(body.size()));
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

ostrum::Message ModuleAnswer(int32_t serialNumber, const char* system, const char* module)
{
    ostrum::Message answer(ostrum::FourCC("!Pr5"));
    (void)answer.AddInt32(String("sernum"), serialNumber);
    (void)answer.AddString(String("systemname"), String(system));
    (void)answer.AddString(String("mlname"), String(module));
    return answer;
}

} // namespace

void fuzz::WriteFuzzSeeds(std::vector<Seed>& seeds)
{
    // Two modules of one system and one of another, heard on two paths, then silence and expiry.
    const Seed first = Record(kPublishBit | 0, ModuleAnswer(7, "Main", "Core A"));
    const Seed second = Record(1, ModuleAnswer(8, "Main", "Core B"));
    const Seed other = Record(kPublishBit | 4 | 2, ModuleAnswer(9, "Annex", "Core C"));
    const Seed late = Record(kPublishBit | (7 << 3), ModuleAnswer(7, "Main", "Core A renamed"));
    Seed all;
    for (const Seed* part : {&first, &second, &other, &late, &late})
        all.insert(all.end(), part->begin(), part->end());
    seeds.push_back(all);

    ostrum::Message lookup(ostrum::FourCC("!Pr5"));
    (void)lookup.AddInt64(String("tag"), kLookupTag);
    (void)lookup.AddInt32(String("portkey"), 0x00030000);
    seeds.push_back(Record(kPublishBit, lookup));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscoveryAnswers answers(kPeriodMicros);
    uint64_t now = 1000000;
    ostrum::ByteReader in(data, size);
    while (!in.IsAtEnd())
    {
        uint8_t control = 0;
        uint16_t length = 0;
        std::span<const uint8_t> datagram;
        if (in.Read(control, length).IsError())
            break;
        datagram = in.ReadAtMost(length);

        now += ((control >> 3) & 7) * (kPeriodMicros / 4);
        if (answers.ForgetExpired(now))
            control |= kPublishBit;
        if (answers.TakeDatagram(datagram, kGroups[(control >> 2) & 1], kSenders[control & 3], now))
            control |= kPublishBit;
        if ((control & kPublishBit) != 0)
        {
            Hashtable<String, MessageRef> changes;
            answers.Publish(changes);
            CheckPublished(changes);
        }

        // The same datagram as the answer to a lookup by name.
        if (const MessageRef answer = ObtainMessage(datagram.data(), static_cast<uint32_t>(datagram.size())))
            (void)ServiceDiscoveryDataIO::EvaluateAnswer(*answer, kSenders[control & 3], kLookupTag, String("Hall"),
                                                         38002);
    }
    fuzz::Check(answers.GetNumPaths() <= size / 3, "discovery keeps more paths than it heard datagrams");
    return 0;
}
