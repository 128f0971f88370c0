#include "zentcommon/synthesis/CallbackRecordFactory.h"

#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/settings/CoreSettings.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/records/EffectiveTrajectoryParameterCallbackRecord.h"
#include "zentcommon/synthesis/records/MatrixRowPositionCallbackRecord.h"
#include "zentcommon/synthesis/records/MatrixRowTrajectoryPositionCallbackRecord.h"
#include "zentcommon/synthesis/records/PositionViewRecords.h"
#include "zentcommon/synthesis/records/TrajectoryMotionRecords.h"

#include <new>

namespace zentcommon
{

namespace
{

constexpr uint32_t kPlainRecordsKept = 500;
constexpr uint32_t kDefaultHistoryLength = 200;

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
    int32_t code;
    SyntheticRecordMaker make;
};

/// Wraps a new record in its reference and sets it up; null after the out-of-memory warning.
template <typename Record>
CallbackRecordRef SetUp(Record* record, const ControlPointAddress& address,
                        BasicControlPointValueUpdateGateway* gateway)
{
    if (!record)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return CallbackRecordRef();
    }
    CallbackRecordRef ref(record);
    record->SetupCallback(gateway, address);
    return ref;
}

/// A record of a class that is allocated on its own and set up with the standard set-up.
template <typename Record>
CallbackRecordRef MakeStandard(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* gateway,
                               IAutomationUpdateGateway* /*automationGateway*/)
{
    return SetUp(new (std::nothrow) Record, address, gateway);
}

/// A record with a trajectory watcher holder, which shares the gateway's trajectory watchers.
template <typename Record>
CallbackRecordRef MakeTrajectoryFollower(const ControlPointAddress& address,
                                         BasicControlPointValueUpdateGateway* gateway,
                                         IAutomationUpdateGateway* automationGateway)
{
    SharedWatcherTable* watchers = gateway ? &gateway->GetWatcherTables().GetTrajectoryWatchers() : nullptr;
    return SetUp(new (std::nothrow) Record(automationGateway, watchers), address, gateway);
}

/// One row per record class of this build, in code order. A code without a row (0, 38 and the catalogue's codes
/// of classes that this build does not compute) gives a plain record.
constexpr SyntheticRecordRow kSyntheticRecordRows[] = {
    {5, &MakeTrajectoryFollower<MatrixRowPositionCallbackRecord>},
    {6, &MakeTrajectoryFollower<EffectiveTrajectoryParameterCallbackRecord>},
    {9, &MakeTrajectoryFollower<MatrixRowTrajectoryPositionCallbackRecord>},
    {20, &MakeStandard<PointDetailCallbackRecord>},
    {28, &MakeStandard<MatrixRowTrajectoryMovingCallbackRecord>},
    {33, &MakeStandard<IntroDurationCallbackRecord>},
    {37, &MakeStandard<PolarMatrixRowPositionCallbackRecord>},
};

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
    CallbackRecordRef record = GetPlainRecordPool().ObtainRef(); // null after the pool's warning
    if (record)
        record->SetAddress(address);
    return record;
}

uint32_t sHistoryLength = kDefaultHistoryLength;
bool sHistoryLengthStillToRead = true;

} // namespace

CallbackRecordRef GetCallbackRecordFromPool(const ControlPointAddress& address,
                                            BasicControlPointValueUpdateGateway* gateway,
                                            IAutomationUpdateGateway* automationGateway, bool allowSynthetic)
{
    if (allowSynthetic)
    {
        if (const SyntheticRecordRow* row = FindRow(GetControlPointAddressInfo(address).synP))
            return row->make(address, gateway, automationGateway);
    }
    return MakePlainRecord(address);
}

uint32_t GetSystemTimeBaseHistoryLength()
{
    return sHistoryLength;
}

void ReadSystemTimeBaseHistoryLengthSettingOnce()
{
    if (!sHistoryLengthStillToRead)
        return;
    sHistoryLengthStillToRead = false;
    String text;
    if (!GetSettingString("max_timebase_history_length", text))
        return;
    const auto length = static_cast<uint32_t>(ParseInt32(text.View()));
    OSTRUM_LOG(LogLevel::Warning, "max_timebase_history_length: CallingSetMaxSystemTimeBaseHistoryLength(%u)\n",
               length);
    sHistoryLength = length > 1 ? length : 1;
}

void ResetSystemTimeBaseHistoryLengthSetting()
{
    sHistoryLength = kDefaultHistoryLength;
    sHistoryLengthStillToRead = true;
}

} // namespace zentcommon
