#pragma once

#include "ostrum/base/FourCC.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/database/DBObjectPermissions.h"

#include <cstdint>

/// The in-memory form of an object of the processor's database, which travels as an automation entry: a Message
/// whose what code names the kind of object. Every kind carries a name, a comment, an icon, a further word that only
/// the processor interprets and a permission word; kinds with an edit history also carry who created and last
/// changed the object, and when. Subclasses add their own fields and type codes.
///
/// An archive writes only what differs from the defaults, apart from the edit history, which is always written when
/// the kind has one. Reading never fails on the content: a missing or mistyped field takes its default. Both forms of
/// the edit history read: the current one with its own fields for the change, and the older one that kept creation
/// and change as two items of "o_cdate" and "o_cname".
///
/// Objects carry no lock. Their users fill and read them on the thread that delivers automation entries; the
/// reference count is the only state shared between threads. They are deleted with their last counted reference, or
/// with their owner when held by value.
namespace zentcommon
{

class CoreDBObject : public RefCountable
{
public:
    String name;
    String comment;
    int64_t creationTime = 0;     ///< microseconds since 1970-01-01 00:00 UTC; 0 = none
    int64_t modificationTime = 0; ///< same unit; 0 = none
    String creator;
    String modifier;
    DBObjectPermissionFlags permissions = kAllDBObjectPermissions;
    uint32_t uc = 0; ///< carried, compared and printed, never interpreted here
    uint32_t icon = 0;

    ~CoreDBObject() override = default;

    /// Sets the what code to TypeCode and adds the fields. The edit history comes first, and when one of its four
    /// adds fails nothing more is added. The fields after it are each attempted; the answer is the failure of the
    /// latest-named field ("o_name" over "o_cmt" over "o_uc" over "o_ic" over "o_per").
    [[nodiscard]] virtual status_t SaveToArchive(Message& archive) const;

    /// "Type Mismatch", changing nothing, when the what code is neither 0 nor matched by MatchesTypeCode. Otherwise
    /// every field is replaced from the archive or by its default, and the answer is success.
    [[nodiscard]] virtual status_t SetFromArchive(const Message& archive);

    virtual uint32_t TypeCode() const = 0;

    /// A plain sum of hashes and words, equal for equal objects; not a strong digest.
    virtual uint32_t CalculateChecksum() const;

    virtual bool MatchesTypeCode(uint32_t code) const { return code == TypeCode(); }
    virtual bool HasEditHistory() const = 0;

    /// Same type code and equal common fields, the edit history only where the kind has one.
    virtual bool IsEqualTo(const CoreDBObject& other) const;

    /// A bit number above 31 is a fatal assertion.
    virtual void SetPermission(uint32_t whichBit) { permissions.SetBit(whichBit); }
    virtual void ClearPermission(uint32_t whichBit) { permissions.ClearBit(whichBit); }

    /// One line: "CoreStub: name=[...]", then the comment, icon and missing permissions where they are not the
    /// defaults. Names and comments have their square brackets balanced.
    virtual String Describe() const;

    /// The name (or "(Unnamed)") on the first line, then a tab-separated line for each field that is present.
    virtual String DescribeMultiline() const;

    /// Describe and a newline, on standard output.
    virtual void Print() const;

    virtual const char* ClassName() const = 0;

protected:
    CoreDBObject() = default;
    CoreDBObject(const CoreDBObject&) = default;
    CoreDBObject& operator=(const CoreDBObject&) = default;
};

/// Only the common fields, with an edit history. A stub reads the common fields of an entry of any kind, so it can
/// stand for any object in a table of names.
class CoreStub final : public CoreDBObject
{
public:
    static constexpr uint32_t kTypeCode = FourCC("dbop");

    uint32_t TypeCode() const override { return kTypeCode; }
    bool MatchesTypeCode(uint32_t) const override { return true; }
    bool HasEditHistory() const override { return true; }

    /// Only another stub can be equal.
    bool IsEqualTo(const CoreDBObject& other) const override;

    const char* ClassName() const override { return "CoreStub"; }
};

} // namespace zentcommon
