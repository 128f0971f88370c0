// Reads a Message from every input. Whatever is accepted must flatten to a form that reads back equal, and must sum
// and print; nothing may read outside the input.

#include "ostrum/base/Assert.h"
#include "ostrum/message/Message.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    ostrum::Message message;
    if (message.Unflatten(data, static_cast<uint32_t>(size)).IsError())
        return 0;

    std::vector<uint8_t> form(message.FlattenedSize());
    ostrum::ByteWriter out(form.data(), form.size());
    message.Flatten(out);
    OSTRUM_ASSERT(out.GetStatus().IsSuccess() && out.GetPosition() == form.size(), "Flatten wrote another size");

    ostrum::Message reread;
    OSTRUM_ASSERT(reread.Unflatten(form.data(), static_cast<uint32_t>(form.size())).IsSuccess(),
                  "a written form did not read back");
    OSTRUM_ASSERT(reread.CalculateChecksum() == message.CalculateChecksum(), "the checksum changed on the way");
    (void)message.ToString();
    return 0;
}
