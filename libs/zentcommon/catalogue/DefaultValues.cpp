/*
 * Turns constant default descriptions into ControlPointValue objects and hands out shared
 * references to them. The per-category values are built together on first use; a description that
 * differs from its category's default goes to a mutex-guarded table, where it is built on its
 * first request. Both paths create their values through MakeDefaultValue, and callers may keep the
 * references for the life of the process.
 */
#include "zentcommon/catalogue/DefaultValues.h"

#include "ostrum/base/Hashing.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/message/Geometry.h"

#include <array>
#include <bit>
#include <new>
#include <string_view>

namespace zentcommon
{

namespace
{

using Kind = DefaultValueData::Kind;

struct DefaultValueDataKeyTraits
{
    static uint32_t Hash(const DefaultValueData& data)
    {
        const std::string_view text(data.text ? data.text : "");
        return static_cast<uint32_t>(data.kind) + HashBytes(&data.integer, sizeof data.integer) + HashFloat(data.real) +
               HashBytes(text.data(), text.size());
    }
    static bool Equal(const DefaultValueData& stored, const DefaultValueData& key) { return stored == key; }
};

const Message& GetEmptyWhatThreeMessage()
{
    // Built on the first call and kept for good, because MakeDefaultValue stores uncounted
    // references to it that must never dangle.
    static const Immortal<Message> message(uint32_t{3});
    return *message;
}

struct CategoryDefaults
{
    std::array<ControlPointValue, default_values::kNumCategories> values;

    CategoryDefaults()
    {
        for (size_t category = 0; category < values.size(); ++category)
            values[category] = MakeDefaultValue(default_values::kCategoryDefaults[category]);
    }
};

// Values that rows name for themselves, one per distinct description; they live as long as the process.
class CustomDefaults
{
public:
    const ControlPointValue& Get(const DefaultValueData& data)
    {
        // Held across lookup and insertion, so two threads asking for the same new description
        // cannot both build it.
        MutexGuard guard(mMutex);
        if (const ControlPointValue* const* found = mValues.GetValue(data))
            return **found;
        auto* value = new (std::nothrow) ControlPointValue(MakeDefaultValue(data));
        if (!value)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return GetUnsetControlPointValue();
        }
        if (!mValues.Put(data, value))
        {
            // The value never reached the table and no caller has seen it, so it can be deleted
            // before falling back to unset.
            delete value;
            OSTRUM_WARN_OUT_OF_MEMORY();
            return GetUnsetControlPointValue();
        }
        return *value;
    }

private:
    Mutex mMutex;
    // Stores pointers, so growing the table cannot move a value whose reference was already
    // returned. A key holds the `text` pointer, not the characters.
    Hashtable<DefaultValueData, const ControlPointValue*, DefaultValueDataKeyTraits> mValues;
};

} // namespace

ControlPointValue MakeDefaultValue(const DefaultValueData& data)
{
    ControlPointValue value;
    switch (data.kind)
    {
        case Kind::Bool: value.SetBool(data.integer != 0); break;
        case Kind::Int32: value.SetInt32(static_cast<int32_t>(data.integer)); break;
        case Kind::Int64: value.SetInt64(data.integer); break;
        case Kind::Float: value.SetFloat(data.real); break;
        case Kind::String: value = ControlPointValue(data.text); break;
        case Kind::ZeroAddress: value.SetAddress(ControlPointAddress()); break;
        case Kind::NullMessage: value.SetMessage(nullptr); break;
        case Kind::NullGeometry: value.SetGeometry(nullptr); break;
        case Kind::EmptyMessage: value.SetMessage(ConstRef<Message>(&GetEmptyWhatThreeMessage(), false)); break;
        case Kind::DefaultTimeBase:
            // Uncounted: the shared default time base is never counted or freed through a value.
            value.SetTimeBase(TimeBaseRef(&TrajectoryPlaybackTimeBase::GetDefaultTimeBase(), false));
            break;
        case Kind::SharedUnset:
        case Kind::Unset:
        case Kind::PerPoint:
        case Kind::OfCategory: break;
    }
    return value;
}

const ControlPointValue& GetDefaultValueForCategory(int32_t category)
{
    const DefaultValueData data = GetDefaultDataForCategory(category);
    // Also catches numbers outside the table, which keeps the indexing below in range: -1 becomes
    // 4294967295 as unsigned, fails the size test and answers SharedUnset.
    if (data.kind == Kind::SharedUnset)
        return GetUnsetControlPointValue();
    if (data.kind == Kind::PerPoint)
    {
        WriteLogLine(__FILE__, "zentcommon::GetDefaultValueForCategory", __LINE__, LogLevel::Error,
                     "GetDefaultValueForCategory:  This category has multiple defaults.  Please call the appropriate "
                     "custom function instead.\n");
        return GetUnsetControlPointValue();
    }
    static const Immortal<CategoryDefaults> defaults;
    return defaults->values[static_cast<uint32_t>(category)];
}

const ControlPointValue& GetSharedDefaultValue(const DefaultValueData& data, int32_t category)
{
    switch (data.kind)
    {
        case Kind::SharedUnset:
        case Kind::PerPoint: return GetUnsetControlPointValue();
        case Kind::OfCategory: return GetDefaultValueForCategory(category);
        default: break;
    }
    // Avoids a second copy and the lock: Int32(-1) for category 10 is that category's own value,
    // while Int32(0) there goes on to the custom table.
    if (data == GetDefaultDataForCategory(category))
        return GetDefaultValueForCategory(category);
    static Immortal<CustomDefaults> custom;
    return custom->Get(data);
}

} // namespace zentcommon
