/*
 * Checks how counted and uncounted references take, hand over and give up their share of an
 * object's lifetime, including destruction, pooling and concurrent drops. The tests read the count
 * on the object, the word inside the reference and a counter of destroyed objects. A reference
 * keeps its pointer and its counting flag in one word, which is why the empty word, the change of
 * the flag and the alignment of addresses have tests of their own.
 */
#include "ostrum/containers/Ref.h"

#include "Tracked.h"
#include "ostrum/containers/DefaultValue.h"
#include "ostrum/containers/Queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace containers_test
{
namespace
{

using ostrum::ConstRef;
using ostrum::Ref;
using ostrum::RefCountable;

TEST(Ref, TheEmptyReferenceIsTheWordOneEverywhere)
{
    TrackedRef empty;
    // A null pointer with the counting flag set, so an empty reference is not an all-zero word.
    EXPECT_EQ(empty.GetWord(), 1u);
    empty.Reset();
    EXPECT_EQ(empty.GetWord(), 1u);
    EXPECT_EQ(ostrum::GetDefaultValue<TrackedRef>().GetWord(), 1u);
    EXPECT_EQ(ostrum::GetDefaultValue<ConstRef<RefCountable>>().GetWord(), 1u);
    EXPECT_EQ(ostrum::Queue<TrackedRef>::DefaultItem().GetWord(), 1u);
    EXPECT_EQ(sizeof(TrackedRef), sizeof(void*));
}

TEST(Ref, UncountedReferencesNeverTouchTheCount)
{
    // Lives on the stack with a count of 0; a reference that counted it would try to end its life
    // on release.
    Tracked object;
    ConstRef<Tracked> uncounted(&object, false);
    ConstRef<Tracked> copy(uncounted);
    EXPECT_EQ(copy.GetItemPointer(), &object);
    EXPECT_FALSE(copy.IsRefCounting());
    EXPECT_EQ(object.GetRefCount(), 0u);

    uncounted.Reset();
    // Resetting keeps the flag: this reference did not count, so its word is 0 and not 1.
    EXPECT_EQ(uncounted.GetWord(), 0u);
    EXPECT_EQ(object.GetRefCount(), 0u);
}

// Two objects, each kept alive by a holder; the reference under test starts on one of them or on none.
TEST(Ref, SetRefCountsAndReleasesByTheFlags)
{
    enum Target
    {
        kNone,
        kP,
        kQ
    };
    // The expected counts include the one unit of the holder `p` or `q`, so 2 means that the
    // reference under test counts as well.
    struct Case
    {
        Target start;
        bool startCounting;
        Target item;
        bool itemCounting;
        Target expected;
        bool expectedCounting;
        int32_t expectedP;
        int32_t expectedQ;
    };
    const Case cases[] = {
        {kP, false, kP, true, kP, true, 2, 1},     // an uncounted reference starts counting
        {kP, true, kP, false, kNone, false, 1, 1}, // a counting one stops: it gives its unit up and becomes null
        {kP, true, kP, true, kP, true, 2, 1},      // same object, same flag: nothing
        {kP, false, kP, false, kP, false, 1, 1},    {kQ, true, kP, true, kP, true, 2, 1},
        {kQ, true, kP, false, kP, false, 1, 1},     {kQ, false, kP, true, kP, true, 2, 1},
        {kP, true, kNone, true, kNone, true, 1, 1}, {kP, true, kNone, false, kNone, false, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        TrackedRef p(new Tracked(1));
        TrackedRef q(new Tracked(2));
        const auto pointerOf = [&](Target target) {
            return target == kP ? p.GetItemPointer() : target == kQ ? q.GetItemPointer() : nullptr;
        };
        {
            // A counting start brings the object's count to 2. With start Q and item P, both
            // counting, SetRef must take Q back to 1 and P up to 2.
            TrackedRef ref(pointerOf(c.start), c.startCounting);
            ref.SetRef(pointerOf(c.item), c.itemCounting);
            EXPECT_EQ(ref.GetItemPointer(), pointerOf(c.expected));
            EXPECT_EQ(ref.IsRefCounting(), c.expectedCounting);
            EXPECT_EQ(p->GetRefCount(), uint32_t(c.expectedP));
            EXPECT_EQ(q->GetRefCount(), uint32_t(c.expectedQ));
        }
        // The reference is gone by now; it must have given back a unit only if it was counting at
        // the end.
        EXPECT_EQ(p->GetRefCount(), 1u);
        EXPECT_EQ(q->GetRefCount(), 1u);
    }
}

TEST(Ref, AssigningAndMovingKeepOneUnitPerCountingReference)
{
    std::atomic<int32_t> numDestroyed = 0;
    TrackedRef a(new Tracked(1, &numDestroyed));
    TrackedRef b(new Tracked(2, &numDestroyed));
    Tracked* const first = a.GetItemPointer();

    // Self-assignment through an alias; giving up the old unit before taking the new one would
    // destroy the object here.
    const TrackedRef& alias = a;
    a = alias;
    EXPECT_EQ(first->GetRefCount(), 1u);

    a = std::move(b); // exchanges the words
    EXPECT_EQ(a->GetKey(), 2);
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): what a move leaves behind is the test
    EXPECT_EQ(b.GetItemPointer(), first);
    EXPECT_EQ(first->GetRefCount(), 1u);

    ConstRef<RefCountable> base(b);
    EXPECT_EQ(first->GetRefCount(), 2u);
    // The move takes over the unit of `b`, so the count stays at 2, one each for `base` and
    // `moved`.
    ConstRef<RefCountable> moved(std::move(b));
    EXPECT_TRUE(b.IsNull()); // NOLINT(bugprone-use-after-move): what a move leaves behind is the test
    EXPECT_EQ(first->GetRefCount(), 2u);

    Ref<RefCountable> general(a);
    EXPECT_EQ(ostrum::RefCast<Tracked>(general)->GetKey(), 2);
    // A cast to a type that the object does not have gives a null reference.
    EXPECT_TRUE(ostrum::RefCast<Tracked>(Ref<RefCountable>(new RefCountable)).IsNull());

    base.Reset();
    moved.Reset();
    // Only the first object is gone; the second is still held by `a` and `general`.
    EXPECT_EQ(numDestroyed, 1);
}

TEST(Ref, LastReferenceReturnsAPooledObjectAndDeletesAnyOther)
{
    RecordingManager manager;
    std::atomic<int32_t> numDestroyed = 0;
    auto* pooled = new Tracked(1, &numDestroyed);
    pooled->SetManager(&manager);
    {
        TrackedRef one(pooled);
        TrackedRef two(one);
        one.Reset();
        EXPECT_TRUE(manager.returned.empty());
    }
    // The manager gets the object back instead of having it deleted, and only after the second
    // reference is gone.
    EXPECT_THAT(manager.returned, testing::ElementsAre(pooled));
    EXPECT_EQ(numDestroyed, 0);
    // The manager only recorded the object, so the test has to delete it. That destruction counts
    // too, hence the reset of the counter below.
    delete pooled;

    numDestroyed = 0;
    {
        TrackedRef one(new Tracked(2, &numDestroyed));
        TrackedRef two(one);
    }
    EXPECT_EQ(numDestroyed, 1);
}

// Holds the only reference to its child.
class Holder : public Tracked
{
public:
    TrackedRef child;
};

TEST(Ref, SettingToAnObjectThatOnlyTheOldOneKeepsAliveIsSafe)
{
    for (const bool byAssignment : {false, true})
    {
        std::atomic<int32_t> numDestroyed = 0;
        auto* holder = new Holder;
        auto* child = new Tracked(7, &numDestroyed);
        holder->child = TrackedRef(child);
        TrackedRef ref(holder);
        // The holder owns both the source reference and the only unit on the child. The new unit
        // must be taken before the holder is released, or the child would die in between.
        if (byAssignment)
            ref = holder->child;
        else
            ref.SetRef(child);
        EXPECT_EQ(ref.GetItemPointer(), child);
        // The holder has released its unit, so only `ref` keeps the child alive.
        EXPECT_EQ(child->GetRefCount(), 1u);
        EXPECT_EQ(numDestroyed, 0);
        ref.Reset();
        EXPECT_EQ(numDestroyed, 1);
    }
}

// Reaches, from its destructor, the reference that held it.
class Watcher : public Tracked
{
public:
    // Belongs to the test and must outlive the watcher, whose destructor writes to it.
    struct Seen
    {
        bool wasNull = false;
        bool wasCounting = false;
        int32_t numDestroyed = 0;
    };

    Watcher(TrackedRef* watched, Seen* seen) : mWatched(watched), mSeen(seen) {}
    ~Watcher() override
    {
        mSeen->wasNull = mWatched->IsNull();
        mSeen->wasCounting = mWatched->IsRefCounting();
        ++mSeen->numDestroyed;
        // The reference must already be null at this point; if it still pointed here, this call
        // would give up the same unit again during the destruction.
        mWatched->Reset();
    }

private:
    TrackedRef* mWatched;
    Seen* mSeen;
};

TEST(Ref, ADestructorThatReachesItsReferenceFindsItClear)
{
    Watcher::Seen seen;
    TrackedRef ref;
    ref.SetRef(new Watcher(&ref, &seen));
    ref.Reset();
    EXPECT_TRUE(seen.wasNull);
    EXPECT_TRUE(seen.wasCounting);
    EXPECT_EQ(seen.numDestroyed, 1);
}

TEST(Ref, ConcurrentDropsEndEachLifeExactlyOnce)
{
    constexpr int32_t kNumObjects = 2000;
    std::atomic<int32_t> numDestroyed = 0;
    std::vector<TrackedRef> left;
    std::vector<TrackedRef> right;
    for (int32_t i = 0; i < kNumObjects; ++i)
    {
        left.emplace_back(new Tracked(i, &numDestroyed));
        // Each object has one unit in either vector, so the two threads compete for the last drop.
        right.push_back(left.back());
    }
    std::atomic<bool> go = false;
    const auto dropAll = [&go](std::vector<TrackedRef>& refs)
    {
        // Holds both threads back until they have been started, so that their drops overlap as
        // much as possible.
        while (!go)
            std::this_thread::yield();
        for (TrackedRef& ref : refs)
            ref.Reset();
    };
    std::thread first(dropAll, std::ref(left));
    std::thread second(dropAll, std::ref(right));
    go = true;
    first.join();
    second.join();
    // Read after both joins. A missed last drop would make the number too small, a doubled one too
    // large.
    EXPECT_EQ(numDestroyed, kNumObjects);
}

TEST(RefDeathTest, AnOddAddressFailsTheAlignmentAssertion)
{
    // The array is aligned to 8, so bytes + 1 is certain to be odd. An odd address would collide
    // with the flag, which uses the lowest bit of the word.
    alignas(8) static char bytes[16];
    const auto* odd = reinterpret_cast<const Tracked*>(bytes + 1);
    ConstRef<Tracked> ref;
    EXPECT_DEATH(ref.SetRef(odd, false), "");
    EXPECT_DEATH(ConstRef<Tracked>(odd, false), "");
    ostrum::PointerAndBool<char> word;
    EXPECT_DEATH(word.SetPointerAndBool(bytes + 1, true), "");
}

} // namespace
} // namespace containers_test
