// Reads a Message from every input. Whatever is accepted must flatten to a form that reads back equal, and must sum
// and print; nothing may read outside the input.

#include "FuzzCheck.h"
#include "FuzzSeeds.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/message/Message.h"

#include <cstdint>
#include <vector>

void fuzz::WriteFuzzSeeds(std::vector<Seed>& seeds)
{
    using ostrum::String;
    ostrum::MessageRef message = ostrum::ObtainMessage(0x716E7231);
    ostrum::MessageRef inner = ostrum::ObtainMessage(7);
    // Seeds are appended only after all fields are in, so a failure in either chain of calls
    // leaves `seeds` as it was.
    if (!message || !inner || inner->AddInt64(String("tag"), -3).IsError() ||
        inner->AddDouble(String("ratio"), 0.5).IsError())
        return;
    const uint8_t raw[] = {0, 1, 2, 254, 255};
    // Two values go under "n", 42 and then -1, so that the seed also holds a field with more than
    // one item.
    if (message->AddInt32(String("n"), 42).IsError() || message->AddInt32(String("n"), -1).IsError() ||
        message->AddString(String("name"), String("Stage left")).IsError() ||
        message->AddBool(String("on"), true).IsError() || message->AddFloat(String("level"), -6.0f).IsError() ||
        message->AddPoint(String("at"), ostrum::Point{0.25f, 0.75f}).IsError() ||
        message->AddData(String("raw"), ostrum::FourCC("RAWT"), raw, sizeof(raw)).IsError() ||
        message->AddMessage(String("inner"), inner).IsError())
        return;
    seeds.push_back(FlattenedForm(*message));
    seeds.push_back(FlattenedForm(*inner));
    seeds.push_back(FlattenedForm(ostrum::Message(0)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Unflatten takes a 32-bit size. Without this test the cast would wrap, and an input of 2^32 +
    // 5 bytes would be read as one of 5.
    if (size > UINT32_MAX)
        return 0;
    ostrum::Message message;
    if (message.Unflatten(data, static_cast<uint32_t>(size)).IsError())
        return 0;

    std::vector<uint8_t> form(message.FlattenedSize());
    ostrum::ByteWriter out(form.data(), form.size());
    message.Flatten(out);
    // The buffer has exactly the announced size, so a form that ends early fails on its position
    // and a writer error on its status.
    fuzz::Check(out.GetStatus().IsSuccess() && out.GetPosition() == form.size(), "Flatten wrote another size");

    ostrum::Message reread;
    fuzz::Check(reread.Unflatten(form.data(), static_cast<uint32_t>(form.size())).IsSuccess(),
                "a written form did not read back");
    // Equality is judged by checksum between the two Messages; the written bytes are not compared
    // with the input.
    fuzz::Check(reread.CalculateChecksum() == message.CalculateChecksum(), "the checksum changed on the way");
    (void)message.ToString();
    return 0;
}
