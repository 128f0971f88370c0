/*
 * Holds the items of one type code as nothing, as one value in a variant, or as a reference to a
 * counted list, and edits, compares, prints, flattens and restores them in whichever form they are
 * in. mState says which of mItem and mArray is in use, and the alternative in mItem must match
 * mTypeCode, because the visitors fetch it with std::get by the type that code selects. Work on a
 * list is passed on to the list, while an inline item is handled here through VisitItemType.
 * Adding and setting build the new content aside and install it last, so a failure keeps the old
 * items.
 */
#include "ostrum/message/MessageField.h"

#include "ostrum/message/MessageItems.h"

namespace ostrum::ostrum_message_imp
{

namespace
{

/// Pointer and tag items never leave the process.
bool IsProcessLocalType(uint32_t typeCode)
{
    return typeCode == kPointerTypeCode || typeCode == kTagTypeCode;
}

/// The reference kinds are stored inline as one `Ref<RefCountable>`; the item type is one of the typed references.
template <typename T>
inline constexpr bool kIsReferenceItem = kIsMessageItem<T> || kIsObjectItem<T> || kIsTagItem<T>;

// The type to ask std::get for when reading mItem. The typed references are not alternatives of
// the variant, so a visitor that works on both values and references has to go through this
// mapping.
template <typename T>
using StoredType = std::conditional_t<kIsReferenceItem<T>, Ref<RefCountable>, T>;

/// The stored reference as the item type's reference, counting as the stored one does.
template <typename T>
T AsItemReference(const Ref<RefCountable>& stored)
{
    using Object = typename T::ItemType;
    // When the item type is already the stored one, a plain copy of the reference does and no cast
    // is needed.
    if constexpr (std::is_same_v<Object, RefCountable>)
        return stored;
    else
        return RefCast<Object>(stored);
}

/// The same, without counting, for reading the item within one call while the field holds it. A field stores each
/// item as the item type of its type code, so the cast needs no check; flattening a message reads its nested items
/// several times, and a checked, counted cast each time would cost more than the writing.
template <typename T>
T AsItemView(const Ref<RefCountable>& stored)
{
    using Object = typename T::ItemType;
    // The false keeps the reference from being counted, so the result must not outlive the stored
    // reference or be kept past the call.
    return T(static_cast<Object*>(stored.GetItemPointer()), false);
}

} // namespace

// A constructor cannot return a status, so a String that could not be copied shows only as a
// different item count, which CopyFailed tests for.
MessageField::MessageField(const MessageField& other) : mTypeCode(other.mTypeCode)
{
    *this = other;
}

// Takes over the item or the list without copying, so unlike the copy constructor it has no
// failed-copy case to report.
MessageField::MessageField(MessageField&& other) noexcept
    : mTypeCode(other.mTypeCode), mState(other.mState), mItem(std::move(other.mItem)), mArray(std::move(other.mArray))
{
    // The source keeps its type code and becomes an ordinary empty field that can be filled again.
    other.mState = State::Empty;
    // A variant that was moved from still holds its old alternative, so it is reset to agree with
    // the Empty state.
    other.mItem = std::monostate{};
}

// Shares a list instead of copying it: afterwards both fields refer to the same one, and
// MakeArrayPrivate separates them. The type code is taken over too, so a field can change its type
// by assignment.
MessageField& MessageField::operator=(const MessageField& other)
{
    // Without this test, Clear would throw away the very items that are about to be copied.
    if (this == &other)
        return *this;
    Clear();
    mTypeCode = other.mTypeCode;
    mState = other.mState;
    mItem = other.mItem; // values and Strings are copied, references shared
    mArray = other.mArray;
    // String assignment reports no error here, so the lengths are compared: if the source has 5
    // characters and the copy 0, the field is cleared and its count of 0 differs from the source's
    // 1. An empty source String passes, as 0 equals 0.
    if (const String* text = std::get_if<String>(&mItem);
        text && text->Length() != std::get<String>(other.mItem).Length())
        Clear(); // the String could not be copied; an empty field is what the copy of a field reports as a failure
    return *this;
}

// Exchanges the two fields instead of emptying the source, which afterwards holds what this field
// had. The friend swap is a single move assignment and depends on this; dropping the old items
// here would turn it into a one-way move.
MessageField& MessageField::operator=(MessageField&& other) noexcept
{
    if (this != &other)
    {
        // All four members have to change sides together, since the state and the type code
        // describe what mItem and mArray contain.
        std::swap(mTypeCode, other.mTypeCode);
        std::swap(mState, other.mState);
        mItem.swap(other.mItem);
        mArray.SwapContents(other.mArray);
    }
    return *this;
}

MessageField::~MessageField() = default;

// For a list the count is asked for afresh each time, so it can be 0 or 1 in the Array state as
// well. Code that needs the storage form must look at mState, not at this count.
uint32_t MessageField::GetNumItems() const
{
    switch (mState)
    {
        case State::Empty: return 0;
        case State::Inline: return 1;
        case State::Array: return mArray->GetNumItems();
    }
    return 0;
}

// Gives up only this field's reference to a list; other fields sharing it keep their items. The
// type code stays, so the next item added must again have that type's width.
void MessageField::Clear()
{
    mState = State::Empty;
    mItem = std::monostate{};
    mArray.Reset();
}

// Works from any state: a field that held a list lets go of it and becomes inline. VisitItemType
// turns the run-time type code into the compile-time type T, which decides how the bytes behind
// item are read.
status_t MessageField::SetInlineItem(const void* item, uint32_t itemSize)
{
    // Filled completely before the field is touched. This keeps the old content on failure and
    // also lets item point into this field's own storage, which Clear would otherwise destroy
    // before it was read.
    InlineItem replacement;
    const status_t status = VisitItemType(mTypeCode,
                                          [&]<typename T>(std::type_identity<T>) -> status_t
                                          {
                                              // The width is the only check on what the untyped
                                              // pointer refers to: an int32_t field accepts 4 and
                                              // rejects 8. For references it is the size of the
                                              // reference object, not of the thing referred to.
                                              if (itemSize != sizeof(T))
                                                  return kBadArgument;
                                              if constexpr (kIsMessageItem<T>)
                                              {
                                                  // A missing nested Message is an empty one.
                                                  const T message = item ? LoadItem<T>(item) : ObtainMessage(0);
                                                  if (!message)
                                                      return kOutOfMemory;
                                                  replacement = Ref<RefCountable>(message);
                                              }
                                              else if constexpr (kIsReferenceItem<T>)
                                                  replacement = Ref<RefCountable>(LoadItem<T>(item));
                                              else if constexpr (std::is_same_v<T, String>)
                                              {
                                                  const String& source = item ? *static_cast<const String*>(item)
                                                                              : GetDefaultValue<String>();
                                                  // Compares lengths after the copy, since
                                                  // constructing the String gives no status; a shorter
                                                  // result means that its storage could not be had.
                                                  if (replacement.emplace<String>(source).Length() != source.Length())
                                                      return kOutOfMemory;
                                              }
                                              else
                                                  replacement = LoadItem<T>(item);
                                              return kSuccess;
                                          });
    if (status.IsError())
        return status;
    Clear();
    mItem = std::move(replacement);
    mState = State::Inline;
    return kSuccess;
}

status_t MessageField::AddDataItem(const void* item, uint32_t itemSize)
{
    return AddItem(item, itemSize, false);
}

status_t MessageField::PrependDataItem(const void* item, uint32_t itemSize)
{
    return AddItem(item, itemSize, true);
}

// The first item goes inline, the second turns the field into a list, and later ones go straight
// into that list. The position matters only from the second item on.
status_t MessageField::AddItem(const void* item, uint32_t itemSize, bool prepend)
{
    switch (mState)
    {
        case State::Empty: return SetInlineItem(item, itemSize);
        case State::Array:
            // The list is changed in place, so other fields holding the same list see the new item
            // too. Call MakeArrayPrivate first when the change must stay with this field.
            return prepend ? mArray->PrependDataItem(item, itemSize) : mArray->AddDataItem(item, itemSize);
        case State::Inline: break;
    }

    return VisitItemType(mTypeCode,
                         [&]<typename T>(std::type_identity<T>) -> status_t
                         {
                             if (itemSize != sizeof(T))
                                 return kBadArgument;
                             // The list stays local until both items are in it. With 5 held
                             // inline, prepending 7 first makes the list 5 and then 7, 5;
                             // appending makes it 5, 7.
                             Ref<AbstractDataArray> list = CreateDataArray(mTypeCode);
                             if (!list)
                                 return kOutOfMemory;
                             const auto& stored = std::get<StoredType<T>>(mItem);
                             status_t status;
                             if constexpr (kIsReferenceItem<T>)
                             {
                                 // The list expects the address of a typed reference, whereas the
                                 // field stores a general one, so a typed copy is made for the
                                 // call.
                                 const T current = AsItemReference<T>(stored);
                                 status = list->AddDataItem(&current, sizeof(T));
                             }
                             else
                                 status = list->AddDataItem(&stored, sizeof(T));
                             if (status.IsSuccess())
                                 status = prepend ? list->PrependDataItem(item, itemSize)
                                                  : list->AddDataItem(item, itemSize);
                             // The width was checked above, so whatever the list reports from here
                             // on is returned as a lack of memory, and the inline item is still in
                             // place.
                             if (status.IsError())
                                 return kOutOfMemory;
                             // The inline item is released only now because item may point at it,
                             // as when a field's own value is added a second time.
                             mItem = std::monostate{};
                             mArray = std::move(list);
                             mState = State::Array;
                             return kSuccess;
                         });
}

// Meant to be called before changing the items of a field that may have been copied. It clones
// whether or not the list is shared, so each call costs a full clone; inline and empty fields
// share no list and succeed at once.
status_t MessageField::MakeArrayPrivate()
{
    if (mState != State::Array)
        return kSuccess;
    Ref<AbstractDataArray> clone = mArray->Clone();
    if (!clone)
        return kOutOfMemory;
    mArray = std::move(clone);
    return kSuccess;
}

// The address points into the field or its list, not to a copy, so it must not be used after the
// field or the list changes.
status_t MessageField::FindItem(uint32_t index, const void*& item) const
{
    switch (mState)
    {
        case State::Empty: return kBadArgument;
        case State::Array: return mArray->FindDataItem(index, item);
        case State::Inline: break;
    }
    if (index != 0)
        return kBadArgument;
    // Visiting gives the address of the alternative itself, whatever its type, so the caller has
    // to know the item type from the type code.
    item = std::visit([](const auto& stored) -> const void* { return &stored; }, mItem);
    return kSuccess;
}

// A null result can mean a value item, an index past the end or a stored null reference; callers
// that must tell these apart need GetNumItems and the type code.
Ref<RefCountable> MessageField::GetItemAsReference(uint32_t index) const
{
    if (mState == State::Array)
        return index < mArray->GetNumItems() ? mArray->GetItemAtAsRefCountableRef(index) : Ref<RefCountable>();
    // get_if gives null when the variant holds a plain value, which is how value items end up as a
    // null reference.
    const auto* stored = std::get_if<Ref<RefCountable>>(&mItem);
    return mState == State::Inline && index == 0 && stored ? *stored : Ref<RefCountable>();
}

// For an index past the end, and for an object that is not a byte buffer, numBytes is left as it
// was, so look at the result before using it. The returned bytes belong to the field and last only
// as long as it holds the item.
const void* MessageField::GetItemBytes(uint32_t index, uint32_t& numBytes, const FlatCountable** object) const
{
    // Cleared first, so that on every path without a flattenable object the caller finds null and
    // not an old value.
    if (object)
        *object = nullptr;
    if (index >= GetNumItems())
        return nullptr;

    // The reference taken here ends with this block. The buffer's bytes outlive it because the
    // field or its list still holds its own reference.
    if (const Ref<RefCountable> reference = GetItemAsReference(index))
    {
        // Byte buffers are tried first and give their bytes directly, leaving object null; only
        // other objects are handed out for the caller to flatten.
        if (const auto* buffer = dynamic_cast<const ByteBuffer*>(reference.GetItemPointer()))
        {
            numBytes = buffer->GetNumBytes();
            return buffer->GetBuffer();
        }
        if (const auto* flattenable = dynamic_cast<const FlatCountable*>(reference.GetItemPointer()); object)
            *object = flattenable;
        return nullptr;
    }

    const void* item = nullptr;
    if (FindItem(index, item).IsError())
        return nullptr;
    if (mTypeCode == kStringTypeCode)
    {
        // The characters, never the String object: the peer chooses the field's type.
        const auto* text = static_cast<const String*>(item);
        // Counts the closing NUL, so a String of 3 characters gives 4 bytes and an empty one gives
        // 1.
        numBytes = text->Length() + 1;
        return text->GetCharacters();
    }
    numBytes = GetItemSize(index);
    return item;
}

// An index that does not exist in an inline or empty field gives 0 instead of an error.
uint32_t MessageField::GetItemSize(uint32_t index) const
{
    if (mState == State::Array)
        return mArray->GetItemSize(index);
    if (mState == State::Empty || index != 0)
        return 0;
    return VisitItemType(mTypeCode,
                         [&]<typename T>(std::type_identity<T>) -> uint32_t
                         {
                             if constexpr (kIsReferenceItem<T>)
                                 return ItemSize(AsItemView<T>(std::get<Ref<RefCountable>>(mItem)));
                             else
                                 return ItemSize(std::get<T>(mItem));
                         });
}

// Shared by the typed getters below. The type asked for must be the exact alternative held: an
// int32_t is not converted to int64_t, and a list fails the assertion even when it has one item.
// Callers check GetState and TypeCode first.
template <typename T>
const T& MessageField::GetInline(const char* failure) const
{
    const T* item = mState == State::Inline ? std::get_if<T>(&mItem) : nullptr;
    OSTRUM_ASSERT(item, failure);
    return *item;
}

bool MessageField::GetInlineItemAsBool() const
{
    return GetInline<bool>("GetInlineItemAsBool:  invalid state!");
}

double MessageField::GetInlineItemAsDouble() const
{
    return GetInline<double>("GetInlineItemAsDouble:  invalid state!");
}

float MessageField::GetInlineItemAsFloat() const
{
    return GetInline<float>("GetInlineItemAsFloat:  invalid state!");
}

int8_t MessageField::GetInlineItemAsInt8() const
{
    return GetInline<int8_t>("GetInlineItemAsInt8:  invalid state!");
}

int16_t MessageField::GetInlineItemAsInt16() const
{
    return GetInline<int16_t>("GetInlineItemAsInt16:  invalid state!");
}

int32_t MessageField::GetInlineItemAsInt32() const
{
    return GetInline<int32_t>("GetInlineItemAsInt32:  invalid state!");
}

int64_t MessageField::GetInlineItemAsInt64() const
{
    return GetInline<int64_t>("GetInlineItemAsInt64:  invalid state!");
}

void* MessageField::GetInlineItemAsPointer() const
{
    return GetInline<void*>("GetInlineItemAsPointer:  invalid state!");
}

// Like the Rect and String getters, returns a reference into the field, which ends with the next
// change to the field, including the addition of a second item.
const Point& MessageField::GetInlineItemAsPoint() const
{
    return GetInline<Point>("GetInlineItemAsPoint:  invalid state!");
}

const Rect& MessageField::GetInlineItemAsRect() const
{
    return GetInline<Rect>("GetInlineItemAsRect:  invalid state!");
}

const String& MessageField::GetInlineItemAsString() const
{
    return GetInline<String>("GetInlineItemAsString:  invalid state!");
}

// An inline or empty field is judged by its type code alone, so the answer does not change when
// its first item is set.
bool MessageField::IsFlattenable() const
{
    return mState == State::Array ? mArray->IsFlattenable() : !IsProcessLocalType(mTypeCode);
}

// Has to agree with what Flatten writes for the same state, as it gives the length of that data.
// An empty field of a type with a count word takes 4 bytes, one without takes 0; an inline int32_t
// has no count word and takes just its own width.
uint32_t MessageField::FlattenedSize() const
{
    if (mState == State::Array)
        return mArray->FlattenedSize();
    return VisitItemType(
        mTypeCode,
        [&]<typename T>(std::type_identity<T>) -> uint32_t
        {
            const uint32_t countWord = kHasCountWord<T> ? 4 : 0;
            if (mState == State::Empty)
                return countWord; // as an empty list
            if constexpr (kIsTagItem<T>)
            {
                const auto* object =
                    dynamic_cast<const Flattenable*>(std::get<Ref<RefCountable>>(mItem).GetItemPointer());
                return object ? 8 + object->FlattenedSize() : 0;
            }
            else if constexpr (kIsReferenceItem<T>)
                return countWord + ItemFlattenedSize(AsItemView<T>(std::get<Ref<RefCountable>>(mItem)));
            else
                return countWord + ItemFlattenedSize(std::get<T>(mItem));
        });
}

// Writes the same layout as a list would: the count where the type has one, then the item. A
// reader therefore cannot tell whether the field was inline or a list of one.
void MessageField::Flatten(ByteWriter& out) const
{
    if (mState == State::Array)
    {
        mArray->Flatten(out);
        return;
    }
    VisitItemType(mTypeCode,
                  [&]<typename T>(std::type_identity<T>)
                  {
                      if constexpr (!kIsProcessLocal<T>)
                      {
                          // Written before the test for Empty, so that an empty field still puts
                          // out a count of 0 and fills the 4 bytes FlattenedSize promised.
                          if constexpr (kHasCountWord<T>)
                              out.Write(GetNumItems());
                          if (mState == State::Empty)
                              return;
                          if constexpr (kIsReferenceItem<T>)
                              WriteItem(out, AsItemView<T>(std::get<Ref<RefCountable>>(mItem)));
                          else
                              WriteItem(out, std::get<T>(mItem));
                      }
                  });
}

// The sum is unsigned and may wrap around, which is harmless as it is only compared for equality
// or added up further.
uint32_t MessageField::CalculateChecksum(bool countNonFlattenableFields) const
{
    if (mState == State::Array)
        return mArray->CalculateChecksum(countNonFlattenableFields);
    if (mState == State::Empty)
        return mTypeCode;
    // The extra 1 sets a field with one item apart from an empty one even if the item's checksum
    // is 0. With a type code of 100, an empty field gives 100 and one whose item has checksum 7
    // gives 108.
    return mTypeCode + 1 +
           VisitItemType(mTypeCode,
                         [&]<typename T>(std::type_identity<T>) -> uint32_t
                         {
                             // Pointers and tags add nothing of their own, so two such inline
                             // fields of one type have equal checksums whatever they point to.
                             if constexpr (kIsProcessLocal<T>)
                                 return 0;
                             else if constexpr (kIsReferenceItem<T>)
                                 return ItemChecksum(AsItemView<T>(std::get<Ref<RefCountable>>(mItem)),
                                                     countNonFlattenableFields);
                             else
                                 return ItemChecksum(std::get<T>(mItem), countNonFlattenableFields);
                         });
}

// An empty field adds no lines at all, and an inline item is printed as index 0.
void MessageField::AddItemsToString(String& s, uint32_t maxRecurseLevel, int32_t indentLevel) const
{
    if (mState == State::Array)
    {
        mArray->AddToString(s, maxRecurseLevel, indentLevel);
        return;
    }
    if (mState == State::Empty)
        return;
    VisitItemType(mTypeCode,
                  [&]<typename T>(std::type_identity<T>)
                  {
                      if constexpr (kIsReferenceItem<T>)
                          AppendItemLine(s, 0, AsItemView<T>(std::get<Ref<RefCountable>>(mItem)), false,
                                         maxRecurseLevel, indentLevel);
                      else
                          AppendItemLine(s, 0, std::get<T>(mItem), false, maxRecurseLevel, indentLevel);
                  });
}

// Compares by content and not by storage form, so an inline item equals a list that holds just
// that item.
bool MessageField::IsEqualTo(const MessageField& other, bool compareContents) const
{
    // Equal counts also settle the storage: with two or more items both sides must be lists, so
    // the mixed comparison below only ever deals with one item each.
    if (mTypeCode != other.mTypeCode || GetNumItems() != other.GetNumItems())
        return false;
    // Without compareContents, two fields of 3 items are equal whatever the items are. Two fields
    // without items are equal even if one is Empty and the other holds an empty list.
    if (GetNumItems() == 0 || !compareContents)
        return true;
    if (mState == State::Array && other.mState == State::Array)
        return mArray->TypeCode() == other.mArray->TypeCode() && mArray->IsEqualTo(*other.mArray);

    // One item on at least one side, held inline or as a list of one.
    return VisitItemType(mTypeCode,
                         [&]<typename T>(std::type_identity<T>) -> bool
                         {
                             // Fetches the single item of either form as a T of its own, so that
                             // ItemsEqual gets the same type from both sides.
                             const auto itemOf = [](const MessageField& field) -> T
                             {
                                 const void* item = nullptr;
                                 if (field.mState == State::Array)
                                 {
                                     (void)field.mArray->FindDataItem(0, item);
                                     // The count was found to be 1 above, so item 0 exists and the
                                     // ignored status cannot leave the pointer null.
                                     return *static_cast<const T*>(item);
                                 }
                                 if constexpr (kIsReferenceItem<T>)
                                     return AsItemReference<T>(std::get<Ref<RefCountable>>(field.mItem));
                                 else
                                     return std::get<T>(field.mItem);
                             };
                             return ItemsEqual<T>(itemOf(*this), itemOf(other));
                         });
}

// Looks ahead to learn whether the data holds exactly one item, then reads it inline or hands
// everything to a new list. The old items are gone even if reading fails, and mState is set last
// in both ways, so a failed field counts as empty.
status_t MessageField::Unflatten(ByteReader& in, uint32_t depth)
{
    Clear();
    if (IsProcessLocalType(mTypeCode))
        return kUnimplemented; // pointers and tags have no byte form, whatever their length

    // The reader must cover this entry alone, because the item count and the size checks are
    // worked out from what remains in it.
    const auto numBytes = static_cast<uint32_t>(in.GetNumRemaining());
    const uint32_t numItems =
        VisitItemType(mTypeCode,
                      [&]<typename T>(std::type_identity<T>) -> uint32_t
                      {
                          // For a 4-byte type, 4 bytes are one item and 8 are two. 7 bytes also
                          // count as one, while 3 give 0 and go to the list.
                          if constexpr (kIsFixedWidth<T>)
                              return numBytes / FixedWidthOf<T>();
                          else
                          {
                              // A copy of the reader is advanced, so that the real one still
                              // stands at the start of the entry for whichever function reads it
                              // next.
                              ByteReader ahead = in;
                              uint32_t firstWord = 0;
                              if (ahead.Read(firstWord).IsError())
                                  return 0; // read as a list, which reports the missing word
                              if constexpr (kIsMessageItem<T>)
                                  return firstWord == numBytes - 4 ? 1 : 0; // nested Messages carry sizes, not a count
                              else
                                  return firstWord;
                          }
                      });
    if (numItems == 1)
        return SingleUnflatten(in, depth);

    Ref<AbstractDataArray> list = CreateDataArray(mTypeCode);
    if (!list)
        return kOutOfMemory;
    // An early return here drops the local list, so no half-read items reach the field.
    OSTRUM_RETURN_ON_ERROR(list->UnflattenAtDepth(in, depth));
    mArray = std::move(list);
    mState = State::Array;
    return kSuccess;
}

// Expects a field that Unflatten has cleared and an entry found to hold one item. It sets only
// mItem and mState, and would leave an old list in mArray if called on its own.
status_t MessageField::SingleUnflatten(ByteReader& in, uint32_t depth)
{
    const auto numBytes = static_cast<uint32_t>(in.GetNumRemaining());
    return VisitItemType(mTypeCode,
                         [&]<typename T>(std::type_identity<T>) -> status_t
                         {
                             if constexpr (kIsFixedWidth<T>)
                             {
                                 T item{};
                                 status_t status;
                                 if constexpr (std::is_same_v<T, Point>)
                                     status = in.Read(item.x, item.y);
                                 else if constexpr (std::is_same_v<T, Rect>)
                                     status = in.Read(item.left, item.top, item.right, item.bottom);
                                 else
                                     status = in.Read(item);
                                 if (status.IsError())
                                     return kBadData;
                                 mItem = item; // a remainder shorter than one item is ignored
                             }
                             else if constexpr (kIsMessageItem<T>)
                             {
                                 uint32_t size = 0;
                                 std::span<const uint8_t> view;
                                 if (in.Read(size).IsError() || in.ReadView(size, view).IsError())
                                     return kBadData;
                                 // Bounds the recursion: each nested Message is read with a depth
                                 // one higher, so data nested too deeply ends in an error and not
                                 // in an exhausted stack.
                                 if (depth >= kMaxMessageNestingDepth)
                                     return kBadData;
                                 MessageRef message = ObtainMessage(0);
                                 if (!message)
                                     return kOutOfMemory;
                                 // The nested reader covers only this Message's own bytes, so a
                                 // wrong size inside it cannot make it read into what follows.
                                 ByteReader nested(view);
                                 OSTRUM_RETURN_ON_ERROR(message->UnflattenAtDepth(nested, depth + 1));
                                 mItem = Ref<RefCountable>(std::move(message));
                             }
                             else if constexpr (std::is_same_v<T, String> || kIsObjectItem<T>)
                             {
                                 uint32_t count = 0;
                                 uint32_t size = 0;
                                 if (in.Read(count, size).IsError())
                                     return kBadData;
                                 // The count and size words take 8 bytes and the item must fill
                                 // the rest exactly: a 12-byte entry needs a count of 1 and a size
                                 // of 4. The two words were read, so numBytes is at least 8 and
                                 // the subtraction cannot wrap.
                                 if (count != 1 || size != numBytes - 8)
                                     return kLogicError;
                                 // The size equals what remains, so this view cannot fail and its
                                 // status is ignored.
                                 std::span<const uint8_t> view;
                                 (void)in.ReadView(size, view);
                                 if constexpr (std::is_same_v<T, String>)
                                 {
                                     String text;
                                     OSTRUM_RETURN_ON_ERROR(
                                         text.SetFromCString(reinterpret_cast<const char*>(view.data()), size));
                                     mItem = std::move(text);
                                 }
                                 else
                                 {
                                     Ref<ByteBuffer> buffer = ObtainByteBuffer(size, view.data());
                                     if (!buffer)
                                         return kOutOfMemory;
                                     mItem = Ref<RefCountable>(std::move(buffer));
                                 }
                             }
                             else
                                 return kUnimplemented;
                             // Reached only after mItem has been filled; each failure above
                             // returns earlier and leaves the state Empty.
                             mState = State::Inline;
                             return kSuccess;
                         });
}

} // namespace ostrum::ostrum_message_imp
