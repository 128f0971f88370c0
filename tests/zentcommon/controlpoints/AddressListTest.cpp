/*
 * Tests how lists of addresses are read from bytes and from messages onto the end of a queue. A
 * list is a 32-bit count followed by addresses of 16 bytes, eight 16-bit components each, low byte
 * first. QueueWithOneAddress supplies a queue that already holds an entry, so that a test also
 * sees whether a call disturbs what was there. A single list is taken whole or not at all, while a
 * message may have added its earlier lists before a bad one stops it.
 */
#include "zentcommon/controlpoints/AddressList.h"

#include "ostrum/message/TypeCodes.h"
#include "support/AllocationCounter.h"
#include "support/Bytes.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zentcommon
{
namespace
{

using support::Hex;

const ControlPointAddress kExisting{KeywordToken("Output"), 3};

Queue<ControlPointAddress> QueueWithOneAddress()
{
    Queue<ControlPointAddress> addresses;
    EXPECT_NE(addresses.Append(kExisting), nullptr);
    return addresses;
}

TEST(AddressList, AppendsTheAddressesBehindTheCount)
{
    // 0A 80 is token 0x800A, Input, and the closing FF FF is -1; the lone 99 behind the second
    // address is not covered by the count and must be ignored.
    const support::Bytes bytes = Hex("02 00 00 00"
                                     "0A 80 05 00 00 00 00 00 00 00 00 00 00 00 FF FF"
                                     "AA 80 35 80 07 00 00 00 00 00 00 00 00 00 00 80"
                                     "99");
    Queue<ControlPointAddress> addresses = QueueWithOneAddress();
    ASSERT_OK(AppendFlattenedAddresses(addresses, bytes.data(), bytes.size()));
    ASSERT_EQ(addresses.GetNumItems(), 3u);
    EXPECT_EQ(addresses[0], kExisting);
    EXPECT_EQ(addresses[1], (ControlPointAddress{KeywordToken("Input"), 5, 0, 0, 0, 0, 0, -1}));
    EXPECT_EQ(addresses[2], (ControlPointAddress{KeywordToken("MatrixRow"), KeywordToken("Position"), 7, 0, 0, 0, 0,
                                                 kFirstKeywordToken}));
}

TEST(AddressList, RefusesACountThatTheBytesDoNotHold)
{
    struct Case
    {
        const char* bytes;
        status_t expected;
    };
    // The last two hold 20 bytes, room for one address behind the count. A count of 2 would need 4
    // + 2 * 16 = 36, so not even the complete first address is appended.
    const Case cases[] = {
        {"02 00", kSuccess}, // no list at all
        {"00 00 00 00", kSuccess},
        {"02 00 00 00 0A 80 05 00 00 00 00 00 00 00 00 00 00 00 00 00", kBadData},
        {"FF FF FF FF 0A 80 05 00 00 00 00 00 00 00 00 00 00 00 00 00", kBadData},
    };
    for (const Case& c : cases)
    {
        const support::Bytes bytes = Hex(c.bytes);
        Queue<ControlPointAddress> addresses = QueueWithOneAddress();
        EXPECT_EQ(AppendFlattenedAddresses(addresses, bytes.data(), bytes.size()), c.expected) << c.bytes;
        ASSERT_EQ(addresses.GetNumItems(), 1u) << c.bytes;
        EXPECT_EQ(addresses[0], kExisting);
    }
}

TEST(AddressList, LeavesTheQueueAsItWasWhenItCannotGrow)
{
    const support::Bytes bytes = Hex("03 00 00 00"
                                     "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                     "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                     "03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    Queue<ControlPointAddress> addresses = QueueWithOneAddress();
    support::AllocationCounter counter;
    // Armed only once the bytes and the queue exist, so that the failing allocation is the one for
    // the three new entries.
    counter.FailAfter(0);
    EXPECT_EQ(AppendFlattenedAddresses(addresses, bytes.data(), bytes.size()), kOutOfMemory);
    ASSERT_EQ(addresses.GetNumItems(), 1u);
    EXPECT_EQ(addresses[0], kExisting);
}

/// The fourteen bytes of an address after its first component.
constexpr std::string_view kZeroTail = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";

// Each call adds one more item to the same field, which is how a message carries several lists.
void AddList(Message& message, const std::string& hex)
{
    const support::Bytes bytes = Hex(hex);
    ASSERT_OK(message.AddData("a_n", kRawDataTypeCode, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

TEST(AddressList, ReadsEveryListOfAMessageInItemOrder)
{
    Message none(0);
    ASSERT_OK(none.AddInt32("a_m", 1));
    Queue<ControlPointAddress> addresses = QueueWithOneAddress();
    EXPECT_OK(GetAddressesFromMessage(addresses, none));
    EXPECT_EQ(addresses.GetNumItems(), 1u);

    Message message(0);
    AddList(message, std::string("01 00 00 00 01 00").append(kZeroTail));
    AddList(message, "07 00"); // too short to be a list: skipped
    AddList(message, std::string("02 00 00 00 02 00").append(kZeroTail).append("03 00").append(kZeroTail));
    AddList(message, "01 00 00 00 04 00"); // the count says more than the item holds
    AddList(message, std::string("01 00 00 00 05 00").append(kZeroTail));
    // The fourth item claims one address but has only 2 bytes behind its count: reading stops
    // there, the addresses 1, 2 and 3 stay and 5 is not added.
    EXPECT_EQ(GetAddressesFromMessage(addresses, message), kBadData);
    ASSERT_EQ(addresses.GetNumItems(), 4u);
    EXPECT_EQ(addresses[1], ControlPointAddress{1});
    EXPECT_EQ(addresses[2], ControlPointAddress{2});
    EXPECT_EQ(addresses[3], ControlPointAddress{3});
}

} // namespace
} // namespace zentcommon
