// Hands every input, read as one Message, to subscribed chains as a reply from the automation link: at once, again
// after the clock has moved on, and once more after a reconnection. The control-point chain has heard its channel's
// place, maps and trajectory first (and again after the reconnection), so its map, trajectory and deck records follow
// what the automation chain hears, and the loaded watchers compute from it. Nothing it holds may crash either chain or
// make it allocate without bound.

#include "FuzzSeeds.h"
#include "SubscribedChains.h"
#include "simulator/Database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kEntriesWhat = ostrum::FourCC("!Pr2");
constexpr uint32_t kIndexWhat = ostrum::FourCC("!Pr4");
/// In front of every project path on the wire.
constexpr const char* kServerPrefix = "/h/s/";

ostrum::String WirePath(const std::string& serverPath)
{
    return ostrum::String((kServerPrefix + serverPath).c_str());
}

} // namespace

void fuzz::WriteFuzzSeeds(std::vector<Seed>& seeds)
{
    // The whole database of a simulated system, as a subscription to everything hears it, and then entry by entry.
    seeds.push_back(FlattenedForm(*SubscribedChains::DatabaseReply()));
    const simulator::Database database;
    ostrum::MessageRef index = ostrum::ObtainMessage(kIndexWhat);
    if (!index)
        return;
    size_t taken = 0;
    for (const auto& [path, entry] : database.GetEntries())
    {
        if (taken++ % 4 == 0)
        {
            ostrum::MessageRef one = ostrum::ObtainMessage(kEntriesWhat);
            if (one && one->AddMessage(WirePath(path), entry).IsSuccess())
                seeds.push_back(FlattenedForm(*one));
        }
        if (database.HasIndex(path))
            for (const std::string& item : database.IndexItems(path))
                (void)index->AddString(WirePath(path), ostrum::String(item.c_str()));
    }
    if (index->GetNumNames() > 0)
        seeds.push_back(FlattenedForm(*index));

    // A removal of the first map.
    ostrum::MessageRef removal = ostrum::ObtainMessage(kEntriesWhat);
    if (removal &&
        removal->AddString(ostrum::String("!SnRd"), WirePath(simulator::Database::ToServerPath(simulator::MapPath(1))))
            .IsSuccess())
        seeds.push_back(FlattenedForm(*removal));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::SubscribedChains::RunReply(fuzz::SubscribedChains::Chain::kAutomation, data, size);
    return 0;
}
