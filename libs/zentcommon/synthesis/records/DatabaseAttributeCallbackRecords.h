#pragma once

#include "ostrum/containers/ObjectPool.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// Points that are attributes of objects in the processor's database rather than control points: the name or
/// comment of a map, trajectory, cue list, cue or subcue, and the venue's network and AVB settings. Each record
/// subscribes to one database path through the automation gateway and publishes one field of that entry; until the
/// entry arrives its value is unset, and a removed entry unsets it again. A client's write is consumed without
/// effect. The value is published again whenever the control-point gateway becomes connected, since a disconnection
/// unsets every record and the automation side may well send nothing new.
///
/// Also here: a matrix row's map or trajectory name, which follows the row's object number to the attribute record
/// of that object.
///
/// Dispatch thread only.
namespace zentcommon
{

/// One field of one database entry as a control-point value.
class AbstractDBObjectAttributeCallbackRecord : public SyntheticCallbackRecord, public IAutomationSubscriber
{
public:
    AbstractDBObjectAttributeCallbackRecord() = default;

    /// Copies the record part; a pooled record is reset this way. The record leaves both gateways.
    AbstractDBObjectAttributeCallbackRecord& operator=(const AbstractDBObjectAttributeCallbackRecord& other);

    /// Registers with `automationGateway` (leaving an earlier one), sets up as a synthetic record and subscribes to
    /// the database path, if it has one, through that gateway or the null automation gateway.
    virtual void SetupAttributeCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address,
                                        IAutomationUpdateGateway* automationGateway);

    /// The entry whose field this record publishes; empty for none.
    virtual String GetDatabasePath() const = 0;
    virtual String GetAttributeName() const = 0;
    /// The value of an entry without the field, or with a field of a type that no point takes.
    virtual ControlPointValue GetDefaultValue() const = 0;

    /// The first item of the field as a value, by the field's type: bool; int32 for 8-, 16- and 32-bit integers;
    /// int64; float from float and double (numbers that cannot be read give false or 0); string from strings and
    /// MIME texts; point; message; byte buffer; and up to 32 bits of a bit chord as an int32. Anything else gives
    /// the default.
    virtual ControlPointValue GetValueFromEntry(const Message& entry, const String& fieldName) const;

    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override;
    void CalculateValue(ControlPointValue& value) override { value = mAttributeValue; }
    bool HandleSetValueRequest(const ControlPointValue& /*value*/) override { return false; }
    void MixerGatewayConnectionStateChanged() override { RecalculateWhenConnected(); }

    /// Leaves the automation gateway, forgets the entry, then tears down as a synthetic record.
    void TeardownCallback() override;

    const ControlPointValue& GetAttributeValue() const { return mAttributeValue; }

private:
    void LeaveAutomationGateway();

    ControlPointValue mAttributeValue;
};

/// Tessaron, Trajectory, CueList, Cue or Subcue Name n and … Comment n: "o_name" or "o_cmt" of the object numbered
/// n + 1 (32765 standing for object 0), an empty string by default.
class NameOrCommentCallbackRecord : public AbstractDBObjectAttributeCallbackRecord
{
public:
    static constexpr uint32_t kIdleRecordsKept = 100;
    static ObjectPool<NameOrCommentCallbackRecord>& GetPool();

    String GetDatabasePath() const override;
    String GetAttributeName() const override;
    ControlPointValue GetDefaultValue() const override { return ControlPointValue(""); }
};

/// The fields of the venue settings entry.
class VenueSettingCallbackRecord : public AbstractDBObjectAttributeCallbackRecord
{
public:
    String GetDatabasePath() const override;
};

/// System Network Settings: "gv_sip", a string.
class NetworkSettingsCallbackRecord : public VenueSettingCallbackRecord
{
public:
    String GetAttributeName() const override { return "gv_sip"; }
    ControlPointValue GetDefaultValue() const override { return ControlPointValue(""); }
};

/// System AVB PresentationTime: "gv_avbt", int64 nanoseconds, 2 ms by default.
class AVBPresentationTimeCallbackRecord : public VenueSettingCallbackRecord
{
public:
    static constexpr int64_t kDefaultPresentationTimeNanos = 2000000;

    String GetAttributeName() const override { return "gv_avbt"; }
    ControlPointValue GetDefaultValue() const override { return ControlPointValue(kDefaultPresentationTimeNanos); }
};

/// System AVB Network Enable n: bit (n mod 32) of "gv_afb", as a bool; the default word 1 enables network 0 only.
class AVBFailoverCallbackRecord : public VenueSettingCallbackRecord
{
public:
    String GetAttributeName() const override { return "gv_afb"; }
    ControlPointValue GetDefaultValue() const override { return ControlPointValue(int32_t{1}); }
    ControlPointValue GetValueFromEntry(const Message& entry, const String& fieldName) const override;
};

/// MatrixRow Tessaron Name A r, … Name B r, … Comment A r, … Comment B r, MatrixRow Trajectory Name r and … Comment
/// r: the name or comment of the map or trajectory that the row uses, through that object's own name point
/// (Tessaron Name n and so on); "(unassigned)" while the row uses none. Writes go upstream.
class MatrixRowNameOrCommentCallbackRecord : public SyntheticCallbackRecord
{
public:
    static constexpr uint32_t kIdleRecordsKept = 100;
    static ObjectPool<MatrixRowNameOrCommentCallbackRecord>& GetPool();

    /// Subscribes to the row's object number: MatrixRow Trajectory ID r, or MatrixRow Tessaron ID A r or … B r.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    void CalculateValue(ControlPointValue& value) override { value = mNameValue; }
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    const ControlPointAddress& GetIdAddress() const { return mIdAddress; }
    /// All zeros while the row uses no object.
    const ControlPointAddress& GetNameAddress() const { return mNameAddress; }

private:
    void ForgetObject();
    void FollowObject(int32_t id);

    ControlPointAddress mIdAddress;
    ControlPointValue mIdValue;
    ControlPointAddress mNameAddress;
    ControlPointValue mNameValue{"(unassigned)"};
};

} // namespace zentcommon
