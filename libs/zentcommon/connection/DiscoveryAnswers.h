#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>
#include <span>

/// What discovery has heard: the processor modules' answers and the systems they make up. An answer is kept by the
/// path it came on (the discovery group, the sender and the module's serial number) until three periods pass without
/// its renewal. A system is described by a Message (what code 0) whose "modinfo" field holds one answer of each of its
/// modules, in the order the modules first answered; a module heard on several paths is described by the answer it
/// was last published with while that stays, else by the one heard last. So a system is published again only when an
/// answer that describes it changes or expires, or its set of modules changes, never because one more path was heard.
///
/// Costs: one entry per path heard, each holding its answer; a publication builds every system anew. Nothing is kept
/// of a datagram that is not an answer. One thread (the discovery thread), no lock.
namespace zentcommon
{

/// The path of an answer: which module answered through which group. As a table key it adds the raw hashes of its
/// parts, the sender's weighted by 3 so that swapping the group and the sender gives another hash.
struct DiscoveryReplyKey
{
    IPAddressAndPort group;
    IPAddressAndPort sender;
    int32_t serialNumber = 0;

    uint32_t HashCode() const { return group.RawHashCode() + 3 * sender.RawHashCode() + uint32_t(serialNumber); }
    bool operator==(const DiscoveryReplyKey&) const = default;
};

class DiscoveryAnswers
{
public:
    /// The largest datagram taken; a longer one is dropped whole, not read cut.
    static constexpr uint32_t kMaxAnswerBytes = 4096;

    /// Answers live three times `periodMicros` after their last renewal.
    explicit DiscoveryAnswers(uint64_t periodMicros) : mPeriod(periodMicros) {}

    /// Takes a datagram heard through `group` from `sender` at `now`. An answer is a flattened '!Pr5' with an int32
    /// "sernum"; it is kept with the sender's address and port appended to its "source" field, and renews its path.
    /// True when what is known changed, so that a publication is due.
    [[nodiscard]] bool TakeDatagram(std::span<const uint8_t> datagram, const IPAddressAndPort& group,
                                    const IPAddressAndPort& sender, uint64_t now);

    /// Every answer lives on from `now`: for a process that did not run, and so could hear nothing, for a while.
    void RenewAll(uint64_t now);

    /// Forgets the answers that expired by `now`, except one whose module gave another answer of the same round on
    /// another path that has not yet expired: that one waits, so that a system whose modules fall silent is not
    /// published once more under another "source" on its way out. True when any went.
    [[nodiscard]] bool ForgetExpired(uint64_t now);

    /// Puts into `changes` each system that vanished (null) or that appeared or changed since the last publication.
    void Publish(Hashtable<String, MessageRef>& changes);

    uint32_t GetNumPaths() const { return mResults.GetCount(); }

private:
    struct Answer
    {
        MessageRef message;
        uint64_t expiry = 0;
    };

    /// Which path describes each module of each system: system name, then serial number.
    using DescribingPaths = Hashtable<String, Hashtable<int32_t, DiscoveryReplyKey>>;
    using Entry = Hashtable<DiscoveryReplyKey, Answer>::Entry;

    bool AnsweredAgainInSameRound(const Entry& expired, uint64_t now) const;
    bool DescribedLastTime(const String& system, int32_t serialNumber, const DiscoveryReplyKey& path) const;
    void BuildSystems(Hashtable<String, MessageRef>& systems, DescribingPaths& describing) const;
    uint64_t ExpiryFrom(uint64_t now) const;

    uint64_t mPeriod;
    Hashtable<DiscoveryReplyKey, Answer> mResults;
    Hashtable<String, MessageRef> mLastPublished;
    DescribingPaths mLastDescribing; ///< the paths that mLastPublished was built from
};

} // namespace zentcommon
