// Reads a value list from every input. Whatever is accepted must size, write and read back each value, hash it and
// print it; nothing may read outside the input or grow without bound.

#include "FuzzCheck.h"
#include "FuzzSeeds.h"
#include "ostrum/containers/Queue.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/ValueList.h"

#include <cstdint>
#include <vector>

// Offers two starting inputs: a list of eight values of different kinds, and a list holding a
// single float zero.
void fuzz::WriteFuzzSeeds(std::vector<Seed>& seeds)
{
    using zentcommon::ControlPointValue;
    ostrum::Queue<ControlPointValue> values;
    ControlPointValue point;
    point.SetPoint(0.5f, -0.25f);
    ControlPointValue address;
    address.SetAddress(zentcommon::ControlPointAddress{zentcommon::KeywordToken("MatrixRow"),
                                                       zentcommon::KeywordToken("Position"), 3});
    ostrum::MessageRef archive = ostrum::ObtainMessage(1);
    for (const ControlPointValue& value :
         {ControlPointValue(true), ControlPointValue(int32_t(-7)), ControlPointValue(int64_t(1) << 40),
          ControlPointValue(1.5f), ControlPointValue("Vocals"), point, address, ControlPointValue(archive)})
        (void)values.Append(value);
    // The writer cannot grow its buffer, so the list is measured first and the buffer made exactly
    // that long.
    std::vector<uint8_t> form(zentcommon::ValueListFlattenedSize(values));
    ostrum::ByteWriter out(form.data(), form.size());
    // Kept only if the returned size matches the measured one and no write was dropped, so a
    // broken encoding never becomes a seed.
    if (zentcommon::FlattenValueList(values, out) == form.size() && out.GetStatus().IsSuccess())
        seeds.push_back(form);
    ostrum::Queue<ControlPointValue> one;
    (void)one.Append(ControlPointValue(0.0f));
    // The first seed was copied into `seeds`, so the buffer can be resized and zeroed for reuse.
    form.assign(zentcommon::ValueListFlattenedSize(one), 0);
    ostrum::ByteWriter single(form.data(), form.size());
    if (zentcommon::FlattenValueList(one, single) == form.size())
        seeds.push_back(form);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The cast below would cut a longer size down: 2^32 + 4 bytes would be read as 4.
    if (size > UINT32_MAX)
        return 0;
    ostrum::Queue<zentcommon::ControlPointValue> values;
    // A refused input is an ordinary outcome and ends the run without a failed check.
    if (zentcommon::UnflattenValueList(values, data, static_cast<uint32_t>(size)).IsError())
        return 0;

    for (const zentcommon::ControlPointValue& value : values)
    {
        // Sized exactly, so the check below catches both errors: a write too many fails the
        // writer, and one too few leaves its position short of the end.
        std::vector<uint8_t> form(value.FlattenedSize());
        ostrum::ByteWriter out(form.data(), form.size());
        value.Flatten(out);
        fuzz::Check(out.GetStatus().IsSuccess() && out.GetPosition() == form.size(), "Flatten wrote another size");

        zentcommon::ControlPointValue reread;
        uint32_t consumed = 0;
        // `consumed` is compared only after Unflatten has set it; bytes left unread count as a
        // failure too.
        fuzz::Check(reread.Unflatten(form.data(), static_cast<uint32_t>(form.size()), &consumed).IsSuccess() &&
                        consumed == form.size(),
                    "a written value did not read back");
        fuzz::Check(reread.HashCode() == value.HashCode(), "the hash changed on the way");
        (void)value.ToString(true);
    }
    return 0;
}
