/*
 * Answers two questions about the system: which channel a running test is sounding, and what the
 * catalogue holds for an address. The test record caches four input points as they report and asks
 * for a reschedule, and CalculateValue later combines the cached values, so the inputs may arrive
 * in any order. The address record has no inputs and takes its value straight from the catalogue,
 * first during set-up.
 */
#include "zentcommon/synthesis/records/DiagnosticCallbackRecords.h"

#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/util/IndexSequence.h"

namespace zentcommon
{

namespace
{

// One point serves the input and the output tests alike, so a record has to compare the reported
// type with its own kind of channel before it answers.
const ControlPointAddress& GetActiveTestTypeAddress()
{
    static constexpr ControlPointAddress kAddress{KeywordToken("System"), KeywordToken("Active"),
                                                  KeywordToken("Channel"), KeywordToken("Test"), KeywordToken("Type")};
    return kAddress;
}

/// Test statuses under which a test sounds its channels.
constexpr int32_t kSoundingStatuses[] = {2, 3};

/// Channel sets are written from 1 ("1-4,7"); the record answers channels from 0, as addresses count them.
constexpr int16_t kChannelSetTextOffset = 1;

} // namespace

// --- test index --------------------------------------------------------------------------------------------------

void TestIndexCallbackRecord::Reset()
{
    // These values select no channel: -1 is neither a sounding status nor a valid offset, and the
    // set is empty. The addresses are left alone, as SetupCallback assigns them after this call
    // and TeardownCallback clears them itself.
    mTestType = kNoTestType;
    mTestStatus = -1;
    mTestOffset = -1;
    mChannelSet.Clear();
}

void TestIndexCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                            const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    Reset();
    const int16_t kind = address[0];
    const int16_t channel = KeywordToken("Channel");
    const int16_t test = KeywordToken("Test");
    mStatusAddress = ControlPointAddress{kind, channel, test, KeywordToken("Status")};
    mOffsetAddress = ControlPointAddress{kind, channel, test, KeywordToken("Active"), KeywordToken("Offset")};
    mChannelSetAddress = ControlPointAddress{kind, channel, test, channel, KeywordToken("Set")};
    const ListAddressSet inputs{GetActiveTestTypeAddress(), mStatusAddress, mOffsetAddress, mChannelSetAddress};
    (void)GetGateway().AddMixerSubscription(inputs, this);
}

void TestIndexCallbackRecord::TeardownCallback()
{
    SyntheticCallbackRecord::TeardownCallback();
    Reset();
    mStatusAddress = mOffsetAddress = mChannelSetAddress = ControlPointAddress();
}

void TestIndexCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                       const ControlPointValue& value)
{
    // A status or offset that holds no integer falls back to -1, which makes CalculateValue answer
    // -1. An address that matches none of the four returns without a reschedule.
    if (address == GetActiveTestTypeAddress())
        mTestType = static_cast<int16_t>(value.GetInt32(-1));
    else if (address == mStatusAddress)
        mTestStatus = value.GetInt32(-1);
    else if (address == mOffsetAddress)
        mTestOffset = value.GetInt32(-1);
    else if (address == mChannelSetAddress)
        mChannelSet = ParseIndexSequence(value.GetString().Trim(), kChannelSetTextOffset);
    else
        return;
    RequestReschedule();
}

void TestIndexCallbackRecord::CalculateValue(ControlPointValue& value)
{
    const bool sounding = mTestStatus == kSoundingStatuses[0] || mTestStatus == kSoundingStatuses[1];
    // The offset counts entries of the set, not channels: "1-4,7" is held as 0, 1, 2, 3, 6, so
    // offset 4 gives channel 6 and offset 5 lies outside.
    const bool inSet = mTestOffset >= 0 && static_cast<uint32_t>(mTestOffset) < mChannelSet.GetNumItems();
    if (mTestType == GetAddress()[0] && sounding && inSet)
        value.SetInt32(mChannelSet[static_cast<uint32_t>(mTestOffset)]);
    else
        value.SetInt32(-1);
}

// --- address info ------------------------------------------------------------------------------------------------

void AddressInfoCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                              const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    RecalculateValue();
}

void AddressInfoCallbackRecord::CalculateValue(ControlPointValue& value)
{
    MessageRef archive = ObtainMessage();
    // The null test comes first because the save dereferences the message. A failed save drops the
    // message, so a partly written entry is not published.
    if (archive && GetControlPointAddressInfo(GetAddress()).SaveToArchive(*archive).IsError())
        archive.Reset();
    value.SetMessage(archive);
}

} // namespace zentcommon
