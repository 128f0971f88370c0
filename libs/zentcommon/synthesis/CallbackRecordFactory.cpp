/*
 * Turns an address into a ready callback record. The synP code from the address catalogue selects
 * a row of a constant table, and the row's maker obtains the record from the heap or a pool, holds
 * it by a counted reference and sets it up with the gateway. An address without a row gets a plain
 * pooled record that carries nothing but its address. Each way can give null when no object is to
 * be had, so callers must test the result. The length of the clock's history is kept here too, in
 * two unlocked variables that are filled when the first such record is made.
 */
#include "zentcommon/synthesis/CallbackRecordFactory.h"

#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/settings/CoreSettings.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"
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

#include <new>

namespace zentcommon
{

namespace
{

constexpr uint32_t kPlainRecordsKept = 500;
// In force until the setting has been read, and afterwards too when the setting is absent.
constexpr uint32_t kDefaultHistoryLength = 200;

// One pool for the whole program, built at the first call, so it does not depend on the order in
// which static objects are initialised.
ObjectPool<CallbackRecord>& GetPlainRecordPool()
{
    static Immortal<ObjectPool<CallbackRecord>> pool(kPlainRecordsKept);
    return *pool;
}

/// Makes and sets up the record of one synthetic-point code.
using SyntheticRecordMaker = CallbackRecordRef (*)(const ControlPointAddress& address,
                                                   BasicControlPointValueUpdateGateway* gateway,
                                                   IAutomationUpdateGateway* automationGateway);

struct SyntheticRecordRow
{
    // Compared with the synP field of the address information.
    int32_t code;
    SyntheticRecordMaker make;
};

/// A record on the heap, or null after the out-of-memory line.
template <typename Record, typename... Args>
Ref<Record> NewRecord(Args... args)
{
    // The nothrow form gives null instead of an exception; the null travels on in the Ref, and the
    // set-up helpers test for it.
    auto* record = new (std::nothrow) Record(args...);
    if (!record)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return Ref<Record>(record);
}

/// The standard set-up, for a record held by its reference already: set-up may hand values over, and whoever hears
/// them may let go of anything but a counted record.
template <typename Record>
CallbackRecordRef SetUp(const Ref<Record>& record, const ControlPointAddress& address,
                        BasicControlPointValueUpdateGateway* gateway)
{
    // A null record skips the set-up and is returned as null, so makers can pass on the result of
    // an allocation unchecked.
    if (record)
        record->SetupCallback(gateway, address);
    return record;
}

// For records that need no constructor arguments; the unnamed automation gateway is there so that
// the signature fits SyntheticRecordMaker.
template <typename Record>
CallbackRecordRef MakeOnHeap(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* gateway,
                             IAutomationUpdateGateway*)
{
    return SetUp(NewRecord<Record>(), address, gateway);
}

/// From the record class's own pool, which logs when it has no object.
template <typename Record>
CallbackRecordRef MakeFromPool(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* gateway,
                               IAutomationUpdateGateway*)
{
    // Record must offer a static GetPool whose ObtainRef returns a counted reference, so the
    // record is held before its set-up starts.
    return SetUp(Record::GetPool().ObtainRef(), address, gateway);
}

/// A database-attribute record, set up with the automation gateway through which it reads its entry.
template <typename Record>
CallbackRecordRef SetUpAttribute(const Ref<Record>& record, const ControlPointAddress& address,
                                 BasicControlPointValueUpdateGateway* gateway,
                                 IAutomationUpdateGateway* automationGateway)
{
    // Calls SetupAttributeCallback in place of the standard set-up, because the record needs the
    // automation gateway as well; null is passed through as in SetUp.
    if (record)
        record->SetupAttributeCallback(gateway, address, automationGateway);
    return record;
}

// Differs from MakeAttributeFromPool just in where the object comes from; the set-up is shared.
template <typename Record>
CallbackRecordRef MakeAttributeOnHeap(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* gateway,
                                      IAutomationUpdateGateway* automationGateway)
{
    return SetUpAttribute(NewRecord<Record>(), address, gateway, automationGateway);
}

template <typename Record>
CallbackRecordRef MakeAttributeFromPool(const ControlPointAddress& address,
                                        BasicControlPointValueUpdateGateway* gateway,
                                        IAutomationUpdateGateway* automationGateway)
{
    return SetUpAttribute(Record::GetPool().ObtainRef(), address, gateway, automationGateway);
}

CallbackRecordRef MakeSystemTimeBaseRecord(const ControlPointAddress& address,
                                           BasicControlPointValueUpdateGateway* gateway, IAutomationUpdateGateway*)
{
    // Has to come before the getter on the next line, or the first record would be built with the
    // default of 200 whatever the setting says.
    ReadSystemTimeBaseHistoryLengthSettingOnce();
    return SetUp(NewRecord<SystemTimeBaseCallbackRecord>(GetSystemTimeBaseHistoryLength()), address, gateway);
}

CallbackRecordRef MakeAfterEventRecord(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* gateway,
                                       IAutomationUpdateGateway*)
{
    // Kept in a local reference because this set-up takes more arguments than SetUp passes. The
    // address of the event to follow is worked out from the record's own address, so the table
    // needs no further data for it.
    const Ref<AfterEventCallbackRecord> record = NewRecord<AfterEventCallbackRecord>();
    if (record)
        record->SetupAfterEventCallback(gateway, address, AfterEventCallbackRecord::DropoutEventAddressOf(address), 0,
                                        AfterEventCallbackRecord::kDropoutWindowEndNanos);
    return record;
}

CallbackRecordRef MakePollingRecord(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* gateway,
                                    IAutomationUpdateGateway*)
{
    // Same pattern as the after-event record: a set-up of its own, here with the default period,
    // under a reference held throughout.
    const Ref<PollingCallbackRecord> record = NewRecord<PollingCallbackRecord>();
    if (record)
        record->SetupPollingCallback(gateway, address, PollingCallbackRecord::kDefaultPeriodNanos);
    return record;
}

/// A record with a trajectory watcher holder, which shares the gateway's trajectory watchers.
template <typename Record>
CallbackRecordRef MakeTrajectoryFollower(const ControlPointAddress& address,
                                         BasicControlPointValueUpdateGateway* gateway,
                                         IAutomationUpdateGateway* automationGateway)
{
    // Without a gateway there is no table to share, and the record is constructed with a null
    // pointer. The table is reached through the gateway and not created here, so records made for
    // one gateway work on the same watchers.
    SharedWatcherTable* watchers = gateway ? &gateway->GetWatcherTables().GetTrajectoryWatchers() : nullptr;
    return SetUp(NewRecord<Record>(automationGateway, watchers), address, gateway);
}

/// A record with map watcher holders, which share the gateway's map watchers.
template <typename Record>
CallbackRecordRef MakeMapFollower(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* gateway,
                                  IAutomationUpdateGateway* automationGateway)
{
    // The constructor takes the automation gateway first and the watcher table second, the same
    // order as for trajectory followers; a class added to these rows must match it.
    SharedWatcherTable* watchers = gateway ? &gateway->GetWatcherTables().GetTessaronWatchers() : nullptr;
    return SetUp(NewRecord<Record>(automationGateway, watchers), address, gateway);
}

/// A record with a deck watcher holder, which shares the gateway's deck watchers.
template <typename Record>
CallbackRecordRef MakeDeckFollower(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* gateway,
                                   IAutomationUpdateGateway*)
{
    // Deck followers are constructed from the watcher table alone, so the automation gateway is
    // left unnamed.
    SharedWatcherTable* watchers = gateway ? &gateway->GetWatcherTables().GetDeckWatchers() : nullptr;
    return SetUp(NewRecord<Record>(watchers), address, gateway);
}

/// One row per record class of this build, in code order. A code without a row (0, 38 and the catalogue's codes of
/// classes that this build does not compute) gives a plain record.
constexpr SyntheticRecordRow kSyntheticRecordRows[] = {
    {1, &MakeFromPool<FadingValueCallbackRecord>},
    {2, &MakeFromPool<FadingDecibelValueCallbackRecord>},
    {3, &MakeMapFollower<MatrixLevelCallbackRecord>},
    {4, &MakeOnHeap<DeckPositionCallbackRecord>},
    {5, &MakeTrajectoryFollower<MatrixRowPositionCallbackRecord>},
    {6, &MakeTrajectoryFollower<EffectiveTrajectoryParameterCallbackRecord>},
    {8, &MakeOnHeap<AutomationActiveDurationCallbackRecord>},
    {9, &MakeTrajectoryFollower<MatrixRowTrajectoryPositionCallbackRecord>},
    {10, &MakeOnHeap<AddressInfoCallbackRecord>},
    {12, &MakeSystemTimeBaseRecord},
    {13, &MakeAfterEventRecord},
    {14, &MakePollingRecord},
    {15, &MakeOnHeap<TestIndexCallbackRecord>},
    {16, &MakeAttributeOnHeap<NetworkSettingsCallbackRecord>},
    {17, &MakeMapFollower<TrisetNameCallbackRecord>},
    {18, &MakeOnHeap<MTCCountCallbackRecord>},
    {20, &MakeOnHeap<PointDetailCallbackRecord>},
    {21, &MakeDeckFollower<FPEnvelopeCallbackRecord>},
    {22, &MakeFromPool<EffectiveLevelCallbackRecord>},
    {23, &MakeFromPool<EffectiveSoloCallbackRecord>},
    {24, &MakeAttributeFromPool<NameOrCommentCallbackRecord>},
    {25, &MakeFromPool<EffectiveDelayCallbackRecord>},
    {26, &MakeFromPool<StringWrapperCallbackRecord>},
    {27, &MakeFromPool<NormalizedWrapperCallbackRecord>},
    {28, &MakeOnHeap<MatrixRowTrajectoryMovingCallbackRecord>},
    {29, &MakeOnHeap<UDPPanicCallbackRecord>},
    {30, &MakeAttributeOnHeap<AVBFailoverCallbackRecord>},
    {32, &MakeMapFollower<TessaronStatusCallbackRecord>},
    {33, &MakeOnHeap<IntroDurationCallbackRecord>},
    {34, &MakeAttributeOnHeap<AVBPresentationTimeCallbackRecord>},
    {35, &MakeFromPool<MatrixRowNameOrCommentCallbackRecord>},
    {36, &MakeOnHeap<SystemTimeBaseDevianceCallbackRecord>},
    {37, &MakeOnHeap<PolarMatrixRowPositionCallbackRecord>},
};

// Searches by code, not by position, since the codes have gaps: code 8 is at index 6, as there is
// no row for 7. Asking for 7 runs through the whole table and gives null. If two rows had the same
// code, the first would win.
const SyntheticRecordRow* FindRow(int32_t code)
{
    for (const SyntheticRecordRow& row : kSyntheticRecordRows)
    {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

CallbackRecordRef MakePlainRecord(const ControlPointAddress& address)
{
    // The record gets its address but no gateway, unlike the synthetic ones, which register
    // themselves during set-up.
    CallbackRecordRef record = GetPlainRecordPool().ObtainRef(); // null after the pool's warning
    if (record)
        record->SetAddress(address);
    return record;
}

// Shared by all gateways of the process and changed without a lock, so the functions below belong
// on one thread.
uint32_t sHistoryLength = kDefaultHistoryLength;
// Stays true until the first attempt to read the setting, whether or not that attempt finds one.
bool sHistoryLengthStillToRead = true;

} // namespace

CallbackRecordRef GetCallbackRecordFromPool(const ControlPointAddress& address,
                                            BasicControlPointValueUpdateGateway* gateway,
                                            IAutomationUpdateGateway* automationGateway, bool allowSynthetic)
{
    // When false, the catalogue is not consulted and even an address with a synthetic code gets a
    // plain record.
    if (allowSynthetic)
    {
        // With synP 14 the row leads to MakePollingRecord; with synP 7 there is no row and the
        // plain record below is used. A maker's null is returned as it is: a synthetic point that
        // could not be made is not replaced by a plain record, which would count as a point on the
        // processor.
        if (const SyntheticRecordRow* row = FindRow(GetControlPointAddressInfo(address).synP))
            return row->make(address, gateway, automationGateway);
    }
    return MakePlainRecord(address);
}

uint32_t GetSystemTimeBaseHistoryLength()
{
    // Gives the default as long as the setting has not been read; this call does not read it.
    return sHistoryLength;
}

void ReadSystemTimeBaseHistoryLengthSettingOnce()
{
    if (!sHistoryLengthStillToRead)
        return;
    // Cleared before the lookup, so a missing setting is not searched for again each time a clock
    // record is made.
    sHistoryLengthStillToRead = false;
    String text;
    // An absent setting leaves the length at its present value, which is 200 unless something was
    // read before.
    if (!GetSettingString("max_timebase_history_length", text))
        return;
    const auto length = static_cast<uint32_t>(ParseInt32(text.View()));
    // Logs the number as parsed, before the lower limit is applied: the text "0" is logged as 0
    // but stored as 1.
    OSTRUM_LOG(LogLevel::Warning, "max_timebase_history_length: CallingSetMaxSystemTimeBaseHistoryLength(%u)\n",
               length);
    // The history holds at least one entry: 0 becomes 1, 1 stays 1, and 500 stays 500.
    sHistoryLength = length > 1 ? length : 1;
}

void ResetSystemTimeBaseHistoryLengthSetting()
{
    // Both variables go back together. With the flag alone, an absent setting would leave the
    // earlier length in force; with the length alone, the setting would not be read again. Records
    // that exist already are not touched.
    sHistoryLength = kDefaultHistoryLength;
    sHistoryLengthStillToRead = true;
}

} // namespace zentcommon
