/*
 * Moves a meter geometry into and out of its archive, derives stream addresses from it, and prints
 * and compares it. SetFromArchive refills the object through ReadTarget, ReadBlock and
 * ReadLocation; SaveToArchive writes the same fields back, so both directions must change
 * together. Blocks and locations travel in two parallel fields that are tied only by item index.
 * GetMulticastStreamLocation needs nothing but the target, and ToString calls it for the groups
 * that the stored locations name.
 */
#include "zentcommon/metering/MeterGeometry.h"

#include "ostrum/base/ByteReader.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/message/ByteBuffer.h"
#include "zentcommon/settings/BugFixToggle.h"
#include "zentcommon/settings/CoreSettings.h"

#include <array>
#include <bitset>
#include <cstdio>

namespace zentcommon
{

namespace
{

const String kTargetField("mg_mt");
const String kSystemKeyField("mg_sk");
const String kBlocksField("mg_cps");
const String kLocationsField("mg_mdl");

constexpr uint32_t kBlockTypeCode = FourCC("csi2");
constexpr uint32_t kFirstStreamPort = 20000;
constexpr uint32_t kNumStreamPorts = 65536 - kFirstStreamPort;

bool ShouldPrintStreamLocations()
{
    // The setting is read on the first call only; a later change has no effect in the running
    // process.
    static const bool print = IsSettingFlagSet(String("print_meter_multicast_addresses"));
    return print;
}

IPAddressAndPort ReadTarget(const Message& archive)
{
    const void* data = nullptr;
    uint32_t numBytes = 0;
    IPAddressAndPort target;
    if (archive.FindFieldData(kTargetField, IPAddressAndPort::kTypeCode, 0, data, numBytes).IsError() ||
        target.Unflatten({static_cast<const uint8_t*>(data), numBytes}).IsError())
        return IPAddressAndPort();
    return target;
}

bool ReadBlock(const Message& archive, uint32_t index, BlockAddressSet& block)
{
    const void* data = nullptr;
    uint32_t numBytes = 0;
    return archive.FindFieldData(kBlocksField, kBlockTypeCode, index, data, numBytes).IsSuccess() &&
           block.Unflatten(static_cast<const uint8_t*>(data), numBytes).IsSuccess();
}

bool ReadLocation(const Message& archive, uint32_t index, MeterDataLocation& location)
{
    const void* data = nullptr;
    uint32_t numBytes = 0;
    if (archive.FindFieldData(kLocationsField, MeterDataLocation::kTypeCode, index, data, numBytes).IsError())
        return false;
    ByteReader in(static_cast<const uint8_t*>(data), numBytes);
    // The order of the fields must match the writes in AddLocation. A short item fails here and
    // may leave location partly filled, which is harmless because SetFromArchive then stops
    // without storing it.
    return in.Read(location.group, location.page, location.byteOffset, location.numValues, location.bytesPerValue)
        .IsSuccess();
}

status_t AddBlock(Message& archive, const BlockAddressSet& block)
{
    // The size is asked of the block, so the buffer is allocated at run time, unlike the fixed 8
    // bytes in AddLocation.
    const uint32_t numBytes = block.FlattenedSize();
    ByteBuffer bytes;
    OSTRUM_RETURN_ON_ERROR(bytes.SetNumBytes(numBytes, false));
    ByteWriter out(bytes.GetBytes());
    block.Flatten(out);
    // Checked before the add, so a block that did not fit its buffer never enters the archive.
    OSTRUM_RETURN_ON_ERROR(out.GetStatus());
    return archive.AddData(kBlocksField, kBlockTypeCode, bytes.GetBuffer(), numBytes);
}

status_t AddLocation(Message& archive, const MeterDataLocation& location)
{
    std::array<uint8_t, MeterDataLocation::kFlattenedSize> bytes{};
    ByteWriter out(bytes);
    out.Write(location.group, location.page, location.byteOffset, location.numValues, location.bytesPerValue);
    OSTRUM_RETURN_ON_ERROR(out.GetStatus());
    return archive.AddData(kLocationsField, MeterDataLocation::kTypeCode, bytes.data(), bytes.size());
}

} // namespace

String MeterDataLocation::ToString() const
{
    return String("MeterDataLocation:  group=%1 page=%2 byteOffset=%3 numValues=%4 bytesPerValue=%5")
        .Arg(unsigned{group}, "%u")
        .Arg(unsigned{page}, "%u")
        .Arg(unsigned{byteOffset}, "%u")
        .Arg(unsigned{numValues}, "%u")
        .Arg(unsigned{bytesPerValue}, "%u");
}

MeterGeometry::MeterGeometry(const MeterGeometry& other)
    : RefCountable(other),
      MulticastTarget(other.MulticastTarget),
      SystemKey(other.SystemKey),
      locations(other.locations)
{
}

MeterGeometry& MeterGeometry::operator=(const MeterGeometry& other)
{
    // The RefCountable base is not assigned: references belong to the object, not to the content
    // being copied.
    MulticastTarget = other.MulticastTarget;
    SystemKey = other.SystemKey;
    locations = other.locations;
    return *this;
}

status_t MeterGeometry::SetFromArchive(const Message& archive)
{
    MulticastTarget = ReadTarget(archive);
    int32_t key = 0;
    SystemKey = archive.FindInt32(kSystemKeyField, 0, key).IsSuccess() ? static_cast<uint32_t>(key) : 0;
    locations.Clear();

    status_t result;
    BlockAddressSet block;
    MeterDataLocation location;
    // Item i of one field belongs to item i of the other, so the first unreadable item in either
    // ends the loop; with three blocks and two locations, two pairs are stored. A failed Put does
    // not end it, and the remaining pairs are still tried.
    for (uint32_t i = 0; ReadBlock(archive, i, block) && ReadLocation(archive, i, location); ++i)
        if (!locations.Put(block, location) && result.IsSuccess())
            result = kOutOfMemory;
    return result;
}

status_t MeterGeometry::SaveToArchive(Message& archive) const
{
    std::array<uint8_t, IPAddressAndPort::kFlattenedSize> target{};
    MulticastTarget.Flatten(target);
    OSTRUM_RETURN_ON_ERROR(archive.AddData(kTargetField, IPAddressAndPort::kTypeCode, target.data(), target.size()));
    // The archive holds the key as a signed number: 4294967295 is stored as -1, and the cast in
    // SetFromArchive turns it back.
    OSTRUM_RETURN_ON_ERROR(archive.AddInt32(kSystemKeyField, static_cast<int32_t>(SystemKey)));
    for (MeterLocationTable::ConstIterator it = locations.GetIterator(kIterateWithoutRegistering); it.HasData();
         it.Advance())
    {
        // Block and location are added in the same pass to keep their indices equal. If the second
        // add fails, the archive is left with a block that has no partner, and SetFromArchive
        // stops there.
        OSTRUM_RETURN_ON_ERROR(AddBlock(archive, it.GetKey()));
        OSTRUM_RETURN_ON_ERROR(AddLocation(archive, it.GetValue()));
    }
    return kSuccess;
}

IPAddressAndPort MeterGeometry::GetMulticastStreamLocation(uint8_t meterStream) const
{
    IPAddressAndPort location;
    if (MulticastTarget.GetIPAddress().IsValid() && MulticastTarget.GetPort() != 0)
    {
        IPAddress address = MulticastTarget.GetIPAddress();
        if (!GetBugFixToggleOnce<kMeterStreamMulticastLocationToggle>())
            address.SetLowBits(address.GetLowBits() + meterStream);
        // The sum is taken in 32 bits and wrapped into 20000 to 65535, so the cast below loses
        // nothing. Target port 30000 with stream 2 gives 50002; target port 50000 with stream 3
        // gives 50003 mod 45536 = 4467, hence 24467. The target port itself is therefore not the
        // port of stream 0.
        const uint32_t port = (uint32_t{MulticastTarget.GetPort()} + meterStream) % kNumStreamPorts + kFirstStreamPort;
        location = IPAddressAndPort(address, static_cast<uint16_t>(port));
    }
    if (ShouldPrintStreamLocations())
    {
        const String line =
            String("MeterGeometry::GetMulticastStreamLocation(target=[%1] meterStream=%2) -> ret=[%3]\n")
                .Arg(MulticastTarget.ToString())
                .Arg(unsigned{meterStream}, "%u")
                .Arg(location.ToString());
        std::fputs(line.GetCharacters(), stdout);
    }
    return location;
}

String MeterGeometry::ToString() const
{
    String text = String("MeterGeometry:  MulticastTarget is [%1], SystemKey is %2\n")
                      .Arg(MulticastTarget.ToString())
                      .Arg(SystemKey, "%u");
    // One bit per possible uint8_t group, so set() cannot go out of range, and a group shared by
    // several blocks is printed once, in ascending order.
    std::bitset<256> groups;
    for (MeterLocationTable::ConstIterator it = locations.GetIterator(kIterateWithoutRegistering); it.HasData();
         it.Advance())
    {
        text += String("   [%1] -> [%2]\n").Arg(it.GetKey().GetRangeString()).Arg(it.GetValue().ToString());
        groups.set(it.GetValue().group);
    }
    for (uint32_t group = 0; group < groups.size(); ++group)
        if (groups.test(group))
            text += String("  Multicast group #%1 is at location %2\n")
                        .Arg(group, "%u")
                        .Arg(GetMulticastStreamLocation(static_cast<uint8_t>(group)).ToString());
    return text;
}

bool MeterGeometry::operator==(const MeterGeometry& other) const
{
    if (!(MulticastTarget == other.MulticastTarget) || SystemKey != other.SystemKey ||
        locations.GetCount() != other.locations.GetCount())
        return false;
    for (MeterLocationTable::ConstIterator it = locations.GetIterator(kIterateWithoutRegistering); it.HasData();
         it.Advance())
    {
        // Looking up in one direction is enough: the counts are equal and keys are unique, so if
        // each block here is found there, the other table has no extra one.
        const MeterDataLocation* theirs = other.locations.GetValue(it.GetKey());
        if (!theirs || !(*theirs == it.GetValue()))
            return false;
    }
    return true;
}

} // namespace zentcommon
