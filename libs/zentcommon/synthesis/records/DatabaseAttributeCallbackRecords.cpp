/*
 * Publishes fields of database entries, and the name of the object a matrix row uses, as synthetic
 * control points. An attribute record subscribes to the path from GetDatabasePath; each entry
 * delivered goes through GetValueFromEntry into the cached mAttributeValue, and a change triggers
 * a recalculation that copies the cache out. Subclasses differ in path, field name, default and,
 * for one of them, decoding. The matrix row record works in two stages on ordinary mixer
 * subscriptions: the row's object number arrives first and decides which name address to subscribe
 * to next. In both kinds the address has to be set before subscribing, because the path and the
 * comparisons depend on it.
 */
#include "zentcommon/synthesis/records/DatabaseAttributeCallbackRecords.h"

#include "ostrum/base/ByteReader.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/TypeCodes.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/gateways/NullGateways.h"
#include "zentcommon/util/DatabaseObjectPaths.h"

#include <algorithm>

namespace zentcommon
{

namespace
{

constexpr uint32_t kBitChordTypeCode = FourCC("BTCH");
constexpr uint32_t kMimeTypeCode = FourCC("MIME");
constexpr uint32_t kMaxBitsInValue = 32;

/// The object number that stands for object 0 in an address.
constexpr int16_t kObjectZero = 32765;

/// The venue whose settings entry holds the network and AVB settings.
constexpr int kVenueNumber = 10000;

// Looks at every component, so the token is found wherever the address form places it; keywords
// and numbers are compared alike.
bool ContainsToken(const ControlPointAddress& address, int16_t token)
{
    for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
    {
        if (address[i] == token)
            return true;
    }
    return false;
}

/// A stored bit chord: a little-endian uint32 bit count, then the bits, lowest first. Up to the first 32 bits as a
/// word; false when the bytes are shorter than the count says.
bool ReadBitChordWord(std::span<const uint8_t> bytes, uint32_t& word)
{
    ByteReader in(bytes);
    uint32_t numBits = 0;
    if (in.Read(numBits).IsError())
        return false;
    // Rounded up to whole bytes in 64 bits, since adding 7 to a count near the uint32 maximum
    // would wrap in 32 bits. A count of 33 needs 5 bytes.
    const uint64_t numBytes = (uint64_t{numBits} + 7) / 8;
    if (in.GetNumRemaining() < numBytes)
        return false;
    // The length check above covers the full count, so a chord longer than 32 bits must still be
    // complete although its upper bits are dropped.
    const uint32_t kept = std::min(numBits, kMaxBitsInValue);
    const std::span<const uint8_t> bits = in.PeekRemaining();
    word = 0;
    for (uint32_t bit = 0; bit < kept; ++bit)
    {
        // Bit 10, for example, is bit 2 of byte 1 and lands in bit 10 of the word.
        if (bits[bit / 8] & (1u << (bit % 8)))
            word |= uint32_t{1} << bit;
    }
    return true;
}

// Reads a number as the type it is stored in. The results of the Find calls are ignored on
// purpose: each item is initialised first, so a failed read leaves false or 0 to be set. A type
// code outside the list gives an unset value, but GetValueFromEntry passes only the listed ones.
ControlPointValue ValueOfNumber(const Message& entry, const String& name, uint32_t typeCode)
{
    ControlPointValue value;
    switch (typeCode)
    {
        case kBoolTypeCode:
        {
            bool item = false;
            (void)entry.FindBool(name, 0, item);
            value.SetBool(item);
            break;
        }
        case kInt8TypeCode:
        {
            int8_t item = 0;
            (void)entry.FindInt8(name, 0, item);
            // Widening keeps the sign, so a stored -1 stays -1.
            value.SetInt32(item);
            break;
        }
        case kInt16TypeCode:
        {
            int16_t item = 0;
            (void)entry.FindInt16(name, 0, item);
            value.SetInt32(item);
            break;
        }
        case kInt32TypeCode:
        {
            int32_t item = 0;
            (void)entry.FindInt32(name, 0, item);
            value.SetInt32(item);
            break;
        }
        case kInt64TypeCode:
        {
            int64_t item = 0;
            (void)entry.FindInt64(name, 0, item);
            value.SetInt64(item);
            break;
        }
        case kFloatTypeCode:
        {
            float item = 0.0f;
            (void)entry.FindFloat(name, 0, item);
            value.SetFloat(item);
            break;
        }
        case kDoubleTypeCode:
        {
            double item = 0.0;
            (void)entry.FindDouble(name, 0, item);
            // Narrowed to float, so digits beyond float precision are lost.
            value.SetFloat(static_cast<float>(item));
            break;
        }
        default: break;
    }
    return value;
}

} // namespace

// --- attribute records -------------------------------------------------------------------------------------------

AbstractDBObjectAttributeCallbackRecord&
AbstractDBObjectAttributeCallbackRecord::operator=(const AbstractDBObjectAttributeCallbackRecord& other)
{
    // Assigning a record to itself must not go on, or the steps below would end its own automation
    // registration.
    if (this == &other)
        return *this;
    LeaveAutomationGateway();
    SyntheticCallbackRecord::operator=(other);
    mAttributeValue = other.mAttributeValue;
    return *this;
}

void AbstractDBObjectAttributeCallbackRecord::LeaveAutomationGateway()
{
    if (IAutomationUpdateGateway* automation = GetAutomationGateway())
    {
        // The pointer is cleared before the gateway is told, so a nested or repeated call finds
        // nothing left to leave and the subscriber is unregistered once.
        SetAutomationGateway(nullptr);
        automation->UnregisterSubscriber(this);
    }
}

void AbstractDBObjectAttributeCallbackRecord::SetupAttributeCallback(IControlPointValueUpdateGateway* gateway,
                                                                     const ControlPointAddress& address,
                                                                     IAutomationUpdateGateway* automationGateway)
{
    // With an unchanged gateway the record stays registered; otherwise it leaves the old gateway
    // before the pointer is replaced, as LeaveAutomationGateway finds the old one through that
    // pointer.
    if (automationGateway != GetAutomationGateway())
    {
        LeaveAutomationGateway();
        SetAutomationGateway(automationGateway);
        if (automationGateway)
            automationGateway->RegisterSubscriber(this);
    }
    // Comes before GetDatabasePath, which may build the path from the record's address.
    SetupCallback(gateway, address);
    const String path = GetDatabasePath();
    // An address that maps to no object gets no subscription, although the record stays registered
    // with the gateway.
    if (path.IsEmpty())
        return;
    IAutomationUpdateGateway& automation = automationGateway ? *automationGateway : GetNullAutomationUpdateGateway();
    (void)automation.AddAutomationSubscription(path, GetPermissionsQueryFilter(), this, false);
}

void AbstractDBObjectAttributeCallbackRecord::AutomationEntryUpdated(const String& /*path*/, const MessageRef& entry)
{
    // Stays unset when there is no entry, so a removal passes through the same comparison and
    // publication as a change.
    ControlPointValue value;
    if (entry)
        value = GetValueFromEntry(*entry, GetAttributeName());
    // An entry holds several fields and arrives whole. A change of "gv_sip" in the venue entry,
    // for instance, also reaches the record for "gv_avbt", which finds its own field equal and
    // stops here.
    if (value == mAttributeValue)
        return;
    // Stored before the recalculation, since CalculateValue only copies this member.
    mAttributeValue = value;
    RecalculateHoldingReference();
}

void AbstractDBObjectAttributeCallbackRecord::TeardownCallback()
{
    // Done before the value is cleared, so that an entry delivered in between cannot fill it
    // again.
    LeaveAutomationGateway();
    mAttributeValue.Clear();
    SyntheticCallbackRecord::TeardownCallback();
}

ControlPointValue AbstractDBObjectAttributeCallbackRecord::GetValueFromEntry(const Message& entry,
                                                                             const String& fieldName) const
{
    // The stored type decides the kind of value, not the type the point is expected to have; a
    // caller that needs one type has to check it, as AVBFailoverCallbackRecord does.
    const uint32_t typeCode = entry.GetFieldTypeCode(fieldName, 0);
    ControlPointValue value;
    switch (typeCode)
    {
        case kBoolTypeCode:
        case kInt8TypeCode:
        case kInt16TypeCode:
        case kInt32TypeCode:
        case kInt64TypeCode:
        case kFloatTypeCode:
        case kDoubleTypeCode: return ValueOfNumber(entry, fieldName, typeCode);
        case kStringTypeCode:
        {
            String text;
            (void)entry.FindString(fieldName, 0, text);
            (void)value.SetString(text);
            return value;
        }
        case kMimeTypeCode:
        {
            // MIME text is read as raw field data. The string is built from pointer and length, so
            // the data needs no terminator, and a failed read publishes an empty string rather
            // than the default.
            const void* data = nullptr;
            uint32_t numBytes = 0;
            String text;
            if (entry.FindFieldData(fieldName, kMimeTypeCode, 0, data, numBytes).IsSuccess() && data)
                text = String(static_cast<const char*>(data), numBytes);
            (void)value.SetString(text);
            return value;
        }
        case kPointTypeCode:
        {
            Point point;
            (void)entry.FindPoint(fieldName, 0, point);
            value.SetPoint(point.x, point.y);
            return value;
        }
        case kMessageTypeCode:
        {
            MessageRef message;
            (void)entry.FindMessage(fieldName, 0, message);
            value.SetMessage(message);
            return value;
        }
        case kRawDataTypeCode:
        {
            Ref<ByteBuffer> buffer;
            (void)entry.FindFlattenable(fieldName, 0, buffer);
            value.SetByteBuffer(buffer);
            return value;
        }
        case kBitChordTypeCode:
        {
            const void* data = nullptr;
            uint32_t numBytes = 0;
            uint32_t word = 0;
            // Unlike the numbers, an unreadable chord gives the default and not 0. A count of 12
            // followed by a single byte fails, because 12 bits need 2 bytes.
            if (entry.FindFieldData(fieldName, kBitChordTypeCode, 0, data, numBytes).IsError() || !data ||
                !ReadBitChordWord({static_cast<const uint8_t*>(data), numBytes}, word))
                return GetDefaultValue();
            // Bit 31 makes the int32 negative; readers of single bits cast back to unsigned first.
            value.SetInt32(static_cast<int32_t>(word));
            return value;
        }
        default: return GetDefaultValue();
    }
}

// --- names and comments ------------------------------------------------------------------------------------------

ObjectPool<NameOrCommentCallbackRecord>& NameOrCommentCallbackRecord::GetPool()
{
    // One pool shared by all callers, constructed at the first call.
    static Immortal<ObjectPool<NameOrCommentCallbackRecord>> pool(kIdleRecordsKept);
    return *pool;
}

String NameOrCommentCallbackRecord::GetDatabasePath() const
{
    const ControlPointAddress& address = GetAddress();
    const int16_t attribute = address[1];
    // The attribute keyword must be the second component and the first must name a kind of object;
    // any other address has no path.
    if (address[0] == 0 || (attribute != KeywordToken("Name") && attribute != KeywordToken("Comment")))
        return String();
    // Computed in 32 bits so that the largest component does not wrap. Name 0 is object 1, 32765
    // is object 0, 32766 is object 32767, and 32767 would be 32768, which is rejected below.
    const int32_t number = address[2] == kObjectZero ? 0 : int32_t{address[2]} + 1;
    if (number > INT16_MAX)
        return String(); // no object number in the database's range
    return GetDatabaseObjectPath(address[0], static_cast<int16_t>(number));
}

String NameOrCommentCallbackRecord::GetAttributeName() const
{
    // Everything without Comment reads as a name; GetDatabasePath has already limited the
    // addresses that get a subscription to these two.
    return ContainsToken(GetAddress(), KeywordToken("Comment")) ? "o_cmt" : "o_name";
}

String VenueSettingCallbackRecord::GetDatabasePath() const
{
    // The path does not depend on the address: all venue records read the same entry and differ
    // only in the field they take.
    return String("default/msetup/venues/%1").Arg(kVenueNumber);
}

ControlPointValue AVBFailoverCallbackRecord::GetValueFromEntry(const Message& entry, const String& fieldName) const
{
    // When the field is missing this is the default word 1 from GetDefaultValue, so the bit test
    // below gives true for network 0 and false for the others.
    const ControlPointValue word = AbstractDBObjectAttributeCallbackRecord::GetValueFromEntry(entry, fieldName);
    // Going through unsigned types keeps the remainder within 0 to 31, which the shift below
    // requires. A component of 33 tests bit 1, and -1 tests bit 31.
    const auto network = static_cast<uint32_t>(static_cast<uint16_t>(GetAddress()[4])) % 32;
    // A field stored as anything that does not decode to an int32, such as a string, counts as
    // disabled.
    const bool enabled =
        word.GetType() == CPV_TYPE_INT32 && (static_cast<uint32_t>(word.GetInt32()) & (uint32_t{1} << network)) != 0;
    return ControlPointValue(enabled);
}

// --- a matrix row's map or trajectory name -----------------------------------------------------------------------

ObjectPool<MatrixRowNameOrCommentCallbackRecord>& MatrixRowNameOrCommentCallbackRecord::GetPool()
{
    static Immortal<ObjectPool<MatrixRowNameOrCommentCallbackRecord>> pool(kIdleRecordsKept);
    return *pool;
}

void MatrixRowNameOrCommentCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                         const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    // The state of an earlier row is dropped before subscribing, because a value may be delivered
    // during the subscription itself.
    mIdValue.Clear();
    mNameAddress = ControlPointAddress();
    (void)mNameValue.SetString("(unassigned)");
    const int16_t row = address.GetIndex(0, 0);
    // mIdAddress must be complete before the subscription, as ControlPointValueUpdated recognises
    // the object number by comparing with it. A Tessaron address without B is treated as A.
    if (!ContainsToken(address, KeywordToken("Tessaron")))
        mIdAddress =
            ControlPointAddress{KeywordToken("MatrixRow"), KeywordToken("Trajectory"), KeywordToken("ID"), row};
    else
        mIdAddress =
            ControlPointAddress{KeywordToken("MatrixRow"), KeywordToken("Tessaron"), KeywordToken("ID"),
                                ContainsToken(address, KeywordToken("B")) ? KeywordToken("B") : KeywordToken("A"), row};
    (void)GetGateway().AddMixerSubscription(SingleAddressSet(mIdAddress), this);
}

void MatrixRowNameOrCommentCallbackRecord::TeardownCallback()
{
    // After the base teardown the fields return to their unassigned state, so a reused record
    // shows nothing of the old row.
    SyntheticCallbackRecord::TeardownCallback();
    mIdAddress = ControlPointAddress();
    mIdValue.Clear();
    mNameAddress = ControlPointAddress();
    (void)mNameValue.SetString("(unassigned)");
}

// Drops the name subscription and goes back to "(unassigned)". Called only while an object is
// being followed.
void MatrixRowNameOrCommentCallbackRecord::ForgetObject()
{
    // The address is copied because the member is zeroed first; a value for the old name that
    // still arrives during the removal then no longer matches.
    const ControlPointAddress name = mNameAddress;
    mNameAddress = ControlPointAddress();
    (void)mNameValue.SetString("(unassigned)");
    (void)GetGateway().RemoveMixerSubscription(SingleAddressSet(name), this);
}

void MatrixRowNameOrCommentCallbackRecord::FollowObject(int32_t id)
{
    // The second component of the ID address, Trajectory or Tessaron, is the first component of
    // the object's own name address.
    const int16_t kind = mIdAddress[1];
    const int16_t attribute =
        ContainsToken(GetAddress(), KeywordToken("Comment")) ? KeywordToken("Comment") : KeywordToken("Name");
    // The reverse of the step in NameOrCommentCallbackRecord::GetDatabasePath. Object 5 becomes
    // Name 4, which that record turns back into object 5; object 0 has no number below it and uses
    // 32765.
    const int16_t number = id > 0 ? static_cast<int16_t>(id - 1) : kObjectZero;
    // Set before subscribing, or a value delivered within the call would not be recognised as the
    // name.
    mNameAddress = ControlPointAddress{kind, attribute, number};
    // The name record may hand its value over inside the call.
    (void)GetGateway().AddMixerSubscription(SingleAddressSet(mNameAddress), this);
}

// Takes both the object number and the name. A new number replaces the name subscription; a new
// name only replaces the published text.
void MatrixRowNameOrCommentCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                    const ControlPointValue& value)
{
    if (address == mIdAddress)
    {
        // A repeated number must not drop and renew the name subscription, which would show
        // "(unassigned)" in between.
        if (value == mIdValue)
            return;
        // Only a number of 0 or more had led to a name subscription; an unset or negative one has
        // nothing to remove.
        if (mIdValue.GetInt32(-1) >= 0)
            ForgetObject();
        mIdValue = value;
        if (const int32_t id = value.GetInt32(-1); id >= 0)
            FollowObject(id);
        // Needed even before the new name is known, so that the old object's name is replaced by
        // "(unassigned)" at once.
        RequestReschedule();
        return;
    }
    // While no object is followed mNameAddress is all zeros; the first test keeps an all-zero
    // address from matching it.
    if (mNameAddress[0] != 0 && address == mNameAddress)
    {
        mNameValue = value;
        RequestReschedule();
    }
}

} // namespace zentcommon
