#pragma once

#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// The one place where callback records are made. The catalogue's synthetic-point code of an address picks the
/// record class; addresses without one (and every address when synthetic records are not allowed) get a plain
/// record from a pool, with the address copied in and no set-up. A synthetic record is set up for the gateway at
/// once. Dispatch thread; the pools lock their own mutexes.
namespace zentcommon
{

class BasicControlPointValueUpdateGateway;
class IAutomationUpdateGateway;

/// A new record for `address`, set up for `gateway` (may be null); null when memory ran out. `automationGateway`
/// is what database-attribute records and watcher holders subscribe through.
CallbackRecordRef GetCallbackRecordFromPool(const ControlPointAddress& address,
                                            BasicControlPointValueUpdateGateway* gateway,
                                            IAutomationUpdateGateway* automationGateway, bool allowSynthetic);

/// The same signature, for a gateway that is given another maker.
using CallbackRecordMaker = CallbackRecordRef (*)(const ControlPointAddress& address,
                                                  BasicControlPointValueUpdateGateway* gateway,
                                                  IAutomationUpdateGateway* automationGateway, bool allowSynthetic);

/// How many clock samples a System TimeBase record keeps: 200 unless "max_timebase_history_length" says otherwise.
uint32_t GetSystemTimeBaseHistoryLength();

/// Reads "max_timebase_history_length" the first time it is called in the process; later calls change nothing.
/// A number of 0 or 1 (or a text that is no number) gives 1.
void ReadSystemTimeBaseHistoryLengthSettingOnce();

/// For tests: the setting is read again at the next call, and the length returns to 200.
void ResetSystemTimeBaseHistoryLengthSetting();

} // namespace zentcommon
