#include "zentcommon/watchers/FernplayDeckWatcher.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"
#include "ostrum/message/ZLibMessages.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"

#include <atomic>
#include <new>

namespace zentcommon
{

namespace
{

ControlPointAddress MediaAddressOf(uint16_t unit, uint16_t deck)
{
    return {KeywordToken("Fernplay"), KeywordToken("Deck"), KeywordToken("Media"), static_cast<int16_t>(unit),
            static_cast<int16_t>(deck)};
}

/// Unique in the process, so that a holder that moved from one watcher to another is never taken as told.
uint64_t NextNotificationRound()
{
    static std::atomic<uint64_t> lastRound{0};
    return lastRound.fetch_add(1) + 1;
}

const FernplayDeckData& GetDefaultDeckData()
{
    static const FernplayDeckData defaultDeck;
    return defaultDeck;
}

} // namespace

FernplayDeckWatcher::FernplayDeckWatcher(uint16_t unit, uint16_t deck, IControlPointValueUpdateGateway* gateway)
    : mUnit(unit), mDeck(deck), mMediaAddress(MediaAddressOf(unit, deck)), mHolders(7)
{
    if (!gateway)
        return;
    // Last: the gateway may hand over the deck's value from inside the subscription, while nobody holds this
    // watcher yet.
    SetControlPointGateway(gateway);
    gateway->RegisterSubscriber(this, false);
    if (const status_t status = gateway->AddMixerSubscription(SingleReferenceAddressSet(mMediaAddress), this);
        status.IsError())
        OSTRUM_LOG(LogLevel::Error, "FernplayDeckWatcher could not subscribe to deck #%i of unit #%i! [%s]\n",
                   int{deck}, int{unit}, status.Describe());
}

FernplayDeckWatcher::~FernplayDeckWatcher() = default;

void FernplayDeckWatcher::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value)
{
    if (address != mMediaAddress)
        return;
    ReadDeck(value);
    mHasData = true;
    TellHolders();
}

void FernplayDeckWatcher::ReadDeck(const ControlPointValue& value)
{
    const ConstRef<Message> archive = InflateMessage(value.GetMessage());
    if (!archive || mDeckData.SetFromArchive(*archive, 0).IsError())
        mDeckData = FernplayDeckData();
}

void FernplayDeckWatcher::TellHolders()
{
    if (mHolders.IsEmpty())
        return;

    // A holder may let go of this watcher inside its call, perhaps as the last one to hold it. Holders hold counted
    // references, so there is one to take here; while the constructor runs there are no holders and no count.
    const FernplayDeckWatcherRef keepAlive(this);

    // A holder that leaves and comes back during the round goes to the end of the table; it is told only once, or
    // two such holders would pass each other for ever.
    const uint64_t round = NextNotificationRound();
    mTellingHolders = true;
    for (auto it = mHolders.GetIterator(); it.HasData(); it.Advance())
    {
        FernplayDeckWatcherHolder* holder = it.GetKey();
        if (holder->mLastToldRound == round)
            continue;
        holder->mLastToldRound = round;
        holder->DeckChanged();
    }
    mTellingHolders = false;
    LeaveTableWhenUnheld();
}

void FernplayDeckWatcher::LeaveTableWhenUnheld()
{
    if (mTellingHolders || mHolders.HasItems() || !mTable)
        return;
    const int32_t key = KeyOf(mUnit, mDeck);
    const Ref<SharedWatcher>* stored = mTable->GetValue(key);
    if (stored && stored->GetItemPointer() == this)
        (void)mTable->Remove(key); // the caller holds a reference
    mTable = nullptr;
}

void FernplayDeckWatcher::MixerGatewayConnectionStateChanged()
{
    mHasData = false;
    mDeckData = FernplayDeckData();
}

// --- FernplayDeckWatcherHolder ---

FernplayDeckWatcherHolder::~FernplayDeckWatcherHolder()
{
    SetDeck(-1, -1, nullptr);
}

const FernplayDeckData& FernplayDeckWatcherHolder::GetDeckData() const
{
    return mWatcher ? mWatcher->GetDeckData() : GetDefaultDeckData();
}

void FernplayDeckWatcherHolder::SetDeck(int16_t unit, int16_t deck, IControlPointValueUpdateGateway* gateway)
{
    const bool none = unit < 0 || deck < 0;
    if (none ? !mWatcher : (unit == GetUnitIndex() && deck == GetDeckIndex()))
        return;
    Detach();
    if (!none)
        Attach(unit, deck, gateway);
}

void FernplayDeckWatcherHolder::Detach()
{
    if (!mWatcher)
        return;
    // A deck watcher leaves the table with its last holder.
    if (mWatcher->mHolders.Remove(this).IsSuccess())
        mWatcher->LeaveTableWhenUnheld();
    // Last: this may be the watcher's end.
    mWatcher.Reset();
}

void FernplayDeckWatcherHolder::Attach(int16_t unit, int16_t deck, IControlPointValueUpdateGateway* gateway)
{
    const int32_t key = FernplayDeckWatcher::KeyOf(static_cast<uint16_t>(unit), static_cast<uint16_t>(deck));
    FernplayDeckWatcherRef watcher = FindOrMakeWatcher(key, unit, deck, gateway);
    if (!watcher)
        return;
    if (watcher->mHolders.AddKey(this).IsError())
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        watcher->LeaveTableWhenUnheld();
        return;
    }
    mWatcher = std::move(watcher);
}

FernplayDeckWatcherRef FernplayDeckWatcherHolder::FindOrMakeWatcher(int32_t key, int16_t unit, int16_t deck,
                                                                    IControlPointValueUpdateGateway* gateway)
{
    if (mWatchers)
    {
        if (const Ref<SharedWatcher>* shared = mWatchers->GetValue(key))
        {
            if (auto* found = dynamic_cast<FernplayDeckWatcher*>(shared->GetItemPointer()))
                return FernplayDeckWatcherRef(found);
        }
    }

    FernplayDeckWatcherRef made(
        new (std::nothrow) FernplayDeckWatcher(static_cast<uint16_t>(unit), static_cast<uint16_t>(deck), gateway));
    if (!made)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return made;
    }
    if (mWatchers && !mWatchers->Put(key, Ref<SharedWatcher>(made.GetItemPointer())))
        OSTRUM_WARN_OUT_OF_MEMORY(); // the holder keeps a watcher of its own
    else
        made->mTable = mWatchers;
    return made;
}

} // namespace zentcommon
