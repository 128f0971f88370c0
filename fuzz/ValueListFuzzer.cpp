// Reads a value list from every input. Whatever is accepted must size, write and read back each value, hash it and
// print it; nothing may read outside the input or grow without bound.

#include "ostrum/base/Assert.h"
#include "ostrum/containers/Queue.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/ValueList.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    ostrum::Queue<zentcommon::ControlPointValue> values;
    if (zentcommon::UnflattenValueList(values, data, static_cast<uint32_t>(size)).IsError())
        return 0;

    for (const zentcommon::ControlPointValue& value : values)
    {
        std::vector<uint8_t> form(value.FlattenedSize());
        ostrum::ByteWriter out(form.data(), form.size());
        value.Flatten(out);
        OSTRUM_ASSERT(out.GetStatus().IsSuccess() && out.GetPosition() == form.size(), "Flatten wrote another size");

        zentcommon::ControlPointValue reread;
        uint32_t consumed = 0;
        OSTRUM_ASSERT(reread.Unflatten(form.data(), static_cast<uint32_t>(form.size()), &consumed).IsSuccess() &&
                          consumed == form.size(),
                      "a written value did not read back");
        OSTRUM_ASSERT(reread.HashCode() == value.HashCode(), "the hash changed on the way");
        (void)value.ToString(true);
    }
    return 0;
}
