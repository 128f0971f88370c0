/*
 * Drives the record factory through a gateway in two ways: once over the catalogue rows, once over
 * worked values. The first test turns a row into a sample address, subscribes it, compares the
 * class of the record with the table by code, then unsubscribes and checks that nothing remains.
 * The second serves the input values, subscribes one point, delivers database entries, answers
 * pings and compares the resulting value. Both build a new rig for each row or example, so
 * records, watchers and clock time do not carry over. The small value functions below exist to
 * write the inputs and results of the second test in one line each.
 */
#include "zentcommon/synthesis/CallbackRecordFactory.h"

#include "LocalRecordRig.h"
#include "support/FakeClock.h"
#include "zentcommon/catalogue/CatalogueRow.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "zentcommon/database/CoreMapObjects.h"
#include "zentcommon/synthesis/records/ClockDerivedCallbackRecords.h"
#include "zentcommon/synthesis/records/DatabaseAttributeCallbackRecords.h"
#include "zentcommon/synthesis/records/DeckPositionCallbackRecord.h"
#include "zentcommon/synthesis/records/DerivedFromInputsCallbackRecords.h"
#include "zentcommon/synthesis/records/DiagnosticCallbackRecords.h"
#include "zentcommon/synthesis/records/EffectiveTrajectoryParameterCallbackRecord.h"
#include "zentcommon/synthesis/records/FPEnvelopeCallbackRecord.h"
#include "zentcommon/synthesis/records/FadingValueCallbackRecords.h"
#include "zentcommon/synthesis/records/MatrixLevelCallbackRecord.h"
#include "zentcommon/synthesis/records/MatrixRowPositionCallbackRecord.h"
#include "zentcommon/synthesis/records/MatrixRowTrajectoryPositionCallbackRecord.h"
#include "zentcommon/synthesis/records/PollingCallbackRecord.h"
#include "zentcommon/synthesis/records/PositionViewRecords.h"
#include "zentcommon/synthesis/records/SystemTimeBaseCallbackRecords.h"
#include "zentcommon/synthesis/records/TessaronMapRecords.h"
#include "zentcommon/synthesis/records/TrajectoryMotionRecords.h"
#include "zentcommon/synthesis/records/UDPPanicCallbackRecord.h"
#include "zentcommon/synthesis/records/WrapperCallbackRecords.h"
#include "zentcommon/util/FlaggedTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace zentcommon
{
namespace
{

using testing::At;
using testing::EntryWithString;
using testing::LocalRecordRig;

/// The class that each synthetic-point code names; codes missing here give plain records.
const std::pair<int32_t, std::type_index> kClassOfCode[] = {
    {1, typeid(FadingValueCallbackRecord)},
    {2, typeid(FadingDecibelValueCallbackRecord)},
    {3, typeid(MatrixLevelCallbackRecord)},
    {4, typeid(DeckPositionCallbackRecord)},
    {5, typeid(MatrixRowPositionCallbackRecord)},
    {6, typeid(EffectiveTrajectoryParameterCallbackRecord)},
    {8, typeid(AutomationActiveDurationCallbackRecord)},
    {9, typeid(MatrixRowTrajectoryPositionCallbackRecord)},
    {10, typeid(AddressInfoCallbackRecord)},
    {12, typeid(SystemTimeBaseCallbackRecord)},
    {13, typeid(AfterEventCallbackRecord)},
    {14, typeid(PollingCallbackRecord)},
    {15, typeid(TestIndexCallbackRecord)},
    {16, typeid(NetworkSettingsCallbackRecord)},
    {17, typeid(TrisetNameCallbackRecord)},
    {18, typeid(MTCCountCallbackRecord)},
    {20, typeid(PointDetailCallbackRecord)},
    {21, typeid(FPEnvelopeCallbackRecord)},
    {22, typeid(EffectiveLevelCallbackRecord)},
    {23, typeid(EffectiveSoloCallbackRecord)},
    {24, typeid(NameOrCommentCallbackRecord)},
    {25, typeid(EffectiveDelayCallbackRecord)},
    {26, typeid(StringWrapperCallbackRecord)},
    {27, typeid(NormalizedWrapperCallbackRecord)},
    {28, typeid(MatrixRowTrajectoryMovingCallbackRecord)},
    {29, typeid(UDPPanicCallbackRecord)},
    {30, typeid(AVBFailoverCallbackRecord)},
    {32, typeid(TessaronStatusCallbackRecord)},
    {33, typeid(IntroDurationCallbackRecord)},
    {34, typeid(AVBPresentationTimeCallbackRecord)},
    {35, typeid(MatrixRowNameOrCommentCallbackRecord)},
    {36, typeid(SystemTimeBaseDevianceCallbackRecord)},
    {37, typeid(PolarMatrixRowPositionCallbackRecord)},
};

/// Codes that the catalogue gives and that make plain records all the same.
constexpr int32_t kPlainCodes[] = {7, 11, 19, 31};

// Searches the table from the front and returns null for a code that is not in it: 3 gives the
// matrix level class, 7 gives null. The result points into the table itself, so the caller may
// keep it.
const std::type_index* ClassOfCode(int32_t code)
{
    // The elements are bound by reference; with a copy, the returned pointer would refer to a loop
    // variable that is gone.
    for (const auto& [c, type] : kClassOfCode)
        if (c == code)
            return &type;
    return nullptr;
}

/// An address that the row's pattern matches: the first of each set of words, 1 for a number or any component,
/// and behind a row that takes any address, Input Level 3.
ControlPointAddress SampleOf(const catalogue::Row& row)
{
    using Kind = catalogue::ComponentTest::Kind;
    ControlPointAddress address;
    size_t i = 0;
    // The index is declared outside the loop because the tail below continues from the first
    // component behind the key.
    for (; i < row.key.length; ++i)
    {
        const catalogue::ComponentTest& test = row.key.tests[i];
        // This value stays for kinds that are neither OneOf nor NoneOf.
        int16_t component = 1;
        if (test.kind == Kind::OneOf)
            component = test.values[0];
        // Counts up from 1 until the test accepts the component: where 1 and 2 are excluded, the
        // result is 3. A test that accepted no value from 1 upwards would keep the loop from
        // ending properly.
        while (test.kind == Kind::NoneOf && !test.Matches(component))
            ++component;
        address[i] = component;
    }
    // With a key of length 2, the three tail components go to indexes 2, 3 and 4. The cast on 3
    // gives the list one element type, which the deduction of the loop's range needs.
    if (row.variants == catalogue::Variants::Tail)
        for (const int16_t component : {KeywordToken("Input"), KeywordToken("Level"), int16_t{3}})
            address[i++] = component;
    return address;
}

/// The run-time clock is replaced before the gateway first reads it.
struct FakeRunTime
{
    // The clock starts above zero and moves only when a test advances it.
    support::FakeClock clock{100000};
};

// Bases are constructed in the order written, so the fake clock is in place before LocalRecordRig
// is built, and it is destroyed after it. Swapping the two bases would break the rule stated at
// FakeRunTime.
struct SweepRig : FakeRunTime, LocalRecordRig
{
    // Installed in the constructor, so the maker is set before either test subscribes a point.
    SweepRig() { gateway->SetCallbackRecordMaker(&GetCallbackRecordFromPool); }

    /// Lets time pass beyond the idle limit of the shared watchers and runs the gateway's sweep.
    void SweepIdleWatchers()
    {
        // The clock has to move before the batch below; at the old time a watcher just released
        // would still be within its idle limit.
        clock.Advance(3 * SharedWatcherTables::kMaxIdleMicros);
        // The batch carries no requests. Opening and closing it is what gives the gateway the
        // occasion to sweep.
        gateway->BeginRequestBatch(nullptr);
        gateway->EndRequestBatch(nullptr);
    }

    /// Nothing of a subscription is left: no record, no subscription upstream or on the automation side, no watcher,
    /// no clock stream.
    void ExpectNothingLeft(const std::string& what)
    {
        EXPECT_EQ(gateway->GetNumRecords(), 0u) << what;
        // The text behind the check is evaluated only when the check fails, so begin() is not
        // dereferenced on an empty set. The same holds for front() on the automation side below.
        EXPECT_TRUE(processor->subscribed.empty())
            << what << ": " << processor->subscribed.begin()->ToText(false).CStr();
        EXPECT_TRUE(processor->eventPatterns.empty()) << what;
        EXPECT_TRUE(automation->subscriptions.empty()) << what << ": " << automation->SubscribedPaths().front();
        // The expected count is 1, not 0, so a gateway that lost its own registration fails here
        // as well.
        EXPECT_EQ(automation->registered.size(), 1u) << what << ": only the gateway itself stays registered";
        SharedWatcherTables& watchers = gateway->GetWatcherTables();
        EXPECT_EQ(watchers.GetTessaronWatchers().GetCount(), 0u) << what;
        EXPECT_EQ(watchers.GetTrajectoryWatchers().GetCount(), 0u) << what;
        EXPECT_EQ(watchers.GetDeckWatchers().GetCount(), 0u) << what;
        EXPECT_EQ(gateway->GetClockStreamUsers(), 0) << what;
    }
};

// The rows come from the catalogue, so a new row with a code known to either table is covered
// without a change here. A new code has to be entered in kClassOfCode or kPlainCodes first,
// otherwise its rows are passed over.
TEST(CallbackRecordFactorySweep, EverySyntheticRowMakesItsClassLocallyAndLeavesNothingBehind)
{
    std::set<int32_t> codesSeen;
    for (const catalogue::Row& row : catalogue::GetRows())
    {
        const bool plain = std::find(std::begin(kPlainCodes), std::end(kPlainCodes), row.synP) != std::end(kPlainCodes);
        const std::type_index* type = ClassOfCode(row.synP);
        // Rows whose code is in neither table are left out, and so are MasterTail rows, for which
        // SampleOf has no case.
        if ((!plain && !type) || row.variants == catalogue::Variants::MasterTail)
            continue;
        const ControlPointAddress address = SampleOf(row);
        const std::string text = address.ToText(false).CStr();
        // The catalogue might match the sample with a different row, and the checks below would
        // then judge the wrong code. The comparison is by code, so another row with the same code
        // is accepted.
        ASSERT_EQ(GetControlPointAddressInfo(address).synP, row.synP) << text << " does not reach its own row";
        // Recorded after the lookup has confirmed the code, so the set holds codes that an address
        // really reaches.
        codesSeen.insert(row.synP);

        SweepRig rig;
        rig.Subscribe(address);
        // A plain pointer into the gateway's records: it is used up to the Unsubscribe below and
        // not after it.
        const CallbackRecord* record = rig.gateway->GetRecord(address);
        ASSERT_NE(record, nullptr) << text;
        if (plain)
        {
            // The class must be CallbackRecord exactly; a synthetic record, though derived from
            // it, fails.
            EXPECT_EQ(std::type_index(typeid(*record)), std::type_index(typeid(CallbackRecord))) << text;
            EXPECT_TRUE(rig.IsSubscribedUpstream(address)) << text;
        }
        else
        {
            EXPECT_EQ(std::type_index(typeid(*record)), *type) << text;
            EXPECT_FALSE(rig.IsSubscribedUpstream(address)) << text << " is computed here, not asked for";
        }

        // The order matters: shared watchers may outlive the subscription until their idle limit,
        // so they are counted only after time has passed and the sweep has run.
        rig.Unsubscribe(address);
        rig.SweepIdleWatchers();
        rig.ExpectNothingLeft(text);
    }
    // The loop above goes by rows and would not notice a class whose code no row gives. This
    // second pass goes by codes and reports it. A set counts a code as 0 or 1, however many rows
    // share it.
    for (const auto& [code, type] : kClassOfCode)
        EXPECT_EQ(codesSeen.count(code), 1u) << "no catalogue row has code " << code;
}

// The parameter type of this function and the next ones picks the ControlPointValue constructor,
// and so the type of the value.
ControlPointValue Level(float decibels)
{
    return ControlPointValue(decibels);
}

ControlPointValue Flag(bool on)
{
    return ControlPointValue(on);
}

ControlPointValue Number(int32_t number)
{
    return ControlPointValue(number);
}

// The literal 5000 is an int; passing it through an int64_t parameter makes it a 64-bit value, as
// a comparison of times needs.
ControlPointValue Nanos(int64_t nanos)
{
    return ControlPointValue(nanos);
}

ControlPointValue Text(const char* text)
{
    return ControlPointValue(text);
}

ControlPointValue PointValue(float x, float y)
{
    ControlPointValue value;
    value.SetPoint(x, y);
    return value;
}

ControlPointValue TimeBase(const TrajectoryPlaybackTimeBase& timeBase)
{
    ControlPointValue value;
    value.SetTimeBase(GetTrajectoryPlaybackTimeBaseFromPool(timeBase));
    return value;
}

// Sets the resting point alone and leaves the other fields of the time base as constructed.
ControlPointValue RestingAt(float x, float y)
{
    TrajectoryPlaybackTimeBase timeBase;
    timeBase.SetRestingPoint({x, y});
    return TimeBase(timeBase);
}

// A real level such as -6 is taken as the crosspoint's own level, while kNoLevelDecibels, as
// RowOnCornerMap passes it, leaves the level to the maps.
ControlPointValue CrosspointAt(float decibels)
{
    TrajectoryPlaybackTimeBase timeBase;
    timeBase.odB = decibels;
    return TimeBase(timeBase);
}

/// Crosspoint 1 2 in groups 3 and 4, at +8 and +6 dB, neither muted nor soloed.
std::vector<std::pair<const char*, ControlPointValue>> CrosspointInTwoGroups()
{
    return {{"MatrixRow Output VGroup 1 2 0", Number(3)},
            {"MatrixRow Output VGroup 1 2 1", Number(4)},
            {"Master VGroup Solo", Flag(false)},
            {"TimeBase VGroup Level 3", Level(8.0f)},
            {"VGroup Trim 3", Level(0.0f)},
            {"VGroup Mute 3", Flag(false)},
            {"VGroup Solo 3", Flag(false)},
            {"TimeBase VGroup Level 4", Level(6.0f)},
            {"VGroup Trim 4", Level(0.0f)},
            {"VGroup Mute 4", Flag(false)},
            {"VGroup Solo 4", Flag(false)}};
}

/// Map 1: output nodes 0, 1 and 2 on the corners of one triset, each driving the output of its own number.
std::vector<std::pair<const char*, MessageRef>> CornerMap()
{
    std::vector<std::pair<const char*, MessageRef>> entries;
    // Index n ties the three together: corner n, path nodes/n and output n. Output 0 thus sits at
    // (0, 0) and output 2 at (0, 1), which the two map examples rely on.
    const Point corners[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    const char* paths[] = {"default/maps/1/nodes/0", "default/maps/1/nodes/1", "default/maps/1/nodes/2"};
    for (int16_t n = 0; n < 3; ++n)
    {
        CoreSpaceNode node;
        node.pos = corners[n];
        node.output = n;
        MessageRef entry = ObtainMessage(CoreSpaceNode::kTypeCode);
        // A failed save is reported but does not stop the function, so the entry is still added to
        // the list.
        EXPECT_TRUE(node.SaveToArchive(*entry).IsSuccess());
        entries.emplace_back(paths[n], entry);
    }
    CoreTriset triset;
    // These numbers are the last parts of the node paths above, so they must change together with
    // them.
    triset.nodes = {0, 1, 2};
    MessageRef entry = ObtainMessage(CoreTriset::kTypeCode);
    EXPECT_TRUE(triset.SaveToArchive(*entry).IsSuccess());
    entries.emplace_back("default/maps/1/sets/0", entry);
    return entries;
}

/// Row 1 rests at the corner of node 0 of map 1, and its crosspoints follow the map.
std::vector<std::pair<const char*, ControlPointValue>> RowOnCornerMap(const char* crosspointTimeBase)
{
    // ID 1 leads to the entries under default/maps/1 from CornerMap, and -1 leaves B without a
    // map. The resting point equals the corner of node 0, so output 0 gets 0 dB and output 2 gets
    // -90 dB.
    return {{"MatrixRow Tessaron ID A 1", Number(1)},
            {"MatrixRow Tessaron ID B 1", Number(-1)},
            {"MatrixRow Trajectory TimeBase 1", RestingAt(0.0f, 0.0f)},
            {crosspointTimeBase, CrosspointAt(TrajectoryPlaybackTimeBase::kNoLevelDecibels)}};
}

// The members are filled by position in WorkedExamples, so their order here is part of how the
// examples are written.
struct WorkedExample
{
    const char* name;
    std::vector<std::pair<const char*, ControlPointValue>> served;
    /// Database entries that arrive once the point is subscribed.
    std::vector<std::pair<const char*, MessageRef>> entries;
    const char* point;
    // The type counts as well as the number: a value of another type fails the comparison.
    ControlPointValue expected;
};

// The sums show where limits apply. For the system, 8 + 6 = 14 is cut to 10, while the crosspoint
// trim keeps 8 + 6 = 14. For the delay, 5000 - 7000 = -2000 is raised to 0, and a bypassed trim
// leaves 5000. The numbering of maps differs by point: Tessaron Comment 4 reads default/maps/5,
// one higher, with 32765 standing for map 0, whereas the ID 2 of a row reads default/maps/2
// directly.
std::vector<WorkedExample> WorkedExamples()
{
    // Empty braces in second place mean that no values are served, in third place that no database
    // entries arrive.
    return {
        {"a system at +8 dB with a trim of +6 dB stops at +10 dB",
         {{"TimeBase System Level", Level(8.0f)}, {"System Trim", Level(6.0f)}, {"System Mute", Flag(false)}},
         {},
         "System Effective Level",
         Level(10.0f)},
        {"a crosspoint trim with groups at +8 and +6 dB gives +14 dB",
         CrosspointInTwoGroups(),
         {},
         "MatrixRow Output Effective Trim 1 2",
         Level(14.0f)},
        {"a delay of 5000 with a trim of -7000 gives 0",
         {{"Input Delay 2", Nanos(5000)},
          {"Input Delay Bypass 2", Flag(false)},
          {"Input Delay Trim 2", Nanos(-7000)},
          {"Input Delay Trim Bypass 2", Flag(false)}},
         {},
         "Input Effective Delay 2",
         Nanos(0)},
        {"a delay of 5000 with a bypassed trim of -7000 stays 5000",
         {{"Input Delay 2", Nanos(5000)},
          {"Input Delay Bypass 2", Flag(false)},
          {"Input Delay Trim 2", Nanos(-7000)},
          {"Input Delay Trim Bypass 2", Flag(true)}},
         {},
         "Input Effective Delay 2",
         Nanos(5000)},
        {"a crosspoint whose time base holds -12 dB",
         {{"TimeBase MatrixRow Output Level 1 2", Level(-12.0f)}},
         {},
         "MatrixRow Output Level 1 2",
         Level(-12.0f)},
        {"a crosspoint whose time base gives its level as -6 dB, not following the maps",
         {{"TimeBase MatrixRow Output Level 1 2", CrosspointAt(-6.0f)}},
         {},
         "MatrixRow Output Level 1 2",
         Level(-6.0f)},
        {"a crosspoint whose row rests on the node of its output gets all of the level",
         RowOnCornerMap("TimeBase MatrixRow Output Level 1 0"), CornerMap(), "MatrixRow Output Level 1 0", Level(0.0f)},
        {"a crosspoint whose row rests on another node gets none",
         RowOnCornerMap("TimeBase MatrixRow Output Level 1 2"), CornerMap(), "MatrixRow Output Level 1 2",
         Level(-90.0f)},
        {"a row resting at (0, -2) lies at radius 2, -90 degrees",
         {{"MatrixRow Trajectory TimeBase 2", RestingAt(0.0f, -2.0f)}},
         {},
         "MatrixRow PolarPosition 2",
         PointValue(2.0f, -90.0f)},
        {"a row resting at the origin lies at radius 0, 0 degrees",
         {{"MatrixRow Trajectory TimeBase 2", RestingAt(0.0f, 0.0f)}},
         {},
         "MatrixRow PolarPosition 2",
         PointValue(0.0f, 0.0f)},
        {"a deck paused at 5 s",
         {{"Fernplay Deck TimeBase 1 2", Nanos(static_cast<int64_t>(PackFlaggedTime(-5000000000, false)))}},
         {},
         "Fernplay Deck Position 1 2",
         Nanos(5000000000)},
        {"map 0 (Tessaron 32765) is the entry default/maps/0",
         {},
         {{"default/maps/0", EntryWithString("o_name", "Rear")}},
         "Tessaron Name 32765",
         Text("Rear")},
        {"Tessaron Comment 4 is the comment of default/maps/5",
         {},
         {{"default/maps/5", EntryWithString("o_cmt", "wide")}},
         "Tessaron Comment 4",
         Text("wide")},
        {"row 3 on map 2 takes the name of default/maps/2",
         {{"MatrixRow Tessaron ID A 3", Number(2)}},
         {{"default/maps/2", EntryWithString("o_name", "Stage")}},
         "MatrixRow Tessaron Name A 3",
         Text("Stage")},
        {"row 3 on no trajectory is unassigned",
         {{"MatrixRow Trajectory ID 3", Number(-1)}},
         {},
         "MatrixRow Trajectory Name 3",
         Text("(unassigned)")},
    };
}

TEST(CallbackRecordFactorySweep, WorkedExamplesGiveTheirValues)
{
    // The loop keeps the returned vector alive until it ends, so the references into it stay
    // valid.
    for (const WorkedExample& example : WorkedExamples())
    {
        // A shared rig would let examples disturb one another: both delay examples serve Input
        // Delay Trim Bypass 2, with opposite values.
        SweepRig rig;
        // Served before the subscription, so the inputs are already there when the record is set
        // up.
        for (const auto& [address, value] : example.served)
            rig.Serve(At(address), value);
        rig.Subscribe(At(example.point));
        // Delivered after the subscription, so the record has to take up entries that reach it
        // late.
        for (const auto& [path, entry] : example.entries)
            rig.automation->Deliver(path, entry);
        // Comes after the deliveries and before the value is read; examples without entries pass
        // through it too.
        rig.automation->AnswerPings();
        const ControlPointValue value = rig.Value(At(example.point));
        // Two floats may differ by 1e-4, which absorbs rounding in the level arithmetic. Other
        // pairs, including a float against a missing value, go to the equality check, which prints
        // what the point gave.
        if (example.expected.GetType() == CPV_TYPE_FLOAT && value.GetType() == CPV_TYPE_FLOAT)
            EXPECT_NEAR(value.GetFloat(), example.expected.GetFloat(), 1e-4) << example.name;
        else
            EXPECT_EQ(value, example.expected) << example.name << ": " << value.ToString().GetCharacters();
    }
}

} // namespace
} // namespace zentcommon
