#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/Void.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/decks/FernplayDeckData.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"
#include "zentcommon/watchers/SharedWatcher.h"

#include <cstdint>

/// The settings of one deck of a playback unit, followed from the deck's media control point (Fernplay Deck Media
/// unit deck), whose value is the deck's archive, perhaps compressed. The watcher keeps the deck data decoded from
/// the latest value and tells its holders after every value that arrived, also one that did not read (the data is
/// then the default deck). A connection change forgets the data without telling anyone.
///
/// Records share one watcher per unit and deck through a FernplayDeckWatcherHolder each and their gateway's table;
/// unlike map and trajectory watchers, a deck watcher leaves the table as soon as its last holder leaves.
///
/// Dispatch thread only; no locks. A holder may attach, detach or be destroyed inside DeckChanged; the watcher lives,
/// and stays in its table, until its notification returns.
namespace zentcommon
{

class FernplayDeckWatcherHolder;

class FernplayDeckWatcher : public SharedWatcher, public IControlPointValueSubscriber
{
public:
    /// With a gateway, registers with it and subscribes to the deck's media point; a failure is logged and leaves a
    /// watcher that hears nothing. The gateway may deliver a value from inside the subscription.
    FernplayDeckWatcher(uint16_t unit, uint16_t deck, IControlPointValueUpdateGateway* gateway);
    ~FernplayDeckWatcher() override;

    FernplayDeckWatcher(const FernplayDeckWatcher&) = delete;
    FernplayDeckWatcher& operator=(const FernplayDeckWatcher&) = delete;

    uint16_t GetUnit() const { return mUnit; }
    uint16_t GetDeck() const { return mDeck; }
    const ControlPointAddress& GetMediaAddress() const { return mMediaAddress; }

    /// A value has arrived since the watcher was made or the connection last changed.
    bool HasData() const { return mHasData; }
    const FernplayDeckData& GetDeckData() const { return mDeckData; }

    uint32_t GetNumHolders() const { return mHolders.GetCount(); }

    /// The table key of a unit and deck: unit << 16 | deck.
    static int32_t KeyOf(uint16_t unit, uint16_t deck)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(unit) << 16 | deck);
    }

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
    void MixerGatewayConnectionStateChanged() override;

private:
    friend class FernplayDeckWatcherHolder;

    void ReadDeck(const ControlPointValue& value);
    void TellHolders();

    /// Leaves the table it was stored in, when it is still there; while its holders are being told it waits until
    /// the last of them has been, so that a holder that leaves and comes back inside its call finds it again.
    void LeaveTableWhenUnheld();

    const uint16_t mUnit;
    const uint16_t mDeck;
    const ControlPointAddress mMediaAddress;
    bool mHasData = false;
    bool mTellingHolders = false;
    FernplayDeckData mDeckData;
    Hashtable<FernplayDeckWatcherHolder*, Void> mHolders;
    SharedWatcherTable* mTable = nullptr; ///< where the holder that made it shares it; may be null
};

/// The name under which callers know the shared watcher; the watcher is its own counted object.
using RefCountableFernplayDeckWatcher = FernplayDeckWatcher;
using FernplayDeckWatcherRef = Ref<FernplayDeckWatcher>;

/// Attaches its owner to the shared watcher of one unit and deck, made on first use and kept in `watchers`, the
/// gateway's table of deck watchers (when there is none, the holder's watcher is its own). Dispatch thread only.
class FernplayDeckWatcherHolder
{
public:
    /// `watchers` may be null. Attached to nothing.
    explicit FernplayDeckWatcherHolder(SharedWatcherTable* watchers) : mWatchers(watchers) {}

    /// Detaches.
    virtual ~FernplayDeckWatcherHolder();

    FernplayDeckWatcherHolder(const FernplayDeckWatcherHolder&) = delete;
    FernplayDeckWatcherHolder& operator=(const FernplayDeckWatcherHolder&) = delete;

    /// Attaches to the watcher of that unit and deck, or to none when either is negative; the same pair changes
    /// nothing. `gateway` matters only when a new watcher is made: a shared one keeps the gateway it was made with.
    /// When memory runs out the holder ends attached to nothing.
    void SetDeck(int16_t unit, int16_t deck, IControlPointValueUpdateGateway* gateway);

    /// The attached watcher's deck data; without one, a shared default deck that never changes.
    const FernplayDeckData& GetDeckData() const;

    /// A watcher is attached and a value has reached it. Owners read the deck data only while this holds.
    bool HasDeckData() const { return mWatcher && mWatcher->HasData(); }

    /// The attached unit and deck, -1 when none.
    int16_t GetUnitIndex() const { return mWatcher ? static_cast<int16_t>(mWatcher->GetUnit()) : int16_t{-1}; }
    int16_t GetDeckIndex() const { return mWatcher ? static_cast<int16_t>(mWatcher->GetDeck()) : int16_t{-1}; }

    FernplayDeckWatcher* GetWatcher() const { return mWatcher.GetItemPointer(); }

    /// A value reached the attached watcher. Does nothing unless overridden.
    virtual void DeckChanged() {}

private:
    friend class FernplayDeckWatcher;

    void Detach();
    void Attach(int16_t unit, int16_t deck, IControlPointValueUpdateGateway* gateway);
    FernplayDeckWatcherRef FindOrMakeWatcher(int32_t key, int16_t unit, int16_t deck,
                                             IControlPointValueUpdateGateway* gateway);

    FernplayDeckWatcherRef mWatcher;
    SharedWatcherTable* mWatchers = nullptr;
    uint64_t mLastToldRound = 0; ///< the notification round that last reached this holder
};

/// What a deck change is told to.
class IDeckChangeWatcher
{
public:
    virtual ~IDeckChangeWatcher() = default;
    virtual void DeckChanged() = 0;
};

/// A holder that passes its changes on to the object that owns it.
class ProxyFernplayDeckWatcherHolder : public FernplayDeckWatcherHolder
{
public:
    explicit ProxyFernplayDeckWatcherHolder(SharedWatcherTable* watchers, IDeckChangeWatcher* target = nullptr)
        : FernplayDeckWatcherHolder(watchers), mTarget(target)
    {
    }

    void SetTarget(IDeckChangeWatcher* target) { mTarget = target; }

    void DeckChanged() override
    {
        if (mTarget)
            mTarget->DeckChanged();
    }

private:
    IDeckChangeWatcher* mTarget = nullptr;
};

} // namespace zentcommon
