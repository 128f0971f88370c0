/*
 * Feeds the Message reader with random, truncated, mutated and absurdly nested or sized forms.
 * Most forms start as a random Message that is flattened, damaged and passed to a common check,
 * which requires a listed status and then uses whatever the read left behind. Other tests bound
 * the memory and stack that a bad form can cost and check that a warm pool needs no heap. The
 * pools are shared by the tests, so those that call the final in-use check must have let go of
 * their Messages by then.
 */
#include "RandomMessages.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/Message.h"
#include "support/AllocationCounter.h"
#include "support/Flattened.h"
#include "support/SmallStack.h"
#include "support/StatusMatchers.h"
#include "support/WireBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#if defined(__unix__)
#endif

namespace ostrum
{
namespace
{

using support::Bytes;
using support::Code;
using support::Entry;
using support::Flattened;
using support::Header;
using support::Join;
using support::Word;

// Gives the names in iteration order. Message equality ignores field order, so a comparison of
// order needs this list.
std::vector<String> FieldNames(const Message& message)
{
    std::vector<String> names;
    for (MessageFieldIterator it(message); it.HasData(); it.Advance())
        names.push_back(it.GetFieldName());
    return names;
}

/// Every object that a test obtained from the Message pools is back.
void ExpectNothingPooledInUse()
{
    // Call this only after the test's own references have gone out of scope, as they count as in
    // use. A leftover object points to a reference that was leaked on some path, often one taken
    // after a failed read.
    EXPECT_EQ(GetMessagePool().GetNumObjectsInUse(), 0u);
    EXPECT_EQ(GetByteBufferObjectPool().GetNumObjectsInUse(), 0u);
    EXPECT_EQ(GetGlobalObjectPool<MessageDataArray>().GetNumObjectsInUse(), 0u);
    EXPECT_EQ(GetGlobalObjectPool<StringDataArray>().GetNumObjectsInUse(), 0u);
    EXPECT_EQ(GetGlobalObjectPool<ByteBufferDataArray>().GetNumObjectsInUse(), 0u);
    EXPECT_EQ(GetGlobalObjectPool<Int32DataArray>().GetNumObjectsInUse(), 0u);
}

// Equality, order, checksum and bytes are compared separately because none implies the rest; two
// Messages with their fields in different order are equal, for instance.
TEST(MessageRoundTrip, RandomNestedMessagesComeBackEqualInOrderWithTheirChecksum)
{
    // A fixed seed makes the engine give the same numbers on each run, so the round printed with a
    // failure is enough to reach it again.
    std::mt19937 random(20261228);
    for (int round = 0; round < 200; ++round)
    {
        const MessageRef original = support::MakeRandomMessage(random, 3);
        const Bytes bytes = Flattened(*original);
        const MessageRef copy = ObtainMessage(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_TRUE(copy) << round;
        EXPECT_TRUE(*copy == *original) << round;
        EXPECT_EQ(FieldNames(*copy), FieldNames(*original));
        EXPECT_EQ(copy->CalculateChecksum(), original->CalculateChecksum());
        EXPECT_EQ(Flattened(*copy), bytes);
    }
    ExpectNothingPooledInUse();
}

/// What a reader of outside bytes may answer.
const std::vector<status_t> kListedStatuses = {kSuccess,    kBadArgument,   kBadData,
                                               kLogicError, kUnimplemented, kOutOfMemory};

/// Reads the bytes from a buffer of exactly their size and checks that whatever was accepted can be used.
void ReadHostile(const Bytes& form)
{
    // A copy made to size puts the end of the form at the end of an allocation, where a memory
    // checker can notice a read of even one byte too many.
    const Bytes exact(form.begin(), form.end());
    Message message;
    const status_t status = message.Unflatten(exact.data(), static_cast<uint32_t>(exact.size()));
    // A fatal failure here ends only this function; the loops in the callers go on with their next
    // form.
    ASSERT_THAT(kListedStatuses, testing::Contains(status));
    // Runs after failed reads too. Whatever a rejected form left in the Message must still flatten
    // to something that reads back without error.
    const Bytes again = Flattened(message);
    Message reread;
    ASSERT_OK(reread.Unflatten(again.data(), static_cast<uint32_t>(again.size())));
    (void)message.CalculateChecksum(true);
    EXPECT_FALSE(message.ToString().IsEmpty());
    // Compared with itself and not with the reread Message, because damaged float bytes can be
    // NaN, and a Message holding a NaN does not equal its copy.
    EXPECT_TRUE(message == message);
}

TEST(HostileForms, EveryTruncationGivesAListedStatus)
{
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round)
    {
        // The temporary reference lives until the end of this statement, so the Message is
        // flattened before it returns to its pool.
        const Bytes form = Flattened(*support::MakeRandomMessage(random, 2));
        // Starts with no bytes at all and stops one short of the whole form.
        for (size_t length = 0; length < form.size(); ++length)
            ReadHostile(Bytes(form.begin(), form.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    ExpectNothingPooledInUse();
}

// 40 forms with 60 mutations each make 2400 damaged inputs. Damage to a length or type code
// matters most, which is why whole words are overwritten as well as single bytes.
TEST(HostileForms, SeededMutationsGiveAListedStatus)
{
    std::mt19937 random(11);
    // Small counts, the values around the signed and unsigned limits, and type codes that send the
    // reader down another route. 0xFFFFFFFC wraps to 0 when 4 is added, so a bounds check that
    // adds before comparing would let it through.
    const uint32_t hostileWords[] = {0,
                                     1,
                                     4,
                                     12,
                                     0x7FFFFFFF,
                                     0xFFFFFFFF,
                                     0xFFFFFFFC,
                                     FourCC("PM00"),
                                     FourCC("MSGG"),
                                     FourCC("CSTR"),
                                     FourCC("PNTR"),
                                     FourCC("MTAG")};
    for (int round = 0; round < 40; ++round)
    {
        const Bytes form = Flattened(*support::MakeRandomMessage(random, 2));
        for (int mutation = 0; mutation < 60; ++mutation)
        {
            Bytes mutated = form;
            const int numChanges = 1 + static_cast<int>(random() % 3);
            // The size test keeps the modulus below from being zero or wrapping around on a form
            // of three bytes or fewer.
            for (int change = 0; change < numChanges && mutated.size() >= 4; ++change)
            {
                // The last possible position is size - 4, so a four-byte store still fits: with 12
                // bytes, `at` runs from 0 to 8.
                const size_t at = random() % (mutated.size() - 3);
                // The XOR value is between 1 and 255 and never 0, so this change always alters its
                // byte.
                if (random() % 2)
                    mutated[at] ^= static_cast<uint8_t>(1 + random() % 255);
                else
                    StoreLittleEndian(mutated.data() + at, hostileWords[random() % std::size(hostileWords)]);
            }
            ReadHostile(mutated);
        }
    }
    ExpectNothingPooledInUse();
}

// The entry's own data length is honest in these forms and the counts and sizes inside it lie, so
// the reader gets past the outer check and has to judge the inner words.
TEST(HostileForms, HugeCountsAndSizesFailFastWithLittleMemory)
{
    const Bytes forms[] = {
        Join({Header(1, 1), Entry("s", Code("CSTR"), Join({Word(0xFFFFFFFF), Bytes(4000)}))}),
        Join({Header(1, 1), Entry("s", Code("CSTR"), Join({Word(2), Word(0xFFFFFFFF), Bytes(4000)}))}),
        Join({Header(1, 1), Entry("r", Code("RAWT"), Join({Word(0xFFFFFFFF), Word(0xFFFFFFFF), Bytes(4000)}))}),
        Join({Header(1, 1), Entry("m", Code("MSGG"), Join({Word(0xFFFFFFFF), Bytes(4000)}))}),
        Join({Header(1, 1), Entry("p", Code("PNTR"), Bytes(4000))}),
        Join({Header(1, 1), Entry("t", Code("MTAG"), Join({Word(0xFFFFFFFF), Bytes(4000)}))}),
    };
    for (const Bytes& form : forms)
    {
        Message message;
        support::AllocationCounter counter;
        EXPECT_TRUE(message.Unflatten(form.data(), static_cast<uint32_t>(form.size())).IsError());
        // A 4030-byte form may cost at most about 32 KB. Reserving room for a claimed count before
        // checking it against the bytes present would go far beyond that.
        EXPECT_LT(counter.GetTotalBytes(), 8 * form.size());
    }
}

/// A Message nested `depth` levels deep, each level a single item, or a list of it and an empty Message.
Bytes NestedForm(uint32_t depth, bool asList)
{
    const Bytes empty = Header(0, 0);
    // Bytes added by one level: header 12, name length 4, name 2, type code and data length 8,
    // nested size 4, which is 30. A list adds 16 for the size word and header of its empty second
    // item.
    const uint32_t perLevel = 12 + 4 + 2 + 8 + 4 + (asList ? 4 + 12 : 0);
    Bytes form;
    form.reserve(12 + size_t{perLevel} * depth);
    // Written from the outside in with a loop, so that building a form 100000 levels deep needs no
    // recursion here.
    for (uint32_t level = 0; level < depth; ++level)
    {
        // Each size must be known before its contents exist, so it is worked out from the levels
        // still to come. With depth 2 and single items, level 0 announces 12 + 30 = 42 bytes and
        // level 1 announces 12.
        const uint32_t innerSize = 12 + perLevel * (depth - 1 - level);
        const Bytes header = Join({Header(level, 1), Word(2), support::Hex("'m' 00"), Code("MSGG"),
                                   Word(innerSize + 4 + (asList ? 16 : 0)), Word(innerSize)});
        form.insert(form.end(), header.begin(), header.end());
    }
    form.insert(form.end(), empty.begin(), empty.end());
    // The second items come after all the headers, because each level's list can be closed only
    // when everything inside it has been written.
    if (asList)
        for (uint32_t level = 0; level < depth; ++level)
        {
            const Bytes tail = Join({Word(12), empty});
            form.insert(form.end(), tail.begin(), tail.end());
        }
    return form;
}

// Fixes the limit from both sides, 64 accepted and 65 refused, for single items and for lists, as
// the two may be read by different code.
TEST(HostileForms, NestingBeyondSixtyFourLevelsIsRefused)
{
    for (const bool asList : {false, true})
    {
        SCOPED_TRACE(asList ? "as lists" : "as single items");
        Bytes deepest = NestedForm(64, asList);
        Message message;
        ASSERT_OK(message.Unflatten(deepest.data(), static_cast<uint32_t>(deepest.size())));
        EXPECT_EQ(Flattened(message), deepest);
        const Bytes tooDeep = NestedForm(65, asList);
        EXPECT_EQ(message.Unflatten(tooDeep.data(), static_cast<uint32_t>(tooDeep.size())), kBadData);
    }

    // About 3 MB of valid sizes whose only fault is the depth.
    const Bytes hostile = NestedForm(100000, false);
    support::RunOnSmallStack(
        [&]
        {
            // Declared in here so that its destruction also happens on the small stack. The
            // refusal must come before recursion has used that stack up.
            Message message;
            EXPECT_EQ(message.Unflatten(hostile.data(), static_cast<uint32_t>(hostile.size())), kBadData);
        });
    ExpectNothingPooledInUse();
}

// The counter must start after the set-up, since building the Message, the buffer and the first
// pooled object may all allocate.
TEST(MessagePool, WarmPoolAndFlattenAllocateNothing)
{
    MessageRef message = support::MakeRandomMessage(*std::make_unique<std::mt19937>(3), 2);
    Bytes bytes(message->FlattenedSize());
    {
        // Goes back to the pool at the end of this block, which leaves a free Message for the loop
        // below.
        MessageRef warmUp = ObtainMessage(1);
    }

    support::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
    {
        // Returned at the end of each pass, so one free object serves all ten.
        MessageRef obtained = ObtainMessage(2);
        ASSERT_TRUE(obtained);
        ByteWriter out(bytes.data(), bytes.size());
        message->Flatten(out);
    }
    EXPECT_EQ(counter.GetCount(), 0u);
}

} // namespace
} // namespace ostrum
