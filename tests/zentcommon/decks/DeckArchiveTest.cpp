/*
 * Checks how decks, their entries and their auto-select ranges are saved to a Message and read
 * back, and how long an entry plays. The archive tests build a Message field by field, load it
 * with SetFromArchive, compare members, then save again and compare field names, checksums or
 * flattened bytes. Helpers turn messages and envelope lists into plain vectors, so one matcher
 * checks content and order together. DeckArchive builds a fresh archive on each call for the deck
 * tests that need entries. Those comparisons lean on CalculateChecksum, so the last test rebuilds
 * its value from bytes written by hand.
 */
#include "zentcommon/decks/FernplayDeckData.h"

#include "ostrum/base/Hashing.h"
#include "ostrum/message/ByteBuffer.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/AddressList.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the order of the iterator, so using ElementsAre on the result also fixes the order in
// which fields are written. A message without fields gives an empty vector.
std::vector<std::string> FieldNames(const Message& message)
{
    std::vector<std::string> names;
    for (auto it = message.GetFieldNameIterator(); it.HasData(); it.Advance())
        names.push_back(it.GetFieldName().GetCharacters());
    return names;
}

std::vector<uint8_t> FlatBytes(const Message& message)
{
    // The local reference keeps the buffer alive while the vector copies from it, and flattening
    // once means that begin and end belong to the same buffer.
    const ByteBufferRef flat = FlattenToByteBuffer(message);
    return {flat->GetBytes().begin(), flat->GetBytes().end()};
}

// A missing envelope list and an empty one both give an empty vector. For a constant envelope the
// initial gain is its whole content; for a moving one it is just the start.
std::vector<float> EnvelopeGains(const FernplayDeckEntry& entry)
{
    std::vector<float> gains;
    if (entry.envelopes)
        for (const FernplayGainEnvelopeRef& envelope : entry.envelopes->GetEnvelopes())
            gains.push_back(envelope->GetInitialGain());
    return gains;
}

Ref<IndexRangeSet> Ranges(std::initializer_list<IndexRange> ranges)
{
    Ref<IndexRangeSet> set(new IndexRangeSet);
    // A failed append is reported with EXPECT because ASSERT returns without a value and cannot
    // stand in a function that returns one. An empty list gives an empty set, which the tests
    // treat as different from having no set.
    for (const IndexRange& range : ranges)
        EXPECT_NE(set->ranges.Append(range), nullptr);
    return set;
}

TEST(AutoSelectState, WritesAddressesInAscendingOrderWithTheirRangesAndReadsThemBack)
{
    const ControlPointAddress output{KeywordToken("Output"), KeywordToken("Mute"), 2};
    const ControlPointAddress inputHigh{KeywordToken("Input"), KeywordToken("Mute"), 9};
    const ControlPointAddress inputLow{KeywordToken("Input"), KeywordToken("Mute"), 1};
    AutoSelectState state;
    // Output goes in first and the high Input index before the low one, so the insertion order
    // differs from both orders that the saved archive may have.
    ASSERT_OK(state.PutRanges(output, Ranges({{0, 3}})));
    ASSERT_OK(state.PutRanges(inputHigh, Ranges({})));
    ASSERT_OK(state.PutRanges(inputLow, Ranges({{4, 4}, {6, 7}})));

    Message archive(3);
    ASSERT_OK(state.SaveToArchive(archive));
    Queue<ControlPointAddress> addresses;
    ASSERT_OK(GetAddressesFromMessage(addresses, archive));
    // The order of two keyword tokens is asked for rather than assumed to follow their spelling.
    // Within Input, index 1 comes before index 9 either way.
    const bool inputFirst = KeywordToken("Input") < KeywordToken("Output");
    const std::vector<ControlPointAddress> expectedOrder =
        inputFirst ? std::vector{inputLow, inputHigh, output} : std::vector{output, inputLow, inputHigh};
    ASSERT_EQ(addresses.GetNumItems(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(addresses[i], expectedOrder[i]);
    // Text i belongs to address i. The empty set must therefore still take a slot, as an empty
    // string, or the texts after it would pair with the wrong addresses.
    for (uint32_t i = 0; i < 3; ++i)
    {
        String text;
        ASSERT_OK(archive.FindString("v", i, text));
        const ControlPointAddress& address = addresses[i];
        EXPECT_EQ(text, address == inputHigh ? String() : (*state.GetRanges().GetValue(address))->ToString(true, true));
    }

    AutoSelectState back;
    ASSERT_OK(back.SetFromArchive(archive));
    EXPECT_EQ(back.CalculateChecksum(), state.CalculateChecksum());
    // The empty text comes back as an address with an empty set, not as a missing address.
    ASSERT_TRUE(back.GetRanges().GetValue(inputHigh));
    EXPECT_TRUE((*back.GetRanges().GetValue(inputHigh))->ranges.IsEmpty());
    Message again(3);
    ASSERT_OK(back.SaveToArchive(again));
    EXPECT_EQ(again, archive);

    // Only addresses with a text are read; an empty state writes nothing.
    archive.RemoveName("v");
    // Three addresses now face a single text, so the second and third have no partner. The count
    // drops from 3 to 1, which also shows that reading replaces the earlier content instead of
    // adding to it.
    ASSERT_OK(archive.AddString("v", String("1-2")));
    ASSERT_OK(back.SetFromArchive(archive));
    EXPECT_EQ(back.GetRanges().GetCount(), 1u);
    Message empty(3);
    ASSERT_OK(AutoSelectState().SaveToArchive(empty));
    EXPECT_THAT(FieldNames(empty), IsEmpty());
}

TEST(DeckEntry, ReadsOlderFormsAndWritesOnlyTheCurrentOnes)
{
    Message archive;
    // The leading digit becomes the key and the rest the value, so "3abc" is stored as 3 with
    // "abc". The empty text that follows has no digit and is dropped, which leaves a count of 1.
    ASSERT_OK(archive.AddString("fpe_saa", String("3abc")));
    ASSERT_OK(archive.AddString("fpe_saa", String("")));
    ASSERT_OK(archive.AddInt8("fpe_chn", 0));
    ASSERT_OK(archive.AddInt8("fpe_chn", 1));
    // These are ratios, turned into dB when read: 10 * log10(2) is 3.0103. Zero and negative
    // ratios have no logarithm and become -90 dB.
    ASSERT_OK(archive.AddFloat("fpe_gn", 2.0f));
    ASSERT_OK(archive.AddFloat("fpe_gn", 0.0f));
    ASSERT_OK(archive.AddFloat("fpe_gn", -1.0f));
    ASSERT_OK(archive.AddFloat("fpe_db", -6.0f)); // ignored beside "fpe_gn"
    ASSERT_OK(archive.AddBool("fpe_usp", true));
    ASSERT_OK(archive.AddInt32("fpe_flg", 7));
    ASSERT_OK(archive.AddInt8("fpe_acn", 1));
    ASSERT_OK(archive.AddInt8("fpe_fft", 0));
    ASSERT_OK(archive.AddInt8("fpe_biw", 2));
    ASSERT_OK(archive.AddInt32("fpe_so", 5)); // of the wrong type: the default stays

    FernplayDeckEntry entry;
    ASSERT_OK(entry.SetFromArchive(archive));
    ASSERT_TRUE(entry.digitKeyedTexts.GetValue(3));
    EXPECT_EQ(*entry.digitKeyedTexts.GetValue(3), "abc");
    EXPECT_EQ(entry.digitKeyedTexts.GetCount(), 1u);
    EXPECT_THAT(std::vector<int16_t>(entry.sendChannels.begin(), entry.sendChannels.end()), ElementsAre(0, 1));
    const std::vector<float> gains = EnvelopeGains(entry);
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_NEAR(gains[0], 3.0103f, 1e-4f) << "10 log10, as the older form was written";
    EXPECT_EQ(gains[1], -90.0f);
    EXPECT_EQ(gains[2], -90.0f);
    EXPECT_EQ(entry.sendsMode, 1);
    // The archive held 7, of which the two lowest bits stay: 7 & 3 is 3.
    EXPECT_EQ(entry.fadeSpliceFlags, 3);
    EXPECT_EQ(entry.playAt, 0);
    EXPECT_EQ(entry.GetKindLabel(), "Record WAV 24bit");
    const String text = entry.ToString();
    // Channels are stored from 0 but shown from 1, so 0 and 1 appear as "U1-2".
    EXPECT_TRUE(text.StartsWith("Enabled=1 Type=Record WAV 24bit Sends=U1-2 FileName=[] Level=(")) << text.View();
    EXPECT_GE(text.IndexOfIgnoreCase(" FadeSpliceFlags=03 Color=R0,G0,B0,A0 thm=1"), 0) << text.View();
    EXPECT_GE(text.IndexOfIgnoreCase(" Loops=1 "), 0) << text.View();

    Message saved;
    ASSERT_OK(entry.SaveToArchive(saved));
    // The older "fpe_gn" and "fpe_usp" are gone, and "fpe_db" and "fpe_ccm" stand in their place.
    // Members at their default are left out; "fpe_fft" is written although it holds 0, so 0 is not
    // its default.
    EXPECT_THAT(FieldNames(saved),
                ElementsAre("fpe_saa", "fpe_db", "fpe_chn", "fpe_biw", "fpe_fft", "fpe_flg", "fpe_ccm", "fpe_acn"));
    // The channels were read as int8 and are written as int16, the type in which the entry keeps
    // them.
    EXPECT_EQ(saved.GetFieldTypeCode("fpe_chn", 0), kInt16TypeCode);
    String saa;
    ASSERT_OK(saved.FindString("fpe_saa", 0, saa));
    EXPECT_EQ(saa, "3abc");
    FernplayDeckEntry back;
    ASSERT_OK(back.SetFromArchive(saved));
    EXPECT_EQ(back.CalculateChecksum(), entry.CalculateChecksum());
}

TEST(DeckEntry, WritesEnvelopesAsGainsOnlyWhenAllAreConstant)
{
    FernplayDeckEntry entry;
    Message saved;
    ASSERT_OK(entry.SaveToArchive(saved));
    EXPECT_THAT(FieldNames(saved), IsEmpty()) << "a default entry saves nothing";
    // An absent field means the default, so reading an empty message gives the same entry as
    // constructing one.
    ASSERT_OK(entry.SetFromArchive(Message()));
    EXPECT_EQ(entry.CalculateChecksum(), FernplayDeckEntry().CalculateChecksum());

    entry.envelopes = FernplayGainEnvelopeListRef(new FernplayGainEnvelopeList);
    FernplayGainEnvelopeRef constant(new FernplayGainEnvelope);
    // A single lead-in point at time 0 makes an envelope constant, so its gain alone describes it
    // and the short "fpe_db" form is enough.
    ASSERT_OK(constant->PutPoint(EnvelopeSegment::kLeadIn, 0, -6.0f));
    ASSERT_NE(entry.envelopes->GetEnvelopes().Append(constant), nullptr);
    Message gains;
    ASSERT_OK(entry.SaveToArchive(gains));
    EXPECT_THAT(FieldNames(gains), ElementsAre("fpe_db"));

    FernplayGainEnvelopeRef moving(new FernplayGainEnvelope);
    // A point one second in makes this envelope move. One such envelope switches the whole list to
    // "fpe_dbe", the constant one included, which is why two values are counted there and "fpe_db"
    // is no longer written.
    ASSERT_OK(moving->PutPoint(EnvelopeSegment::kLeadIn, 1000000000, -3.0f));
    ASSERT_NE(entry.envelopes->GetEnvelopes().Append(moving), nullptr);
    Message envelopes;
    ASSERT_OK(entry.SaveToArchive(envelopes));
    EXPECT_THAT(FieldNames(envelopes), ElementsAre("fpe_dbe"));
    EXPECT_EQ(envelopes.GetNumValuesInName("fpe_dbe", FernplayGainEnvelope::kTypeCode), 2u);

    // Through the byte form, as the processor sends it, the envelopes come back as they were.
    const ByteBufferRef flat = FlattenToByteBuffer(envelopes);
    Message received;
    ASSERT_OK(received.Unflatten(flat->GetBuffer(), flat->GetNumBytes()));
    FernplayDeckEntry back;
    ASSERT_OK(back.SetFromArchive(received));
    EXPECT_EQ(back.CalculateChecksum(), entry.CalculateChecksum());
    ASSERT_TRUE(back.envelopes);
    EXPECT_EQ(back.envelopes->GetEnvelope(3)->CalculateChecksum(), moving->CalculateChecksum()) << "index modulo 2";

    // A bad envelope item is dropped and those after it move up.
    Message broken;
    // The type 7 is what makes this item unreadable, not its length: six bytes are enough for a
    // two-byte header and a constant gain of four bytes.
    const uint8_t badType[] = {7, 0, 0, 0, 0, 0};
    ASSERT_OK(
        broken.AddFlattenableAux("fpe_dbe", FlattenToByteBuffer(*moving), FernplayGainEnvelope::kTypeCode, false));
    ASSERT_OK(broken.AddFlattenableAux("fpe_dbe", ObtainByteBuffer(sizeof badType, badType),
                                       FernplayGainEnvelope::kTypeCode, true));
    ASSERT_OK(back.SetFromArchive(broken));
    ASSERT_EQ(back.envelopes->GetEnvelopes().GetNumItems(), 1u);
    EXPECT_EQ(back.envelopes->GetEnvelope(0)->CalculateChecksum(), moving->CalculateChecksum());
}

TEST(DeckEntry, PlaysLeadInPassesAndTail)
{
    constexpr int64_t kMs = 1000000;
    // The arguments are lead-in, crossfade, number of passes, pass length and tail. Each jump back
    // to the loop start costs one crossfade, so three passes cost two: 1000 + 3 * 2000 + 1000 - 2
    // * 10 = 7980.
    EXPECT_EQ(ComputePlayedDuration(1000 * kMs, 10 * kMs, 3, 2000 * kMs, 1000 * kMs), 7980 * kMs);
    // Without a pass the lead-in jumps straight to the tail, which costs one crossfade: 1000 +
    // 1000 - 10 = 1990.
    EXPECT_EQ(ComputePlayedDuration(1000 * kMs, 10 * kMs, 0, 2000 * kMs, 1000 * kMs), 1990 * kMs);
    // A single pass plays straight through without a jump, so no crossfade is taken off.
    EXPECT_EQ(ComputePlayedDuration(1000 * kMs, 10 * kMs, 1, 2000 * kMs, 1000 * kMs), 4000 * kMs);
    EXPECT_EQ(ComputePlayedDuration(1000 * kMs, 10 * kMs, -1, 2000 * kMs, 1000 * kMs), INT64_MAX);
    // Endless passes of length 0 add no time, so the result is lead-in plus tail instead of the
    // INT64_MAX that a real endless loop gives.
    EXPECT_EQ(ComputePlayedDuration(1000 * kMs, 10 * kMs, -1, 0, 1000 * kMs), 2000 * kMs);
    EXPECT_EQ(ComputePlayedDuration(0, 10 * kMs, INT64_MAX, INT64_MAX, INT64_MAX), INT64_MAX) << "saturates";
    // With no passes the one crossfade is subtracted from 0 + 0, and the negative result is raised
    // to 0.
    EXPECT_EQ(ComputePlayedDuration(0, INT64_MAX, 0, 5, 0), 0) << "never below 0";
}

Message DeckArchive()
{
    Message archive(FernplayDeckData::kTypeCode);
    // The repeated 5 tests a duplicate number, and the 2 after it separates the order of reading
    // from the order of the numbers.
    for (const int16_t number : std::initializer_list<int16_t>{5, 2, 5})
    {
        MessageRef item = ObtainMessage();
        EXPECT_OK(item->AddInt16("fpd_id", number));
        EXPECT_OK(item->AddString("fpe_fn", String("take ").WithAppended(number == 2 ? "two" : "five")));
        EXPECT_OK(archive.AddMessage("fpd_e", item));
    }
    // Here the number is stored as int8 instead of int16. The entry numbered -1 is skipped on
    // reading while 7 is kept, and the name of that entry is read as a command that refers to a
    // cue and a subcue.
    for (const int8_t number : std::initializer_list<int8_t>{-1, 7})
    {
        MessageRef item = ObtainMessage();
        EXPECT_OK(item->AddInt8("fpd_id", number));
        EXPECT_OK(item->AddInt8("fpe_acn", 9));
        EXPECT_OK(item->AddString("fpe_fn", String("recall cue 4; update subcue 8")));
        EXPECT_OK(archive.AddMessage("fpd_e", item));
    }
    // An entry in the older forms, beside an envelope of points.
    MessageRef older = ObtainMessage();
    EXPECT_OK(older->AddInt16("fpd_id", 8));
    // Read as a ratio, this becomes 10 * log10(0.25) = -6.0206 dB.
    EXPECT_OK(older->AddFloat("fpe_gn", 0.25f));
    EXPECT_OK(older->AddBool("fpe_usp", true));
    EXPECT_OK(older->AddInt8("fpe_chn", 4));
    MessageRef points = ObtainMessage();
    EXPECT_OK(points->AddInt16("fpd_id", 9));
    const uint8_t envelope[] = {1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xc0};
    EXPECT_OK(points->AddData("fpe_dbe", FernplayGainEnvelope::kTypeCode, envelope, sizeof envelope));
    EXPECT_OK(archive.AddMessage("fpd_e", older));
    EXPECT_OK(archive.AddMessage("fpd_e", points));
    EXPECT_OK(archive.AddInt32("fpd_ra", 9));
    EXPECT_OK(archive.AddString("fpd_cc", String("recall cue 3")));
    EXPECT_OK(archive.AddInt64("fpd_off", 42));
    return archive;
}

TEST(DeckData, ADefaultDeckSavesNoFieldAndReadsBackWithUnitZero)
{
    const FernplayDeckData deck;
    Message saved;
    ASSERT_OK(deck.SaveToArchive(saved, 0));
    // The message was constructed without a what code, so SaveToArchive has set it. Reading
    // depends on it, as an archive with another code is refused.
    EXPECT_EQ(saved.what, 3u);
    EXPECT_THAT(FieldNames(saved), IsEmpty());
    EXPECT_TRUE(deck.ToString().StartsWith("DeckEnabled=1 OnRecall=PlayFromTop OnComplete=Stop OnTCComplete=Continue "))
        << deck.ToString().View();
    EXPECT_GE(deck.ToString().IndexOfIgnoreCase("Units=[*] Decks=[*]\n"), 0) << deck.ToString().View();

    FernplayDeckData back;
    ASSERT_OK(back.SetFromArchive(saved, 0));
    // The saved deck had an empty unit set, shown as "*", but a missing unit field is read as the
    // range 0 to 0. A default deck and its copy read back therefore differ in their units, while
    // the deck set stays empty.
    EXPECT_THAT(std::vector<IndexRange>(back.units.ranges.begin(), back.units.ranges.end()),
                ElementsAre(IndexRange{0, 0}));
    EXPECT_TRUE(back.decks.ranges.IsEmpty());
    EXPECT_TRUE(back.deckEnabled);
    EXPECT_EQ(back.onRecall, FernplayDeckData::kPlayFromTop);
}

TEST(DeckData, ReadsEntriesByNumberAndWritesThemInOrder)
{
    FernplayDeckData deck;
    ASSERT_OK(deck.SetFromArchive(DeckArchive(), 0));
    std::vector<int16_t> numbers;
    for (auto it = deck.entries.GetIterator(); it.HasData(); it.Advance())
        numbers.push_back(it.GetKey());
    EXPECT_THAT(numbers, ElementsAre(5, 2, 7, 8, 9)) << "the second 5 replaces the first in its place; -1 is skipped";
    EXPECT_NEAR(EnvelopeGains(*deck.GetEntry(8)).at(0), -6.0206f, 1e-4f);
    EXPECT_EQ(deck.GetEntry(8)->sendsMode, 1);
    EXPECT_EQ(deck.GetEntry(5)->fileName, "take five");
    EXPECT_FALSE(deck.GetEntry(-1));
    EXPECT_EQ(deck.onRecall, 9);
    EXPECT_GE(deck.ToString().IndexOfIgnoreCase("OnRecall=??? "), 0);
    EXPECT_GE(deck.ToString().IndexOfIgnoreCase("OnCCmd=[recall cue 3] Decks=[*]\n5. Enabled=1 Type=Playback"), 0)
        << deck.ToString().View();

    Message saved;
    ASSERT_OK(deck.SaveToArchive(saved, 0));
    // "fpd_uni" was not in the archive that was read. It holds the range 0 to 0 that reading put
    // in for the missing field.
    EXPECT_THAT(FieldNames(saved), ElementsAre("fpd_off", "fpd_cc", "fpd_ra", "fpd_uni", "fpd_e"));
    std::vector<int16_t> savedNumbers;
    MessageRef item;
    for (uint32_t i = 0; saved.FindMessage("fpd_e", i, item).IsSuccess(); ++i)
    {
        // FindInt16 leaves the number alone when it finds no int16, so an entry number written in
        // another type would show up as -1 in the list.
        int16_t number = -1;
        EXPECT_OK(item->FindInt16("fpd_id", 0, number));
        savedNumbers.push_back(number);
    }
    EXPECT_THAT(savedNumbers, ElementsAre(2, 5, 7, 8, 9)) << "ascending, as int16 also for the one read as int8";

    // Read and written again, the deck keeps its checksum and its bytes, also when told to drop its caches.
    FernplayDeckData again;
    ASSERT_OK(again.SetFromArchive(saved, 0));
    static_cast<SubcueData&>(again).ClearCaches();
    Message resaved;
    ASSERT_OK(again.SaveToArchive(resaved, 0));
    // One deck holds its entries as 5, 2, 7, 8, 9 and the other as 2, 5, 7, 8, 9. The checksum is
    // a sum, so the order of the entries does not count.
    EXPECT_EQ(again.CalculateChecksum(), deck.CalculateChecksum());
    EXPECT_EQ(FlatBytes(resaved), FlatBytes(saved));

    // Another what code changes nothing.
    Message other = DeckArchive();
    other.what = 4;
    // The what code is checked before anything is cleared, so a refused archive leaves the five
    // entries in place.
    EXPECT_EQ(again.SetFromArchive(other, 0), kTypeMismatch);
    EXPECT_EQ(again.entries.GetCount(), 5u);
}

TEST(DeckData, NamesTheCuesOfItsCommandsAndCountsEveryFieldInItsChecksum)
{
    FernplayDeckData deck;
    ASSERT_OK(deck.SetFromArchive(DeckArchive(), 0));
    SubcueReferences references = deck.GetSubcueReferences();
    ASSERT_TRUE(references.GetValue(String("cue")));
    // Cue 3 comes from the deck's own completion command and cue 4 from the name of entry 7.
    EXPECT_THAT(
        std::vector<int32_t>(references.GetValue(String("cue"))->begin(), references.GetValue(String("cue"))->end()),
        ElementsAre(3, 4));
    EXPECT_TRUE(references.GetValue(String("subcue")));

    // GetEntry hands out the stored entry, so this changes the deck itself, and the references
    // fetched next must reflect it.
    deck.GetEntry(7)->enabled = false;
    references = deck.GetSubcueReferences();
    EXPECT_FALSE(references.GetValue(String("subcue"))) << "a disabled command entry names nothing";

    // Taken after entry 7 was disabled, because an entry's enabled flag is part of the sum.
    const uint32_t before = deck.CalculateChecksum();
    deck.onTimeCodeComplete = 1;
    EXPECT_NE(deck.CalculateChecksum(), before);
    deck.onTimeCodeComplete = 0;
    // The bytes of -0.0 and 0.0 differ in the sign bit, so hashing the raw value would change the
    // sum.
    deck.trim = -0.0f;
    EXPECT_EQ(deck.CalculateChecksum(), before) << "-0.0 counts as 0.0";
}

TEST(DeckData, ItsChecksumAddsEveryStoredValueByItsBytes)
{
    // Wide numbers, floats and texts count by the hash of their little-endian bytes, written out here by hand.
    const auto hash = [](std::initializer_list<uint8_t> bytes) { return HashBytes(bytes.begin(), bytes.size()); };
    const auto hashText = [](const char* text) { return HashBytes(text, std::strlen(text)); };
    // The eight bytes of an int64 with the lowest first, which covers values up to 255.
    const auto hashSmall = [&](uint8_t n) { return hash({n, 0, 0, 0, 0, 0, 0, 0}); };

    FernplayDeckData deck;
    deck.deckEnabled = false;
    deck.onRecall = 2;
    deck.onComplete = 3;
    deck.onTimeCodeComplete = 1;
    deck.onCompleteCommand = String("recall cue 3");
    deck.playOffset = 42;
    deck.rof = 7;
    deck.sen = true;
    deck.stm = 9;
    deck.cdd = true;
    deck.gnu = true;
    deck.key = String("k");
    deck.trim = 1.5f;
    deck.fadeTimeMicros = 100;
    ASSERT_NE(deck.units.ranges.Append(IndexRange{1, 4}), nullptr);
    ASSERT_NE(deck.decks.ranges.Append(IndexRange{-2, 2}), nullptr);
    const ControlPointAddress selected{KeywordToken("Input"), KeywordToken("Level"), 4};
    ASSERT_OK(deck.PutRanges(selected, Ranges({{3, 5}})));

    FernplayDeckEntryRef entry(new FernplayDeckEntry);
    entry->enabled = false;
    entry->sampleFormat = 3;
    entry->fileFormat = 1;
    entry->kind = 9;
    entry->color = 0x11223344;
    entry->sendsMode = 2;
    entry->thm = 0.5f;
    entry->fadeSpliceFlags = 1;
    entry->crossfade = 5;
    entry->lengthHint = 6;
    entry->loopEnd = 7;
    entry->loopStart = 8;
    entry->loops = 2;
    entry->playLength = 9;
    entry->fileOffset = 10;
    entry->playAt = 11;
    entry->fileName = String("f");
    ASSERT_TRUE(entry->digitKeyedTexts.Put(uint8_t{4}, String("ab")));
    ASSERT_NE(entry->sendChannels.Append(int16_t{-3}), nullptr);
    entry->envelopes = FernplayGainEnvelopeListRef(new FernplayGainEnvelopeList);
    FernplayGainEnvelopeRef envelope(new FernplayGainEnvelope);
    ASSERT_OK(envelope->PutPoint(EnvelopeSegment::kLeadIn, 2, -6.0f));
    ASSERT_NE(entry->envelopes->GetEnvelopes().Append(envelope), nullptr);
    ASSERT_TRUE(deck.entries.Put(3, entry));

    const uint32_t envelopeSum = 1 + hashSmall(2) + hash({0x00, 0x00, 0xc0, 0xc0});
    // Checking from the inside out, envelope, then entry, then deck, lets the first failure show
    // the level at which the sum changed.
    EXPECT_EQ(envelope->CalculateChecksum(), envelopeSum);
    // Narrow members add their plain value and 64-bit ones the hash of eight bytes. The leading 0
    // is the disabled flag, and the digit key 4 counts beside its text. The sum wraps at 32 bits,
    // so channel -3 is added as 0xfffffffd, which takes 3 off.
    const uint32_t entrySum = 0 + 3 + 1 + 9 + 0x11223344u + 2 + hash({0x00, 0x00, 0x00, 0x3f}) + 1 + hashSmall(5) +
                              hashSmall(6) + hashSmall(7) + hashSmall(8) + hashSmall(2) + hashSmall(9) + hashSmall(10) +
                              hashSmall(11) + hashText("f") + 4 + hashText("ab") + static_cast<uint32_t>(-3) +
                              envelopeSum;
    EXPECT_EQ(entry->CalculateChecksum(), entrySum);
    // A range counts with its end in the upper 16 bits and its start in the lower: 1 to 4 gives
    // 0x00040001, and -2 to 2 gives 0x0002fffe because -2 in 16 bits is 0xfffe. The plain numbers
    // are three set flags, the unset deckEnabled, the fade time, the three reactions and the
    // entry's number 3.
    const uint32_t deckSum = hashText("recall cue 3") + hashSmall(42) + hashSmall(7) + hashSmall(9) + (4u << 16 | 1u) +
                             (2u << 16 | 0xfffeu) + hashText("k") + hash({0x00, 0x00, 0xc0, 0x3f}) +
                             selected.HashCode() + (5u << 16 | 3u) + 1 + 1 + 1 + 0 + 100 + 2 + 3 + 1 + 3 + entrySum;
    EXPECT_EQ(deck.CalculateChecksum(), deckSum);
}

} // namespace
} // namespace zentcommon
