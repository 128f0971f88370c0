/*
 * Builds a pseudo-random Message for tests from a caller's generator. The field index selects the
 * type, while the generator supplies names, item counts and values. Because the generator is
 * passed by reference, a later call continues its sequence and gives a different Message.
 */
#pragma once

#include "ostrum/message/Message.h"

#include <random>

namespace support
{

/// A Message with fields of every type that the flattened form carries, one item or several each, and nested
/// Messages down to `depth` levels. The same seed gives the same Message.
inline ostrum::MessageRef MakeRandomMessage(std::mt19937& random, int depth)
{
    using namespace ostrum;
    // How a distribution maps raw numbers is left to the standard library, so a seed repeats its
    // Message with the same library, not necessarily with another. Adding or moving a draw changes
    // what follows it.
    std::uniform_int_distribution<int> pick(0, 1 << 30);
    // True for about one draw in inN, which must not be zero.
    const auto chance = [&](int inN) { return pick(random) % inN == 0; };

    MessageRef message = ObtainMessage(static_cast<uint32_t>(pick(random)));
    const int numFields = pick(random) % 12;
    for (int f = 0; f < numFields; ++f)
    {
        // Names run from f0 to f39, so two fields can draw the same one and the Message can end up
        // with fewer fields than numFields.
        const String name = String("f%1").Arg(static_cast<int32_t>(pick(random) % 40));
        // Half the fields get exactly one item, the others 1 to 5, so single items are common.
        const int numItems = chance(2) ? 1 : 1 + pick(random) % 5;
        for (int i = 0; i < numItems; ++i)
        {
            // Ranges from -2^29 to 2^29, so both signs occur and the narrower integer cases cut
            // off high bits.
            const int value = pick(random) - (1 << 29);
            status_t status;
            switch (f % 12)
            {
                case 0: status = message->AddBool(name, value & 1); break;
                case 1: status = message->AddInt8(name, static_cast<int8_t>(value)); break;
                case 2: status = message->AddInt16(name, static_cast<int16_t>(value)); break;
                case 3: status = message->AddInt32(name, value); break;
                // Widened before the multiplication, since the product can need about 50 bits.
                case 4: status = message->AddInt64(name, int64_t{value} * 1000003); break;
                case 5: status = message->AddFloat(name, static_cast<float>(value) / 7); break;
                case 6: status = message->AddDouble(name, value / 3.0); break;
                case 7: status = message->AddPoint(name, Point{static_cast<float>(value), 0.5f}); break;
                case 8: status = message->AddRect(name, Rect{1, 2, static_cast<float>(value), 4}); break;
                case 9:
                    status = message->AddString(name, String("text ").Arg(value).WithAppended("*", value & 15));
                    break;
                case 10:
                {
                    const uint8_t bytes[] = {uint8_t(value), uint8_t(value >> 8), 0, 7, 9};
                    // Takes 1 to 4 bytes. For example, value 0x1236 has low bits 2, so 3 bytes are
                    // added: 36 12 00.
                    status = message->AddData(name, kRawDataTypeCode, bytes, 1 + (value & 3));
                    break;
                }
                case 11:
                    status = depth > 0 ? message->AddMessage(name, MakeRandomMessage(random, depth - 1))
                                       : message->AddInt32(name, value);
                    break;
            }
            (void)status; // a name drawn twice for another type is refused, which is fine here
        }
    }
    return message;
}

} // namespace support
