#pragma once

#include "zentcommon/synthesis/CallbackRecord.h"
#include "zentcommon/watchers/FernplayDeckWatcher.h"

#include <cstdint>

/// Fernplay Deck Track Level unit deck track: the level in dB of one deck entry at the deck's playing position, from
/// the entry's first gain envelope. The record follows the deck's settings through a deck watcher and the deck's
/// position, the track's duration (the file's length) and the track's loop count through the gateway.
///
/// The value is unset while the deck has no data, is disabled or has no entries, while the entry is missing or
/// disabled, and while the position lies outside the span that the entry plays. An entry without envelopes plays at
/// 0 dB. Writes are consumed without effect. Dispatch thread only.
namespace zentcommon
{

class FPEnvelopeCallbackRecord : public SyntheticCallbackRecord, private IDeckChangeWatcher
{
public:
    /// The deck watcher holder shares `deckWatchers`, which may be null.
    explicit FPEnvelopeCallbackRecord(SharedWatcherTable* deckWatchers);

    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    bool HandleSetValueRequest(const ControlPointValue& /*value*/) override { return false; }
    bool IsValueCalculable() const override;
    void RecalculateValue() override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    const FernplayDeckWatcherHolder& GetDeckHolder() const { return mDeck; }

    /// The time since the entry started playing, or -1 when the value is unset.
    int64_t GetRelativePosition() const;

private:
    void DeckChanged() override;

    ProxyFernplayDeckWatcherHolder mDeck;
    int16_t mTrack = -1;
    int64_t mDeckPosition = INT64_MAX;
    int64_t mTrackDuration = -1;
    int64_t mTrackLoop = INT64_MAX;
};

} // namespace zentcommon
